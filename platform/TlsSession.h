// TLS on a connected stream socket, this side always the client (in active
// FTP mode too, where the socket was accepted): the handshake, the
// certificate check, and records sent and received with the socket's
// bounded, sliced waits. One host library per host below platform/.
//
// The server's certificate is checked against the host's trusted
// authorities, or against the authorities of a PEM file in their place, or,
// when a fingerprint is pinned, is accepted only when its SHA-256 matches.
// A session can resume another's (the data connections of FTP resume the
// control connection's session; some servers refuse them otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Socket.h"

namespace vorn {

// A failed handshake, a refused certificate, or a broken TLS record: one
// English line saying which.
class TlsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TlsTrust {
  // A PEM file (a Windows path) of the authorities to trust in place of the
  // host's; empty: the host's.
  std::string CaFile;
  // 64 hexadecimal digits (colons allowed): only the certificate with this
  // SHA-256 fingerprint is accepted, whoever signed it; empty: none pinned.
  std::string PinSha256;
};

// True when the host part can speak TLS in this build.
bool TlsAvailable();
// True when text is a SHA-256 fingerprint as TlsTrust takes it.
bool IsSha256Fingerprint(const std::string& text);
// Why the certificate of this SHA-256 digest is refused under pin (as
// TlsTrust takes it); empty when it is the pinned one.
std::string PinRefusal(const unsigned char (&digest)[32], const std::string& pin);

class TlsSession {
 public:
  // The handshake on socket (which must outlive the session), checking the
  // certificate for hostName (a name or a dotted quad), resuming resume's
  // session when it is given and the server agrees. Bounded by timeout
  // (none when zero or less), waiting in slices with betweenSlices between
  // them (it may raise). Raises TlsError or SocketError.
  TlsSession(Socket& socket, const TlsTrust& trust, const std::string& hostName, const TlsSession* resume,
             TimeoutMs timeout, TimeoutMs slice, const std::function<void()>& betweenSlices);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // As Socket's: every byte sent; bytes received, 0 at the peer's close, -1
  // when the time ran out (ReceiveNow: when nothing has come).
  void SendAll(const void* data, size_t size);
  int64_t Receive(void* buffer, size_t size, TimeoutMs timeout);
  int64_t ReceiveNow(void* buffer, size_t size);
  // True when decrypted bytes wait to be received.
  bool Pending() const;
  // True when the handshake resumed the given session.
  bool Resumed() const;
  // Tells the peer the session ends (best effort, no wait).
  void Bye() noexcept;

  struct State;

 private:
  Socket& socket_;
  std::unique_ptr<State> state_;
};

}  // namespace vorn
