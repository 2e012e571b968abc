// The host-neutral part of TLS: the form of a pinned fingerprint and the
// comparison with it, and the bounded wait for a record.
#include <cctype>
#include <chrono>

#include "platform/TlsSession.h"

namespace vorn {

// Colons are skipped wherever they stand, and any other character that is not a hex digit fails at
// once. Only exactly 64 digits pass.
bool IsSha256Fingerprint(const std::string& text) {
  int digits = 0;
  for (const char c : text) {
    if (c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    ++digits;
  }
  return digits == 64;
}

std::string PinRefusal(const unsigned char (&digest)[32], const std::string& pin) {
  std::string digits;
  for (const char c : pin)
    if (c != ':') digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : digest) {
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  // Both sides are compared in lowercase without colons, so a pin given in capitals with colons
  // still matches. An empty result means the certificate is accepted.
  return text == digits ? std::string() : "its SHA-256 fingerprint " + text + " is not the pinned one";
}

// Decrypted bytes already buffered are returned at once. The deadline is fixed before the loop, so
// a wake-up without a whole record never extends it. With a timeout of 500 and 480 ms gone, the
// next wait is 20 ms.
int64_t TlsSession::Receive(void* buffer, size_t size, TimeoutMs timeout) {
  using Clock = std::chrono::steady_clock;
  const bool limited = timeout > 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
  for (;;) {
    const int64_t n = ReceiveNow(buffer, size);
    if (n >= 0) return n;
    int32_t wait = -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return -1;
      wait = static_cast<int32_t>(left);
    }
    socket_.WaitReadable(wait);
  }
}

}  // namespace vorn
