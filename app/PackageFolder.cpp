// See PackageFolder.h.
#include "app/PackageFolder.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/Wildcard.h"

namespace vorn {

// IncludeTrailingBackslash makes sure exactly one separator comes before FolderName, whether or
// not programDir ends with one.
PackageFolder::PackageFolder(const std::string& programDir)
    : path_(IncludeTrailingBackslash(programDir) + FolderName) {}

// The folder also counts as present when it is a link, even if GetFileAttributes fails on that
// path.
bool PackageFolder::Present() const { return GetFileAttributes(path_) != INVALID_FILE_ATTRIBUTES || IsLink(); }

bool PackageFolder::IsLink() const { return vorn::IsLink(path_); }

// Actual, Holds and Copy all go through folder_.Path(). Until Open succeeds, they find nothing.
bool PackageFolder::Open() { return OpenExistingFolder(path_, folder_); }

// The entry's own name: the technician may have written "zav.zip".
std::string PackageFolder::Actual(const std::string& name) const {
  // An empty path means the folder was never opened. Names match without regard to case, the
  // listed spelling is returned, and directories are skipped unless they are links.
  const std::string folder = folder_.Path();
  if (folder.empty()) return {};
  for (const DirEntry& entry : ListDirectory(folder)) {
    if (SameText(entry.Name, name) && (!entry.IsDirectory || entry.IsLink)) return entry.Name;
  }
  return {};
}

bool PackageFolder::Holds(const std::string& name) const { return !Actual(name).empty(); }

void PackageFolder::Copy(const std::string& name, const std::string& target, int64_t limit,
                         const Events& events) const {
  const std::string actual = Actual(name);
  const std::string folder = folder_.Path();
  // An unknown entry and an unopened folder are both reported as file-not-found.
  if (actual.empty() || folder.empty()) {
    throw FileError(ERROR_FILE_NOT_FOUND, SysErrorMessage(ERROR_FILE_NOT_FOUND) + " (" + PathOf(name) + ")");
  }
  WinFile source;
  if (!source.TryOpen(folder + "\\" + actual, FileOpen::ReadNoLink)) {
    const int code = GetLastError();
    throw FileError(code, SysErrorMessage(code) + " (" + PathOf(actual) + ")");
  }
  const auto tooLong = [&] {
    return EPackageCopy(PathOf(actual) + " is longer than " + std::to_string(limit) + " bytes");
  };
  const int64_t size = source.Size();
  // The size is checked before the target is created, so a package that is too large creates no
  // target file.
  if (size > limit) throw tooLong();
  WinFile copy(target, FileOpen::CreateNew);
  if (events.Begin) events.Begin(size);
  std::vector<char> block(BlockSize);
  int64_t count = 0;
  for (;;) {
    // Stop is asked before each block is read, so a stop takes effect at a block boundary.
    if (events.Stop && events.Stop()) throw EPackageCopy("Copy of " + PathOf(actual) + " stopped");
    const int64_t got = source.Read(block.data(), block.size());
    if (got < 0) {
      const int code = GetLastError();
      throw FileError(code, SysErrorMessage(code) + " (" + PathOf(actual) + ")");
    }
    if (got == 0) break;
    // Grown since its size was read: bounded all the same.
    if (count + got > limit) throw tooLong();
    // Count is never allowed past limit, even if the file grew after Size was read. Work then
    // receives the running total, not the size of this block.
    copy.Write(block.data(), static_cast<size_t>(got));
    count += got;
    if (events.Work) events.Work(count);
  }
}

}  // namespace vorn
