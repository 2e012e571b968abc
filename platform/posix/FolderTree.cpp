// A folder tree walked with openat, one level at a time, never through a link.
#include "platform/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/FolderWalk.h"
#include "platform/HostPath.h"
#include "platform/WinPath.h"
#include "platform/posix/Errno.h"

namespace vorn {

namespace {

// One walked folder: its descriptor (-1 while closed), the device it lives on (0 until TakesAhead
// asks fstat for it) and the index of the names found in it.
struct Folder {
  int Fd = -1;
  dev_t Device = 0;  // its file system, once asked
  FolderNameIndex Names;
};

// Directories map to Folder and symbolic links to Link; anything else, whether a regular file,
// fifo, socket or device, counts as File.
FolderTree::TKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return FolderTree::TKind::Folder;
  if (S_ISLNK(mode)) return FolderTree::TKind::Link;
  return FolderTree::TKind::File;
}

// Sets the last error and returns false, so a caller can end with return Fail(code) or chain it as
// ok || Fail(code).
bool Fail(int code) {
  SetLastError(code);
  return false;
}

}  // namespace

// The host's primitives for the walk: folders are descriptors, opened with
// openat one level at a time.
struct FolderTree::TState {
  // Root of the tree without a trailing backslash; it becomes a host path only in OpenBase.
  std::string Base;
  FolderWalk<Folder, TState> Walker{*this};
  // Whether the file system takes files without a name (O_TMPFILE); known
  // after the first try.
  bool Nameless = true;
  // Whether a nameless file can be linked by its descriptor alone (a
  // privilege), else through /proc.
  bool LinkByDescriptor = true;

  // A descriptor of -1 marks a folder as closed.
  bool IsOpen(const Folder& folder) const { return folder.Fd >= 0; }
  // Fd goes back to -1 so IsOpen turns false and a later Close does not act on a number that may
  // have been reused.
  void Close(Folder& folder) {
    close(folder.Fd);
    folder.Fd = -1;
  }

