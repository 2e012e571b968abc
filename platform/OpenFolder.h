// A private folder opened once and kept open: every later use goes through
// the open folder, never a new look-up of its name, so that a folder higher
// up swapped for a link after the check changes nothing. The layers above
// speak paths, so the folder offers one that reaches it through the open
// handle: on a POSIX host the descriptor's own entry (every look-up below it
// starts at the open folder, as openat does); on Windows the folder's final
// path, read from the handle and checked to lead to the same folder, which
// the handle keeps from being renamed or removed while it is open.
#pragma once

#include <string>

#include "platform/Handle.h"
#include "platform/PrivateFolder.h"

namespace vorn {

class OpenFolder {
 public:
  OpenFolder() = default;
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool IsOpen() const { return handle_.IsValid(); }
  // A Windows path (no trailing "\") that reaches this very folder; empty
  // when it is not open or no longer reachable as itself.
  std::string Path() const;
  // The folder's present name, read from the handle and taken only when it
  // still leads to this very folder: for a program started from it, which
  // outlives the handle. Empty as Path(). On Windows the same as Path().
  std::string FinalPath() const;
  void Close();

 private:
  friend PrivateFolderState OpenPrivateFolder(const std::string& path, OpenFolder& folder);

// An existing folder, filled by others, opened as itself: never what a link
// (a symbolic link, a junction) at its name leads to; its rights are left
// as they are. False, folder closed, when the name is missing, a link or no
// folder.
bool OpenExistingFolder(const std::string& path, OpenFolder& folder);
  friend bool OpenExistingFolder(const std::string& path, OpenFolder& folder);
  explicit OpenFolder(FileHandle handle) : handle_(handle) {}
  FileHandle handle_;
};

// MakePrivateFolder's rules, checked on the folder it then keeps open: the
// folder in folder is the one that was checked. folder stays closed unless
// the answer is Private.
PrivateFolderState OpenPrivateFolder(const std::string& path, OpenFolder& folder);

// An existing folder, filled by others, opened as itself: never what a link
// (a symbolic link, a junction) at its name leads to; its rights are left
// as they are. False, folder closed, when the name is missing, a link or no
// folder.
bool OpenExistingFolder(const std::string& path, OpenFolder& folder);

}  // namespace vorn
