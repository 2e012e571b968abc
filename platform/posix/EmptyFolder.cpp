// Emptying a folder one level at a time through open folders (openat,
// O_NOFOLLOW): a link inside is removed itself, never entered, so nothing
// outside the folder is ever touched, whatever the links lead to.
#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/HostPath.h"

namespace vorn {

namespace {

// Removes everything inside the open folder; false when something stayed.
bool EmptyOpenFolder(int folder) {
  const int listing = dup(folder);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  bool emptied = true;
  for (const std::string& name : names) {
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      emptied = false;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      if (unlinkat(folder, name.c_str(), 0) != 0) emptied = false;
      continue;
    }
    // A folder unpacked without write rights keeps its entries: the owner
    // gets the rights back first.
    const int child = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      emptied = false;
      continue;
    }
    if ((info.st_mode & S_IRWXU) != S_IRWXU) fchmod(child, (info.st_mode & 07777) | S_IRWXU);
    const bool inner = EmptyOpenFolder(child);
    close(child);
    if (!inner || unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) emptied = false;
  }
  return emptied;
}

}  // namespace

bool EmptyFolder(const std::string& path) {
  const auto host = path.empty() ? std::nullopt : ToHostPath(path);
  if (!host) return false;
  const int folder = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool emptied = EmptyOpenFolder(folder);
  close(folder);
  return emptied;
}

}  // namespace vorn
