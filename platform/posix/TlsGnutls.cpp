// TLS with GnuTLS: the system's CA certificates (or a PEM file of them, or a
// pinned fingerprint), session resumption from another session's data, and
// a non-blocking socket under the records so that every wait is the
// caller's bounded, sliced one.
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/HostPath.h"
#include "platform/TlsSession.h"

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket in the direction GnuTLS last wanted, in slices.
// False when the time ran out.
bool WaitSocket(int fd, bool writing, bool limited, Clock::time_point deadline, TimeoutMs slice,
                const std::function<void()>& betweenSlices) {
  // Each pass polls for the shorter of the time left and one slice, and runs betweenSlices after
  // every slice that passes without readiness. For example, with 2500 ms left and a slice of 1000,
  // it polls 1000, 1000, then 500, and returns false on the next pass. Without a limit or slicing,
  // poll gets -1 and waits without end.
  for (;;) {
    int wait = -1;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    // Slicing needs both a positive slice and a callback; otherwise the whole remaining time is
    // one poll.
    const bool sliced = slice > 0 && betweenSlices;
    if (sliced && (wait < 0 || wait > slice)) wait = slice;
    pollfd p{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int r = ::poll(&p, 1, wait);
    if (r > 0) return true;
    // A signal only restarts the wait; any other poll failure is reported as a socket error.
    if (r < 0 && errno != EINTR) throw SocketError(WSAENOTSOCK);
    if (r == 0 && sliced) betweenSlices();
  }
}

}  // namespace

// Owned by the TlsSession through state_. Its address is stored as the GnuTLS session pointer,
// which is how VerifyPeer reaches Pin, HostName and Refusal.
struct TlsSession::State {
  gnutls_certificate_credentials_t Credentials = nullptr;
  gnutls_session_t Session = nullptr;
  int Fd = -1;
  int Flags = 0;
  std::string Pin;
  std::string HostName;
  std::string Refusal;  // why the certificate was refused, for the message
  // The session is freed before the credentials it uses. Fd is set only once O_NONBLOCK was added,
  // so the saved flags are restored only when they were changed.
  ~State() {
    if (Session) gnutls_deinit(Session);
    if (Credentials) gnutls_certificate_free_credentials(Credentials);
    if (Fd >= 0) ::fcntl(Fd, F_SETFL, Flags);
  }
};

namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
  throw TlsError("TLS " + what + " failed: " + gnutls_strerror(code) + ".");
}

