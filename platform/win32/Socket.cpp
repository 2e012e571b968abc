// Windows Sockets 2: name resolution and the blocking stream socket with
// select-bounded waits. The library is started once, on first use, and
// cleaned up when the program ends.
#include "platform/Socket.h"

#include <chrono>
#include <utility>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace vorn {

namespace {

// Starts Winsock 2.2 on construction, and cleans it up on destruction only if that start
// succeeded.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

 private:
  bool started_ = false;
};

// The function-local static is built once, on the first call, and thread-safely; its destructor
// runs at program exit, after all socket use. Every path that creates a socket or resolves a name
// calls this first.
void EnsureWinsock() { static WinsockSession session; }

SOCKET Native(SocketHandle handle) { return static_cast<SOCKET>(handle.Value()); }

// Throws the thread's last Winsock error, so it must be called right after the failing call,
// before another call can overwrite that error.
[[noreturn]] void RaiseLast() { throw SocketError(WSAGetLastError()); }

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline: -1 without a limit.
int Remaining(bool limited, Clock::time_point deadline) {
  if (!limited) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Once the deadline has passed, the result is clamped to 0 and means no time is left; a raw
  // negative value would mean no limit. Example: a deadline 30 ms ago gives -30, returned as 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is readable (or writable); false when the time
// ran out. A negative time waits without limit. A failed connect shows as
// an exception, which counts as ready (its error is then read).
bool WaitFor(SOCKET socket, bool write, int milliseconds) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(socket, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  if (write) FD_SET(socket, &failed);
  // A wait of 2500 ms becomes 2 s and 500000 µs; for a negative wait, select gets null instead and
  // this value is unused.
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  // Windows ignores the first argument of select. Write waits also watch the except set, because a
  // failed nonblocking connect shows there.
  const int result = select(0, write ? nullptr : &ready, write ? &ready : nullptr, write ? &failed : nullptr,
                            milliseconds < 0 ? nullptr : &limit);
  if (result == SOCKET_ERROR) RaiseLast();
  // Zero means the time ran out; a positive count means the single socket is ready in one of the
  // sets.
  return result > 0;
}

sockaddr_in ToSockaddr(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(ip);
  a.sin_port = htons(port);
  return a;
}

SocketAddress FromSockaddr(const sockaddr_in& a) { return SocketAddress{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)}; }

// Only ASCII letters are folded, so "LocalHost" matches but "localhost." with a trailing dot does
// not.
bool IsLocalhost(const std::string& name) {
  static constexpr char kName[] = "localhost";
  if (name.size() != sizeof kName - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

uint32_t ResolveHost(const std::string& name) {
  uint32_t ip = 0;
  if (ParseDottedQuad(name, ip)) return ip;
  if (IsLocalhost(name)) return 0x7F000001;
  EnsureWinsock();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // An empty name, a resolver failure and an empty list all throw the same host-not-found error.
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
    throw SocketError(WSAHOST_NOT_FOUND);
  }
  // Only the first result is used; the hints allow only IPv4, so the cast to sockaddr_in fits.
  ip = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(list);
  return ip;
}

Socket::~Socket() { Close(); }

// The moved-from socket is left with an invalid handle, so its destructor closes nothing.
Socket::Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, SocketHandle())) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The self check keeps a self-move from closing the very handle it would keep.
    Close();
    handle_ = std::exchange(other.handle_, SocketHandle());
  }
  return *this;
}

Socket Socket::Create() {
  EnsureWinsock();
  // The handle is created non-inheritable, so child processes do not keep the connection open.
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) RaiseLast();
  return Socket(SocketHandle(static_cast<intptr_t>(socket)));
}

// Windows has no socket pair: a listener on the loopback address connects
// the two ends and goes.
std::pair<Socket, Socket> Socket::Pair() {
  Socket listener = Create();
  // Port 0 lets the system pick a free loopback port, which LocalAddress then reads back for the
  // connect.
  listener.Bind(0x7F000001, 0);
  listener.Listen(1);
  Socket first = Create();
  first.Connect(listener.LocalAddress());
  SocketAddress peer;
  // Only a connection whose peer address is the first end's own address counts as the pair; any
  // other connection, or none within 10 s, throws a refused-connection error.
  Socket second = listener.Accept(10000, peer);
  if (!second.IsOpen() || peer != first.LocalAddress()) throw SocketError(WSAECONNREFUSED);
  return {std::move(first), std::move(second)};
}

void Socket::Close() {
  // The handle is cleared before closesocket runs, so a second Close, or the destructor, closes
  // nothing twice.
  if (handle_.IsValid()) closesocket(Native(std::exchange(handle_, SocketHandle())));
}

