// UTF-8 text (everything above the platform layer) as the host's wide
// characters and back: UTF-16 on Windows, where the W functions and the
// Win32 windows take it; UTF-32 on a POSIX host.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Invalid UTF-8 becomes U+FFFD; invalid UTF-16 the same.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace vorn
