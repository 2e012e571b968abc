// UTF-8, the text of everything above the platform layer, one code point at
// a time.
#include "platform/Utf8.h"

namespace vorn {

// Precondition: i < text.size(). The lead byte's high bits give the length and its low bits start
// the value. For "é" (C3 A9), the length is 2 and cp starts at 3, then becomes (3 << 6) | 0x29 =
// 0xE9, and i moves by 2.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++i;
    return kMalformedUtf8 + lead;
  }
  // A sequence cut off by the end of the text consumes only its lead byte, so each byte after it
  // is decoded on its own.
  if (i + length > text.size()) {
    ++i;
    return kMalformedUtf8 + lead;
  }
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the offending byte begins the next decode.
      ++i;
      return kMalformedUtf8 + lead;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  i += length;
  return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp >= kMalformedUtf8) {  // a malformed byte, given back as it was
    out += static_cast<char>(cp - kMalformedUtf8);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}


}  // namespace vorn