  // On ENOENT with create set, the folders are made with ForceDirectories and the open is tried
  // once more; a path still missing reports ERROR_PATH_NOT_FOUND, and any other errno is mapped.
  bool OpenBase(Folder& base, bool create) {
    const auto host = ToHostPath(Base);
    if (!host) return Fail(ERROR_PATH_NOT_FOUND);
    base.Fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base.Fd < 0 && errno == ENOENT && create && ForceDirectories(Base)) {
      base.Fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (base.Fd < 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
    return true;
  }

  // "." is opened anew because fdopendir takes ownership of its descriptor and closedir closes it;
  // folder.Fd therefore stays open after the listing.
  bool List(Folder& folder) {
    const int fd = openat(folder.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(WinErrorFromErrno(errno));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    // No DIR owns fd when fdopendir fails, so it is closed by hand.
    if (!dir) {
      close(fd);
      return Fail(WinErrorFromErrno(errno));
    }
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // d_type gives the kind without a stat; for DT_UNKNOWN it falls back to fstatat without
      // following links, and an entry gone meanwhile is skipped.
      TKind kind = entry->d_type == DT_DIR ? TKind::Folder : entry->d_type == DT_LNK ? TKind::Link : TKind::File;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        if (fstatat(folder.Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = KindOf(info.st_mode);
      }
      folder.Names.Add(name, kind);
    }
    return true;
  }

  bool MakeChild(Folder& parent, const std::string& name) {
    // The mode 0777 is narrowed by the umask; the || yields true on success, else false with the
    // error set.
    return mkdirat(parent.Fd, name.c_str(), 0777) == 0 || Fail(WinErrorFromErrno(errno));
  }

  bool OpenChild(Folder& parent, const std::string& actual, Folder& next) {
    // O_NOFOLLOW with O_DIRECTORY: a link put there meanwhile is refused too.
    next.Fd = openat(parent.Fd, actual.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next.Fd >= 0) return true;
    // ELOOP (a link) and ENOTDIR (not a folder) are both reported as access denied instead of
    // being followed.
    return Fail(errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : WinErrorFromErrno(errno));
  }
};

namespace {

// Gives the open nameless file at descriptor the name name in folder at: by
// the descriptor itself where the process may (a privilege), else through
// /proc. False with errno set.
bool LinkOpenFile(FolderTree::TState& state, int descriptor, int at, const std::string& name) {
  // After ENOENT or EPERM the flag is cleared for the whole tree, so later calls go straight to
  // /proc; any other error returns false with errno intact.
  if (state.LinkByDescriptor) {
    if (linkat(descriptor, "", at, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    state.LinkByDescriptor = false;
  }
  // 40 bytes hold "/proc/self/fd/" (14 characters), any int (at most 11) and the terminator;
  // AT_SYMLINK_FOLLOW links the open file the /proc entry points to, not the entry itself.
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
  return linkat(AT_FDCWD, self, at, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

FolderTree::FolderTree(std::string base) : state_(std::make_unique<TState>()) {
  // Dropping the trailing backslash keeps later joins such as Base + "\\" + relative free of a
  // doubled separator.
  state_->Base = ExcludeTrailingBackslash(base);
}

FolderTree::~FolderTree() = default;

FolderTree::TKind FolderTree::Probe(const std::string& relative) {
  // Empty text, or text of only slashes and backslashes, names the base itself; it is Folder if
  // the base opens without creating, else Missing.
  if (relative.find_first_not_of("\\/") == std::string::npos) {
    return state_->Walker.Base(false) ? TKind::Folder : TKind::Missing;
  }
  std::string part;
  // Any other path walks to its parent and looks its last part up in that folder's index; a failed
  // walk or an unknown name gives Missing.
  Folder* folder = state_->Walker.ParentOf(relative, part);
  if (!folder) return TKind::Missing;
  const FolderName* name = state_->Walker.Find(*folder, part);
  return name ? name->Kind : TKind::Missing;
}

bool FolderTree::MakeFolders(const std::string& relative) {
  // Nothing to do when the walker reports relative as the path it last reached; otherwise every
  // part is walked with creation asked for.
  if (state_->Walker.IsLast(relative)) return true;
  std::vector<std::string> parts;
  return SplitRelativePath(relative, parts) && state_->Walker.Walk(parts, parts.size(), true) != nullptr;
}

void FolderTree::TPendingFile::Discard() {
  file_.Close();
  // Only a named, unpublished temporary needs removing; a nameless one disappears with its
  // descriptor. For example, folder_ "a\b" and temporary_ "x.tmp" remove "a\b\x.tmp", while an
  // empty folder_ removes "x.tmp".
  if (tree_ && named_ && !published_) {
    tree_->Remove(folder_.empty() ? temporary_ : folder_ + "\\" + temporary_);
  }
  // Resetting makes a second Discard only close again.
  tree_ = nullptr;
  named_ = published_ = false;
}

bool FolderTree::CreatePending(const std::string& relative, const std::string& temporary, TPendingFile& file) {
  file.Discard();
  // The temporary must be a single valid name part, never a path.
  if (!ValidNamePart(temporary) || temporary.find_first_of("\\/") != std::string::npos) {
    return Fail(ERROR_INVALID_NAME);
  }
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  int fd = -1;
  if (state_->Nameless) {
    fd = openat(folder->Fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // EOPNOTSUPP or EISDIR means the file system has no O_TMPFILE, so Nameless is cleared for the
    // tree and this and later calls use a named temporary; other errors fail at once.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) state_->Nameless = false;
    if (fd < 0 && state_->Nameless) return Fail(WinErrorFromErrno(errno));
  }
  if (fd < 0) {
    // O_EXCL with O_NOFOLLOW refuses an existing name or a link placed there.
    fd = openat(folder->Fd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : WinErrorFromErrno(errno));
    folder->Names.Noted(temporary, TKind::File);
    file.named_ = true;
  }
  file.tree_ = this;
  file.where_ = folder;
  // The walker's text for this folder, which Discard uses to rebuild the temporary's path.
  file.folder_ = state_->Walker.LastText();
  file.temporary_ = temporary;
  // The file's path is its final one, Base\relative, even though that name does not exist yet.
  file.file_.Adopt(FileHandle(fd), state_->Base + "\\" + relative);
  SetLastError(0);
  return true;
}

bool FolderTree::Publish(TPendingFile& file, const std::string& relative, bool replace) {
  // A file belongs to the tree that made it and publishes once.
  if (file.tree_ != this || file.published_) return Fail(ERROR_INVALID_PARAMETER);
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  // The target must resolve to the very Folder the file was made in, as the link and rename below
  // act within one folder descriptor.
  if (folder != file.where_) return Fail(ERROR_INVALID_PARAMETER);
  // Replacing keeps the existing name's letter case; a new name may not
  // differ from one in the folder by letter case alone.
  const FolderName* existing = state_->Walker.Find(*folder, name);
  if (existing && !replace) return Fail(ERROR_FILE_EXISTS);
  // Replacing "A.txt" while the folder holds "a.txt" writes over "a.txt".
  const std::string target = existing ? existing->Actual : name;
  const std::string& temporary = file.temporary_;
  if (!file.named_) {
    // Nameless: a new name is one link; a replacement goes by the temporary
    // name, as a link cannot replace.
    if (!LinkOpenFile(*state_, static_cast<int>(file.file_.Handle().Value()), folder->Fd, replace ? temporary : target)) {
      return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : WinErrorFromErrno(errno));
    }
    // A new name needs only the link, since linkat fails with EEXIST and never overwrites.
    if (!replace) {
      folder->Names.Noted(target, TKind::File);
      file.published_ = true;
      return true;
    }
    // A nameless file to be replaced now has the temporary name and goes on to the rename below.
    folder->Names.Noted(temporary, TKind::File);
    file.named_ = true;
  }
  if (replace) {
    // renameat swaps the target in one step when it exists.
    if (renameat(folder->Fd, temporary.c_str(), folder->Fd, target.c_str()) != 0) {
      return Fail(WinErrorFromErrno(errno));
    }
  } else if (renameat2(folder->Fd, temporary.c_str(), folder->Fd, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Without that kind of rename: a link, which never replaces, and the
    // temporary name removed.
    if (errno != EINVAL && errno != ENOSYS) return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : WinErrorFromErrno(errno));
    // The link fails with EEXIST if the target appeared meanwhile, so nothing is overwritten.
    if (linkat(folder->Fd, temporary.c_str(), folder->Fd, target.c_str(), 0) != 0) {
      return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : WinErrorFromErrno(errno));
    }
    // Its result is ignored, since the file already stands under its target.
    unlinkat(folder->Fd, temporary.c_str(), 0);
  }
  folder->Names.Forgotten(temporary);
  folder->Names.Noted(target, TKind::File);
  file.named_ = false;
  file.published_ = true;
  return true;
}

FolderTree::TAheadFiles::TAheadFiles(FolderTree& tree) : tree_(tree) {
  // Only when the base opens and nameless files work is the base descriptor duplicated, so it
  // outlives the walker's copy; otherwise base_ stays closed and Make reports path not found.
  if (Folder* base = tree.state_->Walker.Base(false); base && tree.state_->Nameless) {
    const int fd = fcntl(base->Fd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) base_.Adopt(FileHandle(fd), tree.state_->Base);
  }
}

FolderTree::TAheadFiles::~TAheadFiles() = default;

bool FolderTree::TAheadFiles::Make(WinFile& file) {
  std::lock_guard lock(mutex_);
  // A folder set by Near is preferred to the base; the file has no name, so the path given is the
  // folder's.
  const WinFile& folder = near_.IsOpen() ? near_ : base_;
  if (!folder.IsOpen()) return Fail(ERROR_PATH_NOT_FOUND);
  const int fd = openat(static_cast<int>(folder.Handle().Value()), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(WinErrorFromErrno(errno));
  file.Adopt(FileHandle(fd), folder.Path());
  return true;
}

void FolderTree::TAheadFiles::Near(const std::string& relative) {
  // Near folders must be on the base's device (TakesAhead); the descriptor is duplicated outside
  // the lock and only the swap holds it.
  if (!base_.IsOpen() || !tree_.TakesAhead(relative)) return;
  std::string name;
  Folder* folder = tree_.state_->Walker.ParentOf(relative, name);
  const int fd = folder ? fcntl(folder->Fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return;
  WinFile opened;
  opened.Adopt(FileHandle(fd), ExcludeTrailingBackslash(tree_.state_->Base + "\\" + ExtractFilePath(relative)));
  std::lock_guard lock(mutex_);
  near_ = std::move(opened);
}

void FolderTree::TAheadFiles::Into(const std::string& relative, const std::string& logical) {
  std::string name;
  Folder* folder = tree_.state_->Walker.ParentOf(relative, name);
  const int fd = folder ? fcntl(folder->Fd, F_DUPFD_CLOEXEC, 0) : -1;
  std::shared_ptr<WinFile> opened;
  // If the walk or duplication fails, into_ becomes null and MakeNamed then reports path not
  // found.
  if (fd >= 0) {
    opened = std::make_shared<WinFile>();
    opened->Adopt(FileHandle(fd), ExcludeTrailingBackslash(tree_.state_->Base + "\\" + ExtractFilePath(relative)));
  }
  std::lock_guard lock(mutex_);
  into_ = std::move(opened);
  intoRelative_ = tree_.state_->Walker.LastText();
  intoLogical_ = logical;
}

bool FolderTree::TAheadFiles::MakeNamed(std::string_view folder, std::string_view name, TNamed& made) {
  std::shared_ptr<const WinFile> where;
  {
    std::lock_guard lock(mutex_);
    // Under the lock only the shared pointer and text are copied; the pointer keeps the folder
    // descriptor open if Into replaces into_ while the file is created.
    if (!into_ || folder != intoLogical_) return Fail(ERROR_PATH_NOT_FOUND);
    where = into_;
    made.Relative.reserve(intoRelative_.size() + 1 + name.size());
    made.Relative = intoRelative_;
  }
  made.Name.assign(name);
  if (!ValidNamePart(made.Name) || made.Name.find_first_of("\\/") != std::string::npos) return Fail(ERROR_INVALID_NAME);
  const int fd = openat(static_cast<int>(where->Handle().Value()), made.Name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : WinErrorFromErrno(errno));
  // intoRelative_ "a\b" and name "x" give "a\b\x"; an empty intoRelative_ gives just "x".
  if (!made.Relative.empty()) made.Relative += '\\';
  made.Relative += made.Name;
  made.Folder = std::move(where);
  std::string path;
  path.reserve(made.Folder->Path().size() + 1 + made.Name.size());
  path.append(made.Folder->Path()).append(1, '\\').append(made.Name);
  made.File.Adopt(FileHandle(fd), path);
  return true;
}

void FolderTree::TAheadFiles::Unmake(const TNamed& made) {
  // The name is removed through the folder recorded at creation, and the result is ignored; with
  // no folder this does nothing.
  if (made.Folder) unlinkat(static_cast<int>(made.Folder->Handle().Value()), made.Name.c_str(), 0);
}

bool FolderTree::Claim(const std::string& relative) {
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  // Only the index learns of the name; nothing on disk changes.
  folder->Names.Noted(name, TKind::File);
  return true;
}

bool FolderTree::TakesAhead(const std::string& relative) {
  Folder* base = state_->Walker.Base(false);
  std::string name;
  Folder* folder = base ? state_->Walker.ParentOf(relative, name) : nullptr;
  if (!folder) return false;
  for (Folder* known : {base, folder}) {
    struct stat info {};
    // Device is asked once per folder; if fstat fails it stays 0, and the check below then returns
    // false.
    if (known->Device == 0 && fstat(known->Fd, &info) == 0) known->Device = info.st_dev;
  }
  return folder->Device != 0 && folder->Device == base->Device;
}

bool FolderTree::Adopt(WinFile& made, const std::string& relative, const std::string& temporary, TPendingFile& file) {
  file.Discard();
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  // made must be open; its name state follows from Discard, so named_ is false and Publish links
  // it as a nameless file.
  if (!folder || !made.IsOpen()) return false;
  file.tree_ = this;
  file.where_ = folder;
  file.folder_ = state_->Walker.LastText();
  file.temporary_ = temporary;
  file.file_ = std::move(made);
  return true;
}

bool FolderTree::Remove(const std::string& relative) {
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  // The index forgets the name only after the unlink succeeded.
  if (unlinkat(folder->Fd, name.c_str(), 0) != 0) return Fail(WinErrorFromErrno(errno));
  folder->Names.Forgotten(name);
  return true;
}

std::vector<std::string> FolderTree::FilesMatching(const std::string& relative, std::string_view pattern,
                                                   TKind kind) {
  return state_->Walker.FilesMatching(relative, pattern, kind);
}

// Folders published whole.

namespace {

// Removes name in folder at and, for a folder, all it holds; never
// through a link (a link is removed itself).
bool RemoveAt(int at, const char* name) {
  // With O_NOFOLLOW, ENOTDIR or ELOOP means a file or a link, which is unlinked itself.
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return (errno == ENOTDIR || errno == ELOOP) && unlinkat(at, name, 0) == 0;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
  if (!dir) {
    close(fd);
    return false;
  }
  bool removed = true;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // DT_DIR and DT_UNKNOWN recurse, and the recursion unlinks non-folders; removed stands last so
    // every entry is still tried after a failure.
    removed = (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN ? RemoveAt(fd, entry->d_name)
                                                                       : unlinkat(fd, entry->d_name, 0) == 0) &&
              removed;
  }
  // The listing is closed before its folder is removed.
  dir.reset();
  return unlinkat(at, name, AT_REMOVEDIR) == 0 && removed;
}

}  // namespace

bool FolderTree::PublishesFolders() { return true; }

bool FolderTree::CreateNew(const std::string& relative, WinFile& file) {
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  // O_EXCL with O_NOFOLLOW creates only a new name, never through a link.
  const int fd = openat(folder->Fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : WinErrorFromErrno(errno));
  folder->Names.Noted(name, TKind::File);
  file.Adopt(FileHandle(fd), state_->Base + "\\" + relative);
  return true;
}

bool FolderTree::PublishFolder(const std::string& relative, const std::string& name) {
  std::string current;
  Folder* folder = state_->Walker.ParentOf(relative, current);
  if (!folder) return false;
  if (!ValidNamePart(name) || name.find_first_of("\\/") != std::string::npos) return Fail(ERROR_INVALID_NAME);
  // A name already in the index is refused before any rename is tried.
  if (state_->Walker.Find(*folder, name)) return Fail(ERROR_ALREADY_EXISTS);
  if (renameat2(folder->Fd, current.c_str(), folder->Fd, name.c_str(), RENAME_NOREPLACE) != 0) {
    // Without that kind of rename, a plain one: over a folder made
    // meanwhile it fails unless that folder is empty.
    if ((errno != EINVAL && errno != ENOSYS) || renameat(folder->Fd, current.c_str(), folder->Fd, name.c_str()) != 0) {
      return Fail(errno == EEXIST || errno == ENOTEMPTY ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(errno));
    }
  }
  folder->Names.Forgotten(current);
  folder->Names.Noted(name, TKind::Folder);
  // The walker is told to forget what it knew under the old name.
  state_->Walker.ForgetNamed(current);
  return true;
}

bool FolderTree::RemoveTree(const std::string& relative) {
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  const bool removed = RemoveAt(folder->Fd, name.c_str());
  // errno is saved at once, before the index and walker updates that follow.
  const int error = errno;
  if (removed) folder->Names.Forgotten(name);
  // The walker forgets the name even on failure, as part of the tree may already be gone.
  state_->Walker.ForgetNamed(name);
  return removed || Fail(WinErrorFromErrno(error));
}

}  // namespace vorn
