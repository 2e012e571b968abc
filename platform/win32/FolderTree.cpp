// A folder tree walked one level at a time, never through a reparse point.
//
// Every folder below the base is opened with FILE_FLAG_OPEN_REPARSE_POINT
// and refused when it is a reparse point (a symbolic link, a junction, a
// mount point). It is then kept open without delete sharing, so that while
// the tree lives nobody can rename it away and put a link in its place:
// the paths built from the held folders stay inside the base. A file is
// created with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT, so a link
// standing where it goes is never written through.
#include "platform/FolderTree.h"

#include <string>
#include <vector>

#include "platform/FolderWalk.h"
#include "platform/HostPath.h"
#include "platform/WinPath.h"
#include "platform/win32/Retry.h"
#include "platform/win32/Wide.h"

#include <windows.h>

namespace vorn {

namespace {

struct Folder {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::wstring Host;  // the folder's host path, without a trailing backslash
  FolderNameIndex Names;
};

FolderTree::TKind KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderTree::TKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderTree::TKind::Folder;
  return FolderTree::TKind::File;
}

bool Fail(int code) {
  SetLastError(code);
  return false;
}

bool FailSystem() { return Fail(static_cast<int>(::GetLastError())); }

// Opens a folder for listing; with noFollow a reparse point is opened itself.
HANDLE OpenFolder(const std::wstring& host, bool noFollow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return CreateFileW(host.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::wstring Child(const Folder& folder, const std::string& name) { return folder.Host + L"\\" + Widen(name); }

}  // namespace

// The host's primitives for the walk: folders are handles held open
// without delete sharing, each opened as itself, never through a reparse
// point.
struct FolderTree::TState {
  std::string Base;
  FolderWalk<Folder, TState> Walker{*this};

  bool IsOpen(const Folder& folder) const { return folder.Handle != INVALID_HANDLE_VALUE; }
  void Close(Folder& folder) {
    CloseHandle(folder.Handle);
    folder.Handle = INVALID_HANDLE_VALUE;
  }

  bool OpenBase(Folder& base, bool create) {
    const auto host = ToHostPath(Base);
    if (!host) return Fail(ERROR_PATH_NOT_FOUND);
    base.Host = LongPathW(*host);
    while (base.Host.size() > 3 && (base.Host.back() == L'\\' || base.Host.back() == L'/')) base.Host.pop_back();
    // The base and the folders above it are taken as they are, links included.
    base.Handle = OpenFolder(base.Host, false);
    if (base.Handle == INVALID_HANDLE_VALUE && create && ForceDirectories(Base)) {
      base.Handle = OpenFolder(base.Host, false);
    }
    if (base.Handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return Fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : static_cast<int>(error));
    }
    return true;
  }

  bool List(Folder& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((folder.Host + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return FailSystem();
    do {
      const std::wstring_view wide(found.cFileName);
      if (wide == L"." || wide == L"..") continue;
      folder.Names.Add(Narrow(wide), KindOf(found.dwFileAttributes));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
  }

  bool MakeChild(Folder& parent, const std::string& name) {
    return CreateDirectoryW(Child(parent, name).c_str(), nullptr) || FailSystem();
  }

  bool OpenChild(Folder& parent, const std::string& actual, Folder& next) {
    next.Host = Child(parent, actual);
    // Opened itself, never followed: a link put there meanwhile is refused too.
    next.Handle = OpenFolder(next.Host, true);
    if (next.Handle == INVALID_HANDLE_VALUE) return FailSystem();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(next.Handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Close(next);
      return Fail(ERROR_ACCESS_DENIED);
    }
    return true;
  }
};

FolderTree::FolderTree(std::string base) : state_(std::make_unique<TState>()) {
  state_->Base = ExcludeTrailingBackslash(base);
}

FolderTree::~FolderTree() = default;

FolderTree::TKind FolderTree::Probe(const std::string& relative) {
  if (relative.find_first_not_of("\\/") == std::string::npos) {
    return state_->Walker.Base(false) ? TKind::Folder : TKind::Missing;
  }
  std::string part;
  Folder* folder = state_->Walker.ParentOf(relative, part);
  if (!folder) return TKind::Missing;
  const FolderName* name = state_->Walker.Find(*folder, part);
  return name ? name->Kind : TKind::Missing;
}

bool FolderTree::MakeFolders(const std::string& relative) {
  if (state_->Walker.IsLast(relative)) return true;
  std::vector<std::string> parts;
  return SplitRelativePath(relative, parts) && state_->Walker.Walk(parts, parts.size(), true) != nullptr;
}

void FolderTree::TPendingFile::Discard() {
  file_.Close();
  if (tree_ && named_ && !published_) {
    tree_->Remove(folder_.empty() ? temporary_ : folder_ + "\\" + temporary_);
  }
  tree_ = nullptr;
  named_ = published_ = false;
}

// A new file, never one standing there, and never through a link; a
// sharing violation (an antivirus on the folder) is waited out.
static HANDLE CreateNewHostFile(const std::wstring& host) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  win32::Retrying(win32::TFaultCall::OpenForWriting, [&] {
    handle = CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// Windows has no nameless files: the pending file always has its temporary
// name, and is renamed into place through its handle.
bool FolderTree::CreatePending(const std::string& relative, const std::string& temporary, TPendingFile& file) {
  file.Discard();
  if (!ValidNamePart(temporary) || temporary.find_first_of("\\/") != std::string::npos) {
    return Fail(ERROR_INVALID_NAME);
  }
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  const HANDLE handle = CreateNewHostFile(Child(*folder, temporary));
  if (handle == INVALID_HANDLE_VALUE) return FailSystem();
  folder->Names.Noted(temporary, TKind::File);
  file.tree_ = this;
  file.where_ = folder;
  file.folder_ = state_->Walker.LastText();
  file.temporary_ = temporary;
  file.named_ = true;
  file.file_.Adopt(FileHandle(reinterpret_cast<intptr_t>(handle)), state_->Base + "\\" + relative);
  SetLastError(0);
  return true;
}

bool FolderTree::Publish(TPendingFile& file, const std::string& relative, bool replace) {
  if (file.tree_ != this || !file.named_ || file.published_) return Fail(ERROR_INVALID_PARAMETER);
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  if (folder != file.where_) return Fail(ERROR_NOT_SAME_DEVICE);
  // Replacing keeps the existing name's letter case; a link standing there
  // is replaced itself (a rename replaces the name, not what it leads to).
  const FolderName* existing = state_->Walker.Find(*folder, name);
  if (existing && !replace) return Fail(ERROR_FILE_EXISTS);
  const std::string target = existing ? existing->Actual : name;
  const std::wstring from = Child(*folder, file.temporary_);
  const std::wstring to = Child(*folder, target);
  if (!win32::Retrying(win32::TFaultCall::Rename, [&] {
        return MoveFileExW(from.c_str(), to.c_str(), (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    return FailSystem();
  }
  folder->Names.Forgotten(file.temporary_);
  folder->Names.Noted(target, TKind::File);
  file.published_ = true;
  return true;
}

// Files made ahead on another thread need nameless files: never on Windows,
// where the extraction's own thread makes every file.
FolderTree::TAheadFiles::TAheadFiles(FolderTree& tree) : tree_(tree) {}
FolderTree::TAheadFiles::~TAheadFiles() = default;
bool FolderTree::TAheadFiles::Make(WinFile&) { return Fail(ERROR_NOT_SUPPORTED); }
void FolderTree::TAheadFiles::Near(const std::string&) {}
void FolderTree::TAheadFiles::Into(const std::string&, const std::string&) {}
bool FolderTree::TAheadFiles::MakeNamed(std::string_view, std::string_view, TNamed&) { return Fail(ERROR_NOT_SUPPORTED); }
void FolderTree::TAheadFiles::Unmake(const TNamed&) {}
bool FolderTree::Claim(const std::string&) { return Fail(ERROR_NOT_SUPPORTED); }
bool FolderTree::TakesAhead(const std::string&) { return false; }
bool FolderTree::Adopt(WinFile&, const std::string&, const std::string&, TPendingFile&) {
  return Fail(ERROR_NOT_SUPPORTED);
}

bool FolderTree::Remove(const std::string& relative) {
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  const std::wstring host = Child(*folder, name);
  const DWORD attributes = GetFileAttributesW(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailSystem();
  const bool folderLink = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only a link to a folder is removed here, never a folder.
  if (folderLink && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Fail(ERROR_ACCESS_DENIED);
  // A file of any mode: a read-only one loses the mark first.
  if (!folderLink && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(host.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  const bool done = win32::Retrying(win32::TFaultCall::Delete, [&] {
    return (folderLink ? RemoveDirectoryW(host.c_str()) : DeleteFileW(host.c_str())) != 0;
  });
  if (!done) return FailSystem();
  folder->Names.Forgotten(name);
  return true;
}

std::vector<std::string> FolderTree::FilesMatching(const std::string& relative, std::string_view pattern,
                                                   TKind kind) {
  return state_->Walker.FilesMatching(relative, pattern, kind);
}

// Folders published whole need renaming a folder the tree holds open
// without delete sharing: not here; new files go by their temporary names.
bool FolderTree::PublishesFolders() { return false; }

bool FolderTree::CreateNew(const std::string& relative, WinFile& file) {
  std::string name;
  Folder* folder = state_->Walker.ParentOf(relative, name);
  if (!folder) return false;
  const HANDLE handle = CreateNewHostFile(Child(*folder, name));
  if (handle == INVALID_HANDLE_VALUE) return FailSystem();
  folder->Names.Noted(name, TKind::File);
  file.Adopt(FileHandle(reinterpret_cast<intptr_t>(handle)), state_->Base + "\\" + relative);
  return true;
}

bool FolderTree::PublishFolder(const std::string&, const std::string&) { return Fail(ERROR_NOT_SUPPORTED); }
bool FolderTree::RemoveTree(const std::string&) { return Fail(ERROR_NOT_SUPPORTED); }

}  // namespace vorn
