// TLS on Windows is not built yet: a build that asks for it is refused at
// start (TlsAvailable), and a session cannot be made.
#include "platform/TlsSession.h"

namespace vorn {

struct TlsSession::State {};

bool TlsAvailable() { return false; }

TlsSession::TlsSession(Socket&, const TlsTrust&, const std::string&, const TlsSession*, TimeoutMs, TimeoutMs,
                       const std::function<void()>&) {
  throw TlsError("TLS is not available in the Windows build.");
}

TlsSession::~TlsSession() = default;
void TlsSession::SendAll(const void*, size_t) {}
int64_t TlsSession::Receive(void*, size_t, TimeoutMs) { return 0; }
int64_t TlsSession::ReceiveNow(void*, size_t) { return 0; }
bool TlsSession::Pending() const { return false; }
bool TlsSession::Resumed() const { return false; }
void TlsSession::Bye() noexcept {}

}  // namespace vorn
