// Emptying a folder by its own walk, never through a reparse point: a
// symbolic link, a junction or a mount point inside is removed itself (the
// link, not what it leads to), never entered. The standard library's walk
// is not used, as its mingw build takes a junction for a plain folder.
// Every folder entered is first opened itself and held without delete
// sharing, so nobody can swap it for a link while its entries go. A file is
// deleted only when opening it lands in this very folder under this name:
// wine shows the host's links to files as plain files, and deleting one
// there deletes what it leads to.
#include "platform/PrivateFolder.h"

#include <string>
#include <vector>

#include "platform/WinPath.h"
#include "platform/win32/Retry.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Wide.h"

#include <windows.h>

namespace vorn {

namespace {

struct Entry {
  std::wstring Name;
  DWORD Attributes;
};

std::vector<Entry> List(const std::wstring& folder, bool& complete) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found;
  const win32::UniqueHandle search(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH),
                                   win32::UniqueHandle::Kind::Search);
  if (!search.IsOpen()) {
    complete = ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return entries;
  }
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    DWORD attributes = found.dwFileAttributes;
    if (win32::FaultNow(win32::TFaultCall::ReparsePoint)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    entries.push_back({std::wstring(name), attributes});
  } while (FindNextFileW(search.Get(), &found));
  complete = ::GetLastError() == ERROR_NO_MORE_FILES;
  return entries;
}

// The folder itself, held without delete sharing; invalid when it is a
// reparse point after all (swapped since it was listed) or cannot be opened.
win32::UniqueHandle HoldFolder(const std::wstring& folder) {
  win32::UniqueHandle handle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.IsOpen()) return handle;
  BY_HANDLE_FILE_INFORMATION info{};
  // Read by handle and by name: wine follows a link it opens but tells the
  // link by its name.
  const DWORD byName = GetFileAttributesW(folder.c_str());
  if (!GetFileInformationByHandle(handle.Get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      ((info.dwFileAttributes | byName) & FILE_ATTRIBUTE_REPARSE_POINT) || byName == INVALID_FILE_ATTRIBUTES) {
    handle.Close();
  }
  return handle;
}

// The path the system resolves an open file or folder to, in one spelling
// for both (long names, the same prefix).
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
      return path;
    }
    path.resize(length + 1);
  }
  return {};
}

// True when the file opens as itself: its resolved path is the folder's
// resolved path and its own name.
bool IsItself(const std::wstring& path, const std::wstring& folderFinal, const std::wstring& name) {
  const win32::UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                             nullptr));
  // A file that cannot be opened at all cannot lead anywhere either: its
  // deletion says what is wrong.
  if (!file.IsOpen()) return true;
  const std::wstring final = FinalPath(file.Get());
  std::wstring expected = folderFinal + L"\\" + name;
  CharUpperBuffW(expected.data(), static_cast<DWORD>(expected.size()));
  return !final.empty() && !folderFinal.empty() && final == expected;
}

bool Remove(const std::wstring& path, bool folder) {
  return win32::Retrying(win32::TFaultCall::Delete, [&] {
    return (folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) != 0;
  });
}

// folder: a folder held open (held), which is not a link.
bool EmptyHostFolder(const std::wstring& folder, HANDLE held) {
  const std::wstring folderFinal = FinalPath(held);
  bool complete = false;
  const std::vector<Entry> entries = List(folder, complete);
  bool emptied = complete;
  for (const Entry& entry : entries) {
    const std::wstring path = folder + L"\\" + entry.Name;
    const bool isFolder = (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // The link goes as the kind of entry it is: a folder link with
      // RemoveDirectoryW, a file link with DeleteFileW; neither enters it.
      if (!Remove(path, isFolder)) emptied = false;
      continue;
    }
    if (!isFolder && !IsItself(path, folderFinal, entry.Name)) {
      emptied = false;
      continue;
    }
    // Read-only entries refuse deletion.
    if (entry.Attributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(path.c_str(), entry.Attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!isFolder) {
      if (!Remove(path, false)) emptied = false;
      continue;
    }
    win32::UniqueHandle held = HoldFolder(path);
    if (!held.IsOpen()) {
      emptied = false;
      continue;
    }
    const bool inner = EmptyHostFolder(path, held.Get());
    held.Close();
    if (!inner || !Remove(path, true)) emptied = false;
  }
  return emptied;
}

}  // namespace

bool EmptyFolder(const std::string& path) {
  const auto host = path.empty() ? std::nullopt : HostW(path);
  if (!host) return false;
  std::wstring folder = *host;
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  const win32::UniqueHandle held = HoldFolder(folder);
  return held.IsOpen() && EmptyHostFolder(folder, held.Get());
}

}  // namespace vorn
