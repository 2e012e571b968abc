// The Windows error codes' texts as Windows words them. The same on every host.
#include <string>

#include "platform/FileSystem.h"

namespace vorn {

// Maps a Windows error code to its fixed English line. A code with no case of its own falls to the
// default, so every input gets some text. Each code that WinErrorFromErrno returns has a case
// here.
std::string SysErrorMessage(int code) {
  switch (code) {
    // 0 is also what GetLastError gives on a thread before any failure.
    case 0: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command.";
    case ERROR_BAD_FORMAT: return "An attempt was made to load a program with an incorrect format.";
    case ERROR_NOT_SAME_DEVICE: return "The system cannot move the file to a different disk drive.";
    case ERROR_WRITE_FAULT: return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return "The system cannot read from the specified device.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_NEGATIVE_SEEK:
      return "An attempt was made to move the file pointer before the beginning of the file.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    // This is kept apart from ERROR_FILE_EXISTS above. EEXIST maps here, and CopyHostFile turns it
    // into ERROR_FILE_EXISTS when a copy finds its name taken.
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
    case ERROR_DIRECTORY: return "The directory name is invalid.";
    case ERROR_CANT_ACCESS_FILE: return "The file cannot be accessed by the system.";
    // The number is printed in decimal with its sign, so a code with no case, such as -1, reads
    // "System Error.  Code: -1."
    default: return "System Error.  Code: " + std::to_string(code) + ".";
  }
}

}  // namespace vorn
