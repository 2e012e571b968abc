// Folder rules that are the same on every host, over the host's primitives
// (DirectoryExists, CreateDir).
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace vorn {

bool ForceDirectories(const std::string& path) {
  const std::string full = ExcludeTrailingBackslash(FullWinPath(path));
  if (full.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (DirectoryExists(full)) return true;
  const std::string parent = ExcludeTrailingBackslash(ExtractFilePath(full));
  // A drive root that does not exist ends the climb.
  if (parent.size() >= full.size() || parent.size() < 2) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (parent.size() > 2 && !ForceDirectories(parent)) return false;
  return CreateDir(full) || DirectoryExists(full);
}

}  // namespace vorn
