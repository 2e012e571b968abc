// UTF-8 as the host's wide characters and back (the text of the W functions
// on Windows).
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(WideText, CharactersGoThereAndBackWhole) {
  for (const char* text : {"", "Niccolò", "Città di Castello", "€ 12,50", "\xF0\x9D\x84\x9E", "a\nb"}) {
    EXPECT_EQ(Narrow(Widen(text)), text) << text;
  }
  EXPECT_EQ(Widen("Niccolò"), L"Niccol\u00F2");
  EXPECT_EQ(Narrow(L"\u20AC"), "\xE2\x82\xAC");
}

TEST(WideText, WhatIsNotUtf8BecomesTheReplacementCharacter) {
  for (const char* bad : {"\xC3", "\xFF", "\xC0\xAF", "\xED\xA0\x80"}) {
    const std::wstring wide = Widen(bad);
    ASSERT_FALSE(wide.empty()) << bad;
    EXPECT_EQ(wide.find_first_not_of(L'\uFFFD'), std::wstring::npos) << bad;
  }
  EXPECT_EQ(Widen("a\xFF" "b"), L"a\uFFFDb");
}

}  // namespace
}  // namespace vorn
