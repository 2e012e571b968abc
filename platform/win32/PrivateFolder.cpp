// On Windows the user's temporary folder lies in the user's own profile,
// which others cannot write, so the parent needs no check of its own: the
// folder itself is made with, or given, rights for this user alone.
#include "platform/HostPath.h"
#include "platform/OpenFolder.h"
#include "platform/PrivateFolder.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/WinPath.h"
#include "platform/win32/OwnerOnly.h"
#include "platform/win32/Wide.h"

#include <windows.h>

namespace vorn {

namespace fs = std::filesystem;

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle.Value()); }

// The folder itself, not what a reparse point at its name leads to. Kept
// open without delete sharing: nobody renames or removes it meanwhile.
HANDLE OpenFolderItself(const std::wstring& wide, DWORD access) {
  return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool SameObject(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

void OpenFolder::Close() {
  if (handle_.IsValid()) CloseHandle(AsHandle(handle_));
  handle_ = FileHandle();
}

// ShellExecuteExW and the other W functions take paths: the folder's final
// path as the open handle names it, taken only when that path still leads
// to the open folder itself.
std::string OpenFolder::Path() const {
  if (!handle_.IsValid()) return {};
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(AsHandle(handle_), final.data(),
                                                   static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return {};
    if (length < final.size()) {
      final.resize(length);
      break;
    }
    final.resize(length + 1);
  }
  const HANDLE check = OpenFolderItself(final, FILE_READ_ATTRIBUTES);
  if (check == INVALID_HANDLE_VALUE) return {};
  const bool same = SameObject(check, AsHandle(handle_));
  CloseHandle(check);
  if (!same) return {};
  // "\\?\C:\..." as the system's paths read; "\\?\UNC\..." is left alone.
  std::string path = Narrow(final);
  if (path.rfind("\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == ':') path.erase(0, 4);
  return path;
}

std::string OpenFolder::FinalPath() const { return Path(); }

PrivateFolderState OpenPrivateFolder(const std::string& path, OpenFolder& opened) {
  opened.Close();
  const auto host = path.empty() ? std::nullopt : ToHostPath(path);
  if (!host) return PrivateFolderState::NotCreated;
  const fs::path folder = host->has_filename() ? *host : host->parent_path();
  const std::wstring wide = LongPathW(folder);
  OwnerOnly rights;
  if (!rights.Ready()) return PrivateFolderState::NotCreated;
  const bool created = CreateDirectoryW(wide.c_str(), static_cast<SECURITY_ATTRIBUTES*>(rights.Attributes()));
  if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return PrivateFolderState::NotCreated;
  // Opened without following a reparse point, so that the owner is read
  // from and the rights set on the very folder that was looked at.
  const HANDLE handle = OpenFolderItself(wide, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY |
                                                   FILE_TRAVERSE);
  if (handle == INVALID_HANDLE_VALUE) return PrivateFolderState::NotAFolder;
  PrivateFolderState state = PrivateFolderState::Private;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    state = PrivateFolderState::NotAFolder;
  } else if (!rights.OwnsObject(handle)) {
    state = PrivateFolderState::OtherOwner;
  } else if (!created && !rights.ApplyTo(handle)) {
    state = PrivateFolderState::NotCreated;
  }
  if (state != PrivateFolderState::Private) {
    CloseHandle(handle);
    return state;
  }
  opened = OpenFolder(FileHandle(reinterpret_cast<intptr_t>(handle)));
  return state;
}

bool OpenExistingFolder(const std::string& path, OpenFolder& opened) {
  opened.Close();
  const auto host = path.empty() ? std::nullopt : ToHostPath(ExcludeTrailingBackslash(path));
  if (!host) return false;
  const HANDLE handle = OpenFolderItself(LongPathW(*host), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    return false;
  }
  opened = OpenFolder(FileHandle(reinterpret_cast<intptr_t>(handle)));
  return true;
}

PrivateFolderState MakePrivateFolder(const std::string& path) {
  OpenFolder folder;
  return OpenPrivateFolder(path, folder);
}

}  // namespace vorn