// The pin replaces the authorities: only that certificate is accepted.
// Otherwise the chain and the name (or the address) are checked as GnuTLS
// does; the reason for a refusal is kept for the message.
int VerifyPeer(gnutls_session_t session) {
  auto* state = static_cast<TlsSession::State*>(gnutls_session_get_ptr(session));
  unsigned int count = 0;
  const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
  if (chain == nullptr || count == 0) {
    state->Refusal = "the server sent no certificate";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  // With a pin, only the SHA-256 of the leaf certificate (chain[0]) is compared; the chain and the
  // name are not checked. An empty string from PinRefusal means a match.
  if (!state->Pin.empty()) {
    unsigned char digest[32];
    size_t size = sizeof digest;
    if (gnutls_fingerprint(GNUTLS_DIG_SHA256, &chain[0], digest, &size) < 0 || size != 32) {
      state->Refusal = "its fingerprint cannot be computed";
      return GNUTLS_E_CERTIFICATE_ERROR;
    }
    state->Refusal = PinRefusal(digest, state->Pin);
    return state->Refusal.empty() ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
  }
  unsigned int status = 0;
  gnutls_typed_vdata_st data{};
  data.type = GNUTLS_DT_DNS_HOSTNAME;
  data.data = reinterpret_cast<unsigned char*>(state->HostName.data());
  data.size = 0;
  int r = gnutls_certificate_verify_peers(session, &data, 1, &status);
  if (r < 0) {
    state->Refusal = gnutls_strerror(r);
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  if (status != 0) {
    gnutls_datum_t text{};
    // If the status cannot be turned into text, a generic reason is used instead.
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == 0) {
      state->Refusal = reinterpret_cast<const char*>(text.data);
      gnutls_free(text.data);
      // GnuTLS ends each reason with ". ": one line, ended by the caller.
      while (!state->Refusal.empty() && (state->Refusal.back() == ' ' || state->Refusal.back() == '.'))
        state->Refusal.pop_back();
    } else {
      state->Refusal = "it is not trusted";
    }
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  return 0;
}

}  // namespace

bool TlsAvailable() { return true; }

TlsSession::TlsSession(Socket& socket, const TlsTrust& trust, const std::string& hostName, const TlsSession* resume,
                       TimeoutMs timeout, TimeoutMs slice, const std::function<void()>& betweenSlices)
    : socket_(socket), state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Pin = trust.PinSha256;
  s.HostName = hostName;
  int r = gnutls_certificate_allocate_credentials(&s.Credentials);
  if (r < 0) Fail("setup", r);
  // A pinned session loads no authorities at all.
  if (s.Pin.empty()) {
    if (!trust.CaFile.empty()) {
      const auto path = ToHostPath(trust.CaFile);
      r = path ? gnutls_certificate_set_x509_trust_file(s.Credentials, path->c_str(), GNUTLS_X509_FMT_PEM) : -1;
      // Both loaders return the number of certificates loaded, so a file or store with none fails
      // here too. A path that cannot be converted to a host path gives -1 and fails the same way.
      if (r <= 0) throw TlsError("TLS certificates cannot be read from " + trust.CaFile + ".");
    } else {
      r = gnutls_certificate_set_x509_system_trust(s.Credentials);
      if (r <= 0) throw TlsError("TLS: the system's CA certificates cannot be read.");
    }
  }
  r = gnutls_init(&s.Session, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
  if (r < 0) Fail("setup", r);
  // This must come before the handshake, because VerifyPeer reads the State through this pointer.
  gnutls_session_set_ptr(s.Session, &s);
  r = gnutls_set_default_priority(s.Session);
  if (r < 0) Fail("setup", r);
  r = gnutls_credentials_set(s.Session, GNUTLS_CRD_CERTIFICATE, s.Credentials);
  if (r < 0) Fail("setup", r);
  uint32_t ip = 0;
  // A name goes to the server (SNI); an address never does.
  if (!ParseDottedQuad(hostName, ip))
    gnutls_server_name_set(s.Session, GNUTLS_NAME_DNS, hostName.data(), hostName.size());
  gnutls_session_set_verify_function(s.Session, VerifyPeer);
  // If the other session's data cannot be fetched, a full handshake follows without error.
  // Resumed() tells whether the server accepted the data.
  if (resume) {
    gnutls_datum_t data{};
    if (gnutls_session_get_data2(resume->state_->Session, &data) == 0) {
      gnutls_session_set_data(s.Session, data.data, data.size);
      gnutls_free(data.data);
    }
  }
  const int fd = static_cast<int>(socket.Handle().Value());
  // The original flags are kept so that ~State can restore them.
  s.Flags = ::fcntl(fd, F_GETFL);
  if (s.Flags < 0 || ::fcntl(fd, F_SETFL, s.Flags | O_NONBLOCK) != 0) throw SocketError(WSAENOTSOCK);
  s.Fd = fd;
  gnutls_transport_set_int(s.Session, fd);

  const bool limited = timeout > 0;
  // A timeout of 0 or less means no limit. The deadline is fixed once, so every wait in the
  // handshake shares it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
  for (;;) {
    r = gnutls_handshake(s.Session);
    if (r == 0) break;
    if (r == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED) {
      // A direction of 1 means GnuTLS was writing, so the wait is for POLLOUT.
      if (!WaitSocket(fd, gnutls_record_get_direction(s.Session) == 1, limited, deadline, slice, betweenSlices))
        throw TlsError("TLS handshake timed out.");
      continue;
    }
    // Non-fatal errors, such as warning alerts, just repeat the handshake.
    if (gnutls_error_is_fatal(r) == 0) continue;
    // A reason kept by VerifyPeer is reported in place of the GnuTLS code.
    if (!s.Refusal.empty()) throw TlsError("TLS certificate refused: " + s.Refusal + ".");
    Fail("handshake", r);
  }
}

TlsSession::~TlsSession() = default;

bool TlsSession::Resumed() const { return gnutls_session_is_resumed(state_->Session) != 0; }

// These are bytes GnuTLS already decrypted and holds in its buffer, which a poll on the socket
// would not show.
bool TlsSession::Pending() const { return gnutls_record_check_pending(state_->Session) > 0; }

void TlsSession::SendAll(const void* data, size_t size) {
  auto p = static_cast<const char*>(data);
  bool again = false;
  while (size > 0) {
    // After GNUTLS_E_AGAIN, GnuTLS is called with a null buffer and 0 length to finish the record
    // it already holds. It then returns that record's length, and p moves past it.
    ssize_t n = again ? gnutls_record_send(state_->Session, nullptr, 0) : gnutls_record_send(state_->Session, p, size);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
      again = true;
      // Sending waits without limit and without slices.
      WaitSocket(state_->Fd, true, false, Clock::now(), 0, {});
      continue;
    }
    again = false;
    if (n < 0) throw SocketError(WSAECONNRESET);
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// Returns the bytes read, 0 at the end of the stream, or -1 when nothing can be read right now.
int64_t TlsSession::ReceiveNow(void* buffer, size_t size) {
  for (;;) {
    ssize_t n = gnutls_record_recv(state_->Session, buffer, size);
    if (n >= 0) return n;
    if (n == GNUTLS_E_AGAIN) return -1;
    // A renegotiation request and non-fatal errors are skipped by reading again.
    if (n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_REHANDSHAKE || gnutls_error_is_fatal(n) == 0) continue;
    // A peer that closes without saying goodbye: the FTP reply tells
    // whether everything came.
    if (n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
    if (n == GNUTLS_E_PUSH_ERROR || n == GNUTLS_E_PULL_ERROR) throw SocketError(WSAECONNRESET);
    throw TlsError(std::string("TLS record failed: ") + gnutls_strerror(static_cast<int>(n)) + ".");
  }
}

// Sends close_notify and does not wait for the peer's. The result is ignored so that this never
// throws.
void TlsSession::Bye() noexcept { gnutls_bye(state_->Session, GNUTLS_SHUT_WR); }

}  // namespace vorn
