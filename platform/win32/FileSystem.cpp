// The Windows file services on the Win32 API: attributes, times and names
// are the file system's own.
#include "platform/FileSystem.h"

#include <exception>
#include <random>

#include "platform/WinPath.h"
#include "platform/win32/Retry.h"
#include "platform/win32/Wide.h"

#include <windows.h>
#undef CopyFile
#undef DeleteFile
#undef GetFileAttributes
#undef MoveFile
#undef SetFileAttributes

namespace vorn {

namespace {

// The last failure code, kept per thread: each thread reads only its own through GetLastError and
// SetLastError below, and a success never clears it.
thread_local int lastError = 0;

// The only attribute bits a caller may change; both setters drop any other bit that is asked for.
constexpr uint32_t kSettable =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Stores the code and returns false, so a caller can fail with a single `return Fail(...)`.
bool Fail(int code) {
  lastError = code;
  return false;
}

// The system's code for the call that just failed.
bool FailSystem() { return Fail(static_cast<int>(::GetLastError())); }

// A FileHandle carries the Win32 HANDLE as an integer; this casts it back for the API calls.
HANDLE Native(FileHandle handle) { return reinterpret_cast<HANDLE>(handle.Value()); }

// Joins the two 32-bit halves into one 64-bit count; for example, high 1 and low 2 give
// 0x100000002.
FileTime FromFiletime(const FILETIME& time) {
  return static_cast<FileTime>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The inverse of FromFiletime: the low 32 bits go to dwLowDateTime and the rest to dwHighDateTime.
FILETIME ToFiletime(FileTime time) {
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(time) & 0xFFFFFFFFu);
  result.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(time) >> 32);
  return result;
}

// A handle for reading or changing a file's information only, folders
// included; links are followed as the other services follow them.
class InfoHandle {
 public:
  // All three share modes are granted so that a file others hold open can still be queried.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Without
  // FILE_FLAG_OPEN_REPARSE_POINT, a link leads to its target.
  InfoHandle(const std::wstring& host, DWORD access)
      : handle_(CreateFileW(host.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  // Closes only a handle that was really opened; a failed open leaves INVALID_HANDLE_VALUE.
  ~InfoHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // Copying is deleted so that the handle is closed exactly once.
  InfoHandle(const InfoHandle&) = delete;
  InfoHandle& operator=(const InfoHandle&) = delete;
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Fills info from one GetFileInformationByHandle call; on failure the system code is stored and
// info is left unfilled.
bool FillFileInfo(HANDLE handle, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION native{};
  if (!GetFileInformationByHandle(handle, &native)) return FailSystem();
  info.Attributes = native.dwFileAttributes;
  info.CreationTime = FromFiletime(native.ftCreationTime);
  info.LastAccessTime = FromFiletime(native.ftLastAccessTime);
  info.LastWriteTime = FromFiletime(native.ftLastWriteTime);
  // A folder is given size 0 whatever the system reports for it.
  info.Size = (native.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? 0
                  : (static_cast<uint64_t>(native.nFileSizeHigh) << 32) | native.nFileSizeLow;
  info.VolumeSerialNumber = native.dwVolumeSerialNumber;
  // Together with VolumeSerialNumber, this index identifies the file itself, whatever path reached
  // it; SameFile compares the two.
  info.FileIndex = (static_cast<uint64_t>(native.nFileIndexHigh) << 32) | native.nFileIndexLow;
  return true;
}

// Both paths are opened with links followed. If either open or query fails, the result is false,
// so two unreadable paths count as different files.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  InfoHandle first(a, FILE_READ_ATTRIBUTES);
  InfoHandle second(b, FILE_READ_ATTRIBUTES);
  FileInfo one, two;
  return first.IsOpen() && second.IsOpen() && FillFileInfo(first.Get(), one) && FillFileInfo(second.Get(), two) &&
         one.VolumeSerialNumber == two.VolumeSerialNumber && one.FileIndex == two.FileIndex;
}

// A free name beside target for the copy in progress.
std::wstring TemporaryBeside(const std::wstring& target) {
  // One generator per thread, seeded once on first use, so threads never share its state.
  static thread_local std::mt19937 random{std::random_device{}()};
  // Splits at the last separator of either kind; the folder part keeps its separator so it can be
  // joined directly.
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  wchar_t suffix[16];
  // Twenty-four random bits as six hex digits; "D:\out\a.txt" becomes "D:\out\.a.txt.vorn-" plus
  // those digits. The 16-character buffer holds the 12 characters and the terminator.
  swprintf(suffix, 16, L".vorn-%06x", static_cast<unsigned>(random() & 0xFFFFFF));
  return folder + L"." + name + suffix;
}

// State shared with CopyProgressRoutine through its data pointer. Reported is the byte count
// already given to the callback. Error holds a callback's exception so it can be rethrown once
// CopyFileExW has returned, since it cannot pass through the system's callback.
struct CopyProgress {
  const CopyBlockCallback* OnBlock;
  int64_t Reported = 0;
  std::exception_ptr Error;
};

// Reports only growth since the last call. If the callback throws, the exception is kept and
// PROGRESS_CANCEL makes CopyFileExW fail.
DWORD CALLBACK CopyProgressRoutine(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                                   DWORD, HANDLE, HANDLE, LPVOID data) {
  auto* progress = static_cast<CopyProgress*>(data);
  const int64_t now = transferred.QuadPart;
  if (now > progress->Reported && progress->OnBlock && *progress->OnBlock) {
    try {
      (*progress->OnBlock)(now - progress->Reported);
    } catch (...) {
      progress->Error = std::current_exception();
      return PROGRESS_CANCEL;
    }
  }
  // Updated even when there is no callback, so the catch-up after the copy reports only what was
  // never reported.
  progress->Reported = now;
  return PROGRESS_CONTINUE;
}

// The Win32 calls that change names, each with the retry of a busy file.
bool DeleteHost(const std::wstring& host) {
  return win32::Retrying(win32::TFaultCall::Delete, [&] { return DeleteFileW(host.c_str()) != 0; });
}

bool RemoveHostFolder(const std::wstring& host) {
  return win32::Retrying(win32::TFaultCall::Delete, [&] { return RemoveDirectoryW(host.c_str()) != 0; });
}

bool MoveHost(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return win32::Retrying(win32::TFaultCall::Rename,
                         [&] { return MoveFileExW(from.c_str(), to.c_str(), flags) != 0; });
}

// Clears any read-only mark copied from the source so the delete can work; the results of both
// calls are ignored.
void RemoveTemporary(const std::wstring& temporary) {
  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteHost(temporary);
}

// Copies into a new temporary file beside the target (bytes, attributes and
// last-write time, as CopyFileExW copies them), then puts it in place in one
// step: over an existing file when replace is set, else only while the name
// is still free. A target is never left half written.
bool CopyHostFile(const std::wstring& from, const std::wstring& to, bool replace, const CopyBlockCallback& onBlock) {
  // A missing source fails with the system's code, and a folder source with access denied, before
  // any temporary file exists.
  const DWORD sourceAttributes = GetFileAttributesW(from.c_str());
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES) return FailSystem();
  if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(ERROR_ACCESS_DENIED);
  const DWORD targetAttributes = GetFileAttributesW(to.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
    if (!replace) return Fail(ERROR_FILE_EXISTS);
    // Copying a file onto itself, even by another name or link, is refused before its bytes could
    // be lost.
    if (SameFile(from, to)) return Fail(ERROR_SHARING_VIOLATION);
    // Even with replace set, a folder or a read-only file at the target is refused.
    if (targetAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
  }
  // Shared by every attempt, so bytes reported by a failed attempt are not reported again.
  CopyProgress progress{&onBlock, 0, nullptr};
  std::wstring temporary;
  // Each attempt takes a fresh random name. COPY_FILE_FAIL_IF_EXISTS keeps an existing file from
  // being overwritten, and a name clash is retried up to 16 times, so 17 attempts in all.
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryBeside(to);
    BOOL cancel = FALSE;
    if (win32::Retrying(win32::TFaultCall::Copy, [&] {
          // Once the callback has thrown, the copy is not started again even if Retrying calls
          // this once more.
          return !progress.Error && CopyFileExW(from.c_str(), temporary.c_str(), CopyProgressRoutine, &progress,
                                                &cancel, COPY_FILE_FAIL_IF_EXISTS) != 0;
        })) {
      break;
    }
    // Read at once, before RemoveTemporary's calls replace the thread's system code.
    const DWORD error = ::GetLastError();
    if (progress.Error) {
      RemoveTemporary(temporary);
      // The partial temporary file is removed first, then the callback's own exception reaches the
      // caller.
      std::rethrow_exception(progress.Error);
    }
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 16) continue;
    RemoveTemporary(temporary);
    // ERROR_HANDLE_DISK_FULL is reported as ERROR_DISK_FULL.
    return Fail(error == ERROR_HANDLE_DISK_FULL ? ERROR_DISK_FULL : static_cast<int>(error));
  }
  // Not every system calls the progress routine for every block (wine calls
  // it for none): what it did not report is reported now.
  WIN32_FILE_ATTRIBUTE_DATA copied{};
  // The copied size comes from the temporary file itself; if its attributes cannot be read, no
  // catch-up report is made.
  if (onBlock && GetFileAttributesExW(temporary.c_str(), GetFileExInfoStandard, &copied)) {
    const int64_t size = static_cast<int64_t>((static_cast<uint64_t>(copied.nFileSizeHigh) << 32) | copied.nFileSizeLow);
    if (size > progress.Reported) {
      try {
        onBlock(size - progress.Reported);
      } catch (...) {
        RemoveTemporary(temporary);
        throw;
      }
    }
  }
  // MOVEFILE_WRITE_THROUGH returns only once the move is on disk. Without replace, the move fails
  // if a file took the name after the check above.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveHost(temporary, to, flags)) {
    const DWORD error = ::GetLastError();
    RemoveTemporary(temporary);
    // ERROR_ALREADY_EXISTS becomes ERROR_FILE_EXISTS, the same code the check before the copy
    // gives.
    return Fail(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : static_cast<int>(error));
  }
  return true;
}

}  // namespace

