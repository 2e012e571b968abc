// Windows paths: the only paths above the platform layer ("C:\VornZAV\",
// backslashes, drive letters). Where they name host files (platform/HostPath.h,
// for the platform layer alone) on a POSIX host:
//   - C: is the host folder named by VORN_DRIVE_C (default $HOME/.vorn/drive_c,
//     created when first needed);
//   - Z: is the host root, so /tmp/x is "Z:\tmp\x";
//   - any other drive does not exist: mapping fails as for a missing path.
// On Windows every drive and network path is the machine's own, except that
// VORN_DRIVE_C, when set, names a folder (a Windows path) that stands for C:.
// Names are found without regard to letter case, as Windows does: an existing
// "zav.zip" answers for "ZAV.ZIP"; a name that does not exist yet keeps the
// case it is given. Doubled separators count as one; "/" is taken as "\".
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vorn {

// True for "X:..." with a drive letter, "\\server\share" or "\..." (rooted).
bool IsAbsoluteWinPath(const std::string& path);

// Makes a Windows path absolute against the current directory (see
// GetCurrentDir) and normalises its separators and "." / ".." parts; as on
// Windows, trailing blanks and dots of the last name are dropped and a
// trailing backslash is kept. "X:name" on a drive other than the current
// one is taken against X:'s root. A path on an unknown drive stays as it is
// (it will not be found). An empty path stays empty.
std::string FullWinPath(const std::string& path);

// The name the host knows a file by, in UTF-8, for a library that opens
// files by name itself (SQLite); nothing for a path on a drive that does not
// exist. Existing names are matched as ToHostPath does.
std::optional<std::string> HostFileName(const std::string& winPath);

// The form in which two names of one file compare equal (see HostPathKey):
// a key for lists of open files, not a path to open. Nothing for a path on
// a drive that does not exist.
std::optional<std::string> FileKey(const std::string& winPath);

// While an object of this class lives, ToHostPath on the same thread keeps
// the folder listings it reads for letter-case lookups and reuses them, so
// that creating thousands of files in one folder needs one listing instead of
// one per file. The platform layer keeps the listings true to what it
// creates, renames and deletes itself; a name another program makes in
// another letter case meanwhile may go unseen until the scope ends (names in
// the exact case given are always seen). Scopes nest; the innermost is used.
class PathLookupCache {
 public:
  PathLookupCache();
  ~PathLookupCache();
  PathLookupCache(const PathLookupCache&) = delete;
  PathLookupCache& operator=(const PathLookupCache&) = delete;

  struct Listings;

 private:
  PathLookupCache* previous_;
  std::unique_ptr<Listings> listings_;
};

// A path a user gives a tool on the command line. On a POSIX host either
// form: a path starting with "/" is a host path, anything else a Windows
// path. On Windows every path given is the machine's own.
std::string WinPathFromUser(const std::string& text);

// The process's current directory as a Windows path, without trailing backslash
// (except for a drive root, "C:\").
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& winPath);

// Splits and joins, with "\" as the separator.
std::string ExtractFilePath(const std::string& winPath);   // up to and including the last "\"
std::string ExtractFileName(const std::string& winPath);   // after the last "\"
std::string IncludeTrailingBackslash(const std::string& winPath);
std::string ExcludeTrailingBackslash(const std::string& winPath);

}  // namespace vorn
