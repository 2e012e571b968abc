// Windows paths as the W functions take them. For the Windows
// implementation only; the text conversions are WideText.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WideText.h"

namespace vorn {

// The host path of a Windows path, ready for a W function: "\\?\" goes in
// front of a path too long for the classic limit. Nullopt, with
// ERROR_PATH_NOT_FOUND as the last error, for an empty or unmappable path.
std::optional<std::wstring> HostW(const std::string& winPath);
// The same for a host path in hand.
std::wstring LongPathW(const std::filesystem::path& host);

}  // namespace vorn