int GetLastError() { return lastError; }
void SetLastError(int code) { lastError = code; }

// When HostW gives no path, INVALID_FILE_ATTRIBUTES is returned without a code being set here.
uint32_t GetFileAttributes(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  const DWORD attributes = GetFileAttributesW(host->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) FailSystem();
  return attributes;
}

// Only the kSettable bits are passed on. When none are asked for, FILE_ATTRIBUTE_NORMAL is passed,
// which clears them all; a value of FILE_ATTRIBUTE_DIRECTORY alone clears them too.
bool SetFileAttributes(const std::string& path, uint32_t attributes) {
  const auto host = HostW(path);
  if (!host) return false;
  const DWORD settable = attributes & kSettable;
  if (!SetFileAttributesW(host->c_str(), settable ? settable : FILE_ATTRIBUTE_NORMAL)) return FailSystem();
  return true;
}

bool SetFileAttributesByHandle(FileHandle handle, uint32_t attributes) {
  if (!handle.IsValid()) return Fail(ERROR_INVALID_PARAMETER);
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  if (!GetFileInformationByHandleEx(Native(handle), FileBasicInfo, &basic, sizeof basic)) return FailSystem();
  basic.CreationTime.QuadPart = 0;
  basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  // Bits outside kSettable, such as folder or reparse marks, are kept. FILE_ATTRIBUTE_NORMAL is
  // dropped because it may not be combined with other bits.
  const DWORD kept = basic.FileAttributes & ~kSettable & ~FILE_ATTRIBUTE_NORMAL;
  basic.FileAttributes = kept | (attributes & kSettable);
  // If no bit is left, FILE_ATTRIBUTE_NORMAL is required, since a zero value would leave the
  // attributes unchanged.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(Native(handle), FileBasicInfo, &basic, sizeof basic)) return FailSystem();
  return true;
}

