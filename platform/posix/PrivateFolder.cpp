#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/HostPath.h"
#include "platform/OpenFolder.h"
#include "platform/WinPath.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

void OpenFolder::Close() {
  if (handle_.IsValid()) close(static_cast<int>(handle_.Value()));
  handle_ = FileHandle();
}

std::string OpenFolder::Path() const {
  if (!handle_.IsValid()) return {};
  // Named here rather than through ToWinPath, which would resolve the
  // entry to the folder's present name.
  return "Z:\\proc\\self\\fd\\" + std::to_string(handle_.Value());
}

std::string OpenFolder::FinalPath() const {
  if (!handle_.IsValid()) return {};
  std::error_code error;
  const fs::path name = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(handle_.Value()), error);
  struct stat opened {}, found {};
  if (error || fstat(static_cast<int>(handle_.Value()), &opened) != 0 || lstat(name.c_str(), &found) != 0 ||
      opened.st_dev != found.st_dev || opened.st_ino != found.st_ino) {
    return {};
  }
  return ExcludeTrailingBackslash(ToWinPath(name));
}

PrivateFolderState OpenPrivateFolder(const std::string& path, OpenFolder& opened) {
  opened.Close();
  const auto host = path.empty() ? std::nullopt : ToHostPath(path);
  if (!host) return PrivateFolderState::NotCreated;
  const fs::path folder = host->has_filename() ? *host : host->parent_path();
  // The parent is opened once and the folder looked up in it: the parent
  // checked is the parent the folder is found in.
  const Descriptor parentFd(open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat parent {};
  if (parentFd.Get() < 0 || fstat(parentFd.Get(), &parent) != 0) return PrivateFolderState::NotCreated;
  // Whoever may write the parent, or owns it, can put another folder in
  // this one's place; a sticky parent (as /tmp) lets only owners do that.
  const bool othersWrite = (parent.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (parent.st_mode & S_ISVTX) == 0;
  if (othersWrite || (parent.st_uid != 0 && parent.st_uid != geteuid())) return PrivateFolderState::OpenParent;
  const std::string name = folder.filename().string();
  if (mkdirat(parentFd.Get(), name.c_str(), 0700) == 0) {
    NoteHostNameCreated(folder);
  } else if (errno != EEXIST) {
    return PrivateFolderState::NotCreated;
  }
  // Opened without following a link, so that the rights are taken from and
  // set on the very folder that was looked at, and kept open for its uses.
  Descriptor fd(openat(parentFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) return PrivateFolderState::NotAFolder;
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) return PrivateFolderState::NotAFolder;
  if (info.st_uid != geteuid()) return PrivateFolderState::OtherOwner;
  if ((info.st_mode & 077) != 0 && fchmod(fd.Get(), info.st_mode & 07700) != 0) return PrivateFolderState::NotCreated;
  opened = OpenFolder(FileHandle(fd.Release()));
  return PrivateFolderState::Private;
}

bool OpenExistingFolder(const std::string& path, OpenFolder& opened) {
  opened.Close();
  const auto host = path.empty() ? std::nullopt : ToHostPath(ExcludeTrailingBackslash(path));
  if (!host) return false;
  Descriptor fd(open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  opened = OpenFolder(FileHandle(fd.Release()));
  return true;
}

PrivateFolderState MakePrivateFolder(const std::string& path) {
  OpenFolder folder;
  return OpenPrivateFolder(path, folder);
}

}  // namespace vorn
