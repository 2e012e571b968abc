// What the statement fuzz targets share.
#pragma once

#include <string>

#include "signature/PackageSignature.h"

namespace fuzz {

inline std::string WithoutCarriageReturns(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

// RFC 8032's first test key: no input carries a signature by it.
inline vorn::PublicKey UnusedKey() {
  return vorn::ParsePublicKey("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
}

}  // namespace fuzz
