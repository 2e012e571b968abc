// The host-neutral part of TLS: the form of a pinned fingerprint.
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

}  // namespace vorn
