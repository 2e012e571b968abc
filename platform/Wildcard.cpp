// Windows-style name matching. Names are compared as code points (a "?"
// stands for one character, not one byte of UTF-8), after folding letter case.
#include "platform/Wildcard.h"

#include <cstdint>
#include <vector>

#include "platform/Utf8.h"

namespace vorn {

namespace {

char32_t FoldOne(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  // Latin-1 capitals À..Þ, except the multiplication sign.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  return cp;
}

std::vector<char32_t> FoldedCodePoints(std::string_view text) {
  std::vector<char32_t> result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) result.push_back(FoldOne(DecodeUtf8(text, i)));
  return result;
}

// Classic glob matching with one backtrack point: linear in practice and
// never exponential, whatever the number of stars.
bool GlobMatch(const std::vector<char32_t>& pattern, const std::vector<char32_t>& name) {
  size_t p = 0;
  size_t n = 0;
  size_t starP = SIZE_MAX;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const auto foldedPattern = FoldedCodePoints(pattern);
  const auto foldedName = FoldedCodePoints(name);
  if (GlobMatch(foldedPattern, foldedName)) return true;
  // The shell lets a final ".*" match a name without any extension:
  // "*.*" matches "README" and "Setup.*" matches "Setup".
  const size_t count = foldedPattern.size();
  if (count >= 2 && foldedPattern[count - 2] == U'.' && foldedPattern[count - 1] == U'*' &&
      name.find('.') == std::string_view::npos) {
    const std::vector<char32_t> stem(foldedPattern.begin(), foldedPattern.end() - 2);
    return GlobMatch(stem, foldedName);
  }
  return false;
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string FoldCase(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // An ASCII byte is a character of its own: folded without decoding.
    if (const auto byte = static_cast<unsigned char>(text[i]); byte < 0x80) {
      result += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      ++i;
      continue;
    }
    EncodeUtf8(FoldOne(DecodeUtf8(text, i)), result);
  }
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  // Names of ASCII alone are compared in place, without a folded copy.
  const auto ascii = [](std::string_view text) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  };
  if (ascii(a) && ascii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (FoldOne(static_cast<unsigned char>(a[i])) != FoldOne(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
  }
  return FoldCase(a) == FoldCase(b);
}

}  // namespace vorn
