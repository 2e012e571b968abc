// One code point of UTF-8 at a time, for the platform layer itself (name
// matching, the host's wide characters).
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// A malformed byte b decodes to kMalformedUtf8 + b, above the Unicode range,
// so that no input is ever lost or merged; it encodes back to b.
constexpr char32_t kMalformedUtf8 = 0x110000;

// Decodes the sequence at text[i] and moves i past it (one byte when malformed).
char32_t DecodeUtf8(std::string_view text, size_t& i);
void EncodeUtf8(char32_t cp, std::string& out);

}  // namespace vorn
