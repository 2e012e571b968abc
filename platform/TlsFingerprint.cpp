// The host-neutral part of TLS: the form of a pinned fingerprint, and the
// comparison with it.
#include <cctype>

#include "platform/TlsSession.h"

namespace vorn {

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
  return text == digits ? std::string() : "its SHA-256 fingerprint " + text + " is not the pinned one";
}

}  // namespace vorn
