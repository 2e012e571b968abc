// Replacing a whole file so that it is never found half written: the new
// content goes to a name of its own beside the file, reaches the disk, and
// only then takes the file's name. The same on every host; the host parts
// give the flushes and the rename.
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {
namespace {

// A name beside the file that no one else writes: made exclusively, a new
// random part at each try.
WinFile CreateBeside(const std::string& path, std::string& beside) {
  for (int attempt = 0;; ++attempt) {
    uint32_t random = 0;
    SystemRandom(&random, sizeof random);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~%08X", static_cast<unsigned>(random));
    beside = path + suffix + ".tmp";
    WinFile file;
    if (file.TryOpen(beside, FileOpen::CreateNew)) return file;
    const int code = GetLastError();
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 15) {
      throw FileError(code, "Cannot write " + path + ": " + SysErrorMessage(code));
    }
  }
}

}  // namespace

void ReplaceFileContent(const std::string& path, std::string_view content) {
  std::string beside;
  WinFile file = CreateBeside(path, beside);
  try {
    file.Write(content.data(), content.size());
    file.Flush();
    file.Close();
  } catch (const FileError& error) {
    file.Close();
    DeleteFile(beside);
    throw FileError(error.Code(), "Cannot write " + path + ": " + SysErrorMessage(error.Code()));
  }
  if (!MoveFile(beside, path, true)) {
    const int code = GetLastError();
    DeleteFile(beside);
    throw FileError(code, "Cannot replace " + path + ": " + SysErrorMessage(code));
  }
  // The new name reaches the disk with the folder; a host that cannot say
  // so has made the rename durable itself.
  FlushFolder(ExtractFilePath(FullWinPath(path)));
}

}  // namespace vorn
