// The names a host file goes by, for what above the platform layer must hand
// a name to a library or compare two names of one file. The same on every
// host: the mapping itself is the host part's.
#include "platform/WinPath.h"

#include "platform/HostPath.h"

namespace vorn {

std::optional<std::string> HostFileName(const std::string& winPath) {
  const std::optional<std::filesystem::path> host = ToHostPath(winPath);
  if (!host) return std::nullopt;
  // u8string: UTF-8 on every host, where string() would be the ANSI code
  // page on Windows.
  const std::u8string name = host->u8string();
  return std::string(name.begin(), name.end());
}

std::optional<std::string> FileKey(const std::string& winPath) {
  const std::optional<std::filesystem::path> host = ToHostPath(winPath);
  if (!host) return std::nullopt;
  return HostPathKey(*host);
}

}  // namespace vorn
