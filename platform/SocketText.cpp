// Windows Sockets error numbers and texts, and dotted-quad addresses: the
// same on every host.
#include <string>

#include "platform/Socket.h"

namespace vorn {

namespace {

// One code with its text; Text points at a string literal, so the table holds no strings of its
// own.
struct ErrorEntry {
  int Code;
  const char* Text;
};

// Searched front to back by SocketErrorText, so a code listed twice would give its first text; a
// code missing here gives an empty text.
constexpr ErrorEntry kErrorTexts[] = {
    {WSAEINTR, "Interrupted system call."},
    {WSAEBADF, "Bad file number."},
    {WSAEACCES, "Access denied."},
    {WSAEFAULT, "Buffer fault."},
    {WSAEINVAL, "Invalid argument."},
    {WSAEMFILE, "Too many open files."},
    {WSAEWOULDBLOCK, "Operation would block."},
    {WSAEINPROGRESS, "Operation now in progress."},
    {WSAEALREADY, "Operation already in progress."},
    {WSAENOTSOCK, "Socket operation on non-socket."},
    {WSAEDESTADDRREQ, "Destination address required."},
    {WSAEMSGSIZE, "Message too long."},
    {WSAEPROTOTYPE, "Protocol wrong type for socket."},
    {WSAENOPROTOOPT, "Bad protocol option."},
    {WSAEPROTONOSUPPORT, "Protocol not supported."},
    {WSAESOCKTNOSUPPORT, "Socket type not supported."},
    {WSAEOPNOTSUPP, "Operation not supported on socket."},
    {WSAEPFNOSUPPORT, "Protocol family not supported."},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {WSAEADDRINUSE, "Address already in use."},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {WSAENETDOWN, "Network is down."},
    {WSAENETUNREACH, "Network is unreachable."},
    {WSAENETRESET, "Net dropped connection or reset."},
    {WSAECONNABORTED, "Software caused connection abort."},
    {WSAECONNRESET, "Connection reset by peer."},
    {WSAENOBUFS, "No buffer space available."},
    {WSAEISCONN, "Socket is already connected."},
    {WSAENOTCONN, "Socket is not connected."},
    {WSAESHUTDOWN, "Cannot send or receive after socket is closed."},
    {WSAETOOMANYREFS, "Too many references, cannot splice."},
    {WSAETIMEDOUT, "Connection timed out."},
    {WSAECONNREFUSED, "Connection refused."},
    {WSAELOOP, "Too many levels of symbolic links."},
    {WSAENAMETOOLONG, "File name too long."},
    {WSAEHOSTDOWN, "Host is down."},
    {WSAEHOSTUNREACH, "No route to host."},
    {WSAENOTEMPTY, "Directory not empty"},
    {WSAHOST_NOT_FOUND, "Host not found."},
};

}  // namespace

// A linear scan over the table; an unknown code such as 0 returns an empty string, so
// SocketErrorMessage then ends right after CR LF.
std::string SocketErrorText(int code) {
  for (const auto& e : kErrorTexts)
    if (e.Code == code) return e.Text;
  return {};
}

// Example: 10061 gives "Socket Error # 10061", CR LF, "Connection refused.".
std::string SocketErrorMessage(int code) { return "Socket Error # " + std::to_string(code) + "\r\n" + SocketErrorText(code); }


std::string DottedQuad(uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
         "." + std::to_string(ip & 255);
}

std::string SocketAddress::IpText() const { return DottedQuad(Ip); }

// ip is written only on success; a failed parse leaves the caller's value untouched.
bool ParseDottedQuad(const std::string& text, uint32_t& ip) {
  uint32_t result = 0;
  size_t pos = 0;
  // Each part is shifted in below the earlier ones, so the first part lands in the top byte,
  // matching DottedQuad.
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    size_t start = pos;
    uint32_t value = 0;
    // Three digits at most, so the value cannot overflow before the check.
    while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9')
      value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
    // Rejects an empty part ("1..2.3") and values above 255; leading zeros are taken ("010" is
    // 10), while "0255" stops after three digits and then fails the dot check.
    if (pos == start || value > 255) return false;
    result = (result << 8) | value;
  }
  // Text left after the fourth part, such as a fifth part or a trailing space, makes the whole
  // text invalid.
  if (pos != text.size()) return false;
  ip = result;
  return true;
}

}  // namespace vorn