// A missing path and an unreadable path both give false.
bool DirectoryExists(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  const DWORD attributes = GetFileAttributesW(host->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  const DWORD attributes = GetFileAttributesW(host->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes one level only; the parent folder must already exist.
bool CreateDir(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  if (!CreateDirectoryW(host->c_str(), nullptr)) return FailSystem();
  return true;
}

bool DeleteFile(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  const DWORD attributes = GetFileAttributesW(host->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailSystem();
  // A link to a folder is itself a folder entry; it goes as a link does on
  // the other host. A real folder is refused, as DeleteFileW refuses it.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!RemoveHostFolder(*host)) return FailSystem();
    return true;
  }
  if (!DeleteHost(*host)) return FailSystem();
  return true;
}

bool RemoveDir(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  if (!RemoveHostFolder(*host)) return FailSystem();
  return true;
}

// A rename here is made with write-through, durable when it returns, and a
// folder cannot be flushed without the right to write it.
bool FlushFolder(const std::string& folder) {
  if (DirectoryExists(folder)) return true;
  return Fail(ERROR_PATH_NOT_FOUND);
}

// True for any reparse point. A failed query also returns false, but with the code set, so check
// GetLastError to tell the two cases apart.
bool IsLink(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  const DWORD attributes = GetFileAttributesW(host->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailSystem();
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A path that is not a reparse point fails with ERROR_INVALID_PARAMETER. A folder link is removed
// as a folder, and the folder it leads to is left alone.
bool RemoveLink(const std::string& path) {
  const auto host = HostW(path);
  if (!host) return false;
  const DWORD attributes = GetFileAttributesW(host->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailSystem();
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Fail(ERROR_INVALID_PARAMETER);
  const bool done = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveHostFolder(*host) : DeleteHost(*host);
  return done ? true : FailSystem();
}

// A target that is the same file as the source, as in a change of letter case, skips the existence
// checks and is simply renamed.
bool MoveFile(const std::string& from, const std::string& to, bool replace) {
  const auto source = HostW(from);
  if (!source) return false;
  const auto target = HostW(to);
  if (!target) return false;
  const DWORD sourceAttributes = GetFileAttributesW(source->c_str());
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES) return FailSystem();
  const DWORD targetAttributes = GetFileAttributesW(target->c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES && !SameFile(*source, *target)) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    // With replace, a folder is never moved over an existing entry, and a file is never moved over
    // a folder or a read-only file.
    if ((targetAttributes | sourceAttributes) & FILE_ATTRIBUTE_DIRECTORY) return Fail(ERROR_ACCESS_DENIED);
    if (targetAttributes & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
  }
  // A file may go to another volume (copied, then the original removed); a
  // folder may not, and MoveFileExW says so with ERROR_NOT_SAME_DEVICE.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (!(sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)) flags |= MOVEFILE_COPY_ALLOWED;
  if (replace) flags |= MOVEFILE_REPLACE_EXISTING;
  if (!MoveHost(*source, *target, flags)) return FailSystem();
  return true;
}

// Both paths are converted before anything is touched; a failed conversion returns false without a
// code set here.
bool CopyFile(const std::string& from, const std::string& to, bool replace, const CopyBlockCallback& onBlock) {
  const auto source = HostW(from);
  if (!source) return false;
  const auto target = HostW(to);
  if (!target) return false;
  return CopyHostFile(*source, *target, replace, onBlock);
}

// Links are followed, so the information is that of the target.
bool GetFileInfo(const std::string& path, FileInfo& info) {
  const auto host = HostW(path);
  if (!host) return false;
  InfoHandle handle(*host, FILE_READ_ATTRIBUTES);
  if (!handle.IsOpen()) return FailSystem();
  return FillFileInfo(handle.Get(), info);
}

bool GetFileInfoByHandle(FileHandle handle, FileInfo& info) {
  if (!handle.IsValid()) return Fail(ERROR_INVALID_PARAMETER);
  return FillFileInfo(Native(handle), info);
}

// Null creation and access times leave those two times unchanged.
bool SetFileLastWriteTime(const std::string& path, FileTime time) {
  const auto host = HostW(path);
  if (!host) return false;
  InfoHandle handle(*host, FILE_WRITE_ATTRIBUTES);
  if (!handle.IsOpen()) return FailSystem();
  const FILETIME native = ToFiletime(time);
  if (!SetFileTime(handle.Get(), nullptr, nullptr, &native)) return FailSystem();
  return true;
}

bool SetFileLastWriteTimeByHandle(FileHandle handle, FileTime time) {
  if (!handle.IsValid()) return Fail(ERROR_INVALID_PARAMETER);
  const FILETIME native = ToFiletime(time);
  if (!SetFileTime(Native(handle), nullptr, nullptr, &native)) return FailSystem();
  return true;
}

// The folder always gets a trailing backslash so "*" can be appended. A failed search returns an
// empty list with the code set.
std::vector<DirEntry> ListDirectory(const std::string& folder) {
  std::vector<DirEntry> entries;
  const auto host = HostW(IncludeTrailingBackslash(folder));
  if (!host) return entries;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((*host + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    FailSystem();
    return entries;
  }
  do {
    const std::wstring_view name(found.cFileName);
    // The "." and ".." entries are never listed.
    if (name == L"." || name == L"..") continue;
    entries.push_back({Narrow(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

// The same unit and epoch as FromFiletime, so it compares directly with FileInfo times.
FileTime FileTimeNow() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return FromFiletime(now);
}

}  // namespace vorn
