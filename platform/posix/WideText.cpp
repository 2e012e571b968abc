// UTF-8 and the host's UTF-32 wide characters.
#include "platform/WideText.h"

#include "platform/Utf8.h"

namespace vorn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Not a character: a malformed byte, an overlong form, a surrogate, or past U+10FFFF.
bool Character(char32_t cp, size_t length) {
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp < kMalformedUtf8 && length <= 4 && cp >= kLeast[length] && cp <= 0x10FFFF &&
         (cp < 0xD800 || cp > 0xDFFF);
}

}  // namespace

std::wstring Widen(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = DecodeUtf8(text, i);
    wide += static_cast<wchar_t>(Character(cp, i - start) ? cp : kReplacement);
  }
  return wide;
}

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t w : text) {
    const auto cp = static_cast<char32_t>(w);
    EncodeUtf8(cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp, narrow);
  }
  return narrow;
}

}  // namespace vorn