void Socket::Bind(uint32_t ip, uint16_t port) {
  sockaddr_in a = ToSockaddr(ip, port);
  if (bind(Native(handle_), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) RaiseLast();
}

void Socket::Connect(const SocketAddress& peer, TimeoutMs timeout) { Connect(peer, timeout, 0, {}); }

void Socket::Connect(const SocketAddress& peer, TimeoutMs timeout, TimeoutMs slice,
                     const std::function<void()>& betweenSlices) {
  sockaddr_in a = ToSockaddr(peer.Ip, peer.Port);
  const SOCKET socket = Native(handle_);
  // Slicing needs both a positive slice and a callback. Without a timeout and without slicing, the
  // connect stays blocking and waits as long as the system does.
  const bool sliced = slice > 0 && betweenSlices;
  const bool limited = timeout > 0;
  u_long nonBlocking = limited || sliced ? 1 : 0;
  if (nonBlocking && ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) RaiseLast();
  // Blocking again however the wait ends, the caller's raising included.
  struct Restore {
    SOCKET socket;
    bool active;
    ~Restore() {
      u_long blocking = 0;
      if (active) ioctlsocket(socket, FIONBIO, &blocking);
    }
  } restore{socket, nonBlocking != 0};
  // A nonblocking connect in progress reports WSAEWOULDBLOCK; success, or any other error, skips
  // the wait loop.
  int error = connect(socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
    for (;;) {
      int wait = -1;
      if (limited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
          error = WSAETIMEDOUT;
          break;
        }
        wait = static_cast<int>(left);
      }
      // Each wait is capped at the slice, so betweenSlices runs at least once per slice. Example:
      // timeout 5000 and slice 200 give waits of 200 ms until less than 200 ms remain.
      if (sliced && (wait < 0 || wait > slice)) wait = slice;
      if (WaitFor(socket, true, wait)) {
        int length = sizeof error;
        // Readiness alone is not success: SO_ERROR holds the connect's outcome, which is 0 when it
        // connected.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
          error = WSAGetLastError();
        }
        break;
      }
      // The callback runs only after a wait that timed out. If it throws, Restore still puts the
      // socket back to blocking.
      if (sliced) betweenSlices();
    }
  }
  if (error != 0) throw SocketError(error);
}

void Socket::Listen(int backlog) {
  if (listen(Native(handle_), backlog) != 0) RaiseLast();
}

Socket Socket::Accept(TimeoutMs timeout, SocketAddress& peer) {
  // A timeout of zero or less waits without limit. An empty Socket means no connection came in
  // time.
  if (!WaitFor(Native(handle_), false, timeout > 0 ? timeout : -1)) return Socket();
  sockaddr_in a{};
  int length = sizeof a;
  const SOCKET accepted = accept(Native(handle_), reinterpret_cast<sockaddr*>(&a), &length);
  if (accepted == INVALID_SOCKET) {
    const int error = WSAGetLastError();
    // A queued connection can vanish between select and accept; that case is reported as no
    // connection, not as an error.
    if (error == WSAEWOULDBLOCK) return Socket();
    // A connection that was reset while queued.
    if (error == WSAECONNABORTED) throw SocketError(WSAECONNRESET);
    throw SocketError(error);
  }
  // Accepted sockets are made non-inheritable, like those from Create.
  SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
  peer = FromSockaddr(a);
  return Socket(SocketHandle(static_cast<intptr_t>(accepted)));
}

void Socket::SendAll(const void* data, size_t size) {
  auto p = static_cast<const char*>(data);
  while (size > 0) {
    // Each send is capped at 1 GiB so its length fits in an int. A send may take fewer bytes, and
    // the loop goes on from where it stopped.
    const int chunk = static_cast<int>(size > 1u << 30 ? 1u << 30 : size);
    const int sent = send(Native(handle_), p, chunk, 0);
    if (sent == SOCKET_ERROR) RaiseLast();
    p += sent;
    size -= static_cast<size_t>(sent);
  }
}

int64_t Socket::ReceiveNow(void* buffer, size_t size) {
  // Readable means a receive returns at once: data, or the peer's close.
  if (!WaitFor(Native(handle_), false, 0)) return -1;
  const int chunk = static_cast<int>(size > 1u << 30 ? 1u << 30 : size);
  const int got = recv(Native(handle_), static_cast<char*>(buffer), chunk, 0);
  if (got == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return -1;
    throw SocketError(error);
  }
  // Here 0 means the peer closed; -1 earlier means nothing was ready.
  return got;
}

int64_t Socket::Receive(void* buffer, size_t size, TimeoutMs timeout) {
  int64_t n = ReceiveNow(buffer, size);
  // Data that is already waiting returns without reading the clock.
  if (n >= 0) return n;
  const bool limited = timeout > 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
  for (;;) {
    const int left = Remaining(limited, deadline);
    // With a limit, reaching the deadline returns -1. Without one, Remaining gives -1 and WaitFor
    // blocks until the socket is readable.
    if (limited && left == 0) return -1;
    if (!WaitFor(Native(handle_), false, left)) return -1;
    n = ReceiveNow(buffer, size);
    // A socket that was readable but whose receive would still block goes back to waiting.
    if (n >= 0) return n;
  }
}

bool Socket::WaitReadable(int32_t milliseconds) { return WaitFor(Native(handle_), false, milliseconds < 0 ? -1 : milliseconds); }

void Socket::ShutdownSend() {
  // A socket the peer has already reset cannot be shut down; closing follows anyway.
  shutdown(Native(handle_), SD_SEND);
}

void Socket::SetNoDelay(bool noDelay) {
  const BOOL value = noDelay ? TRUE : FALSE;
  // A true value turns off Nagle's delaying of small sends.
  if (setsockopt(Native(handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
    RaiseLast();
  }
}

SocketAddress Socket::LocalAddress() const {
  sockaddr_in a{};
  int length = sizeof a;
  // After Bind with port 0, or the implicit bind of a connect, this gives the port the system
  // chose.
  if (getsockname(Native(handle_), reinterpret_cast<sockaddr*>(&a), &length) != 0) RaiseLast();
  return FromSockaddr(a);
}

SocketAddress Socket::PeerAddress() const {
  sockaddr_in a{};
  int length = sizeof a;
  if (getpeername(Native(handle_), reinterpret_cast<sockaddr*>(&a), &length) != 0) RaiseLast();
  return FromSockaddr(a);
}

}  // namespace vorn
