// What is the same on every host: a folder and the files it holds.
#include "platform/Rights.h"

#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace vorn {

bool SetProductRightsOfFolder(const std::string& folder, ProductItem folderKind, ProductItem fileKind) {
  bool done = SetProductRights(folder, folderKind);
  const std::string inside = IncludeTrailingBackslash(folder);
  for (const DirEntry& entry : ListDirectory(folder)) {
    // A link is not followed; its own rights are not ours to set.
    if (entry.IsLink || entry.IsDirectory) continue;
    done = SetProductRights(inside + entry.Name, fileKind) && done;
  }
  return done;
}

}  // namespace vorn
