// The folder "Pacchetti" beside the program: where a workstation that
// cannot reach the download server is given, from a USB stick or a share,
// what the server would give a step: the package and the statements
// "keys.sig" and "release.sig". A step whose package stands there takes
// everything from there and connects to nothing; each file is copied into
// the work folder first and checked and used from the copy, as a download.
//
// Neither the folder nor a file in it is reached through a link: the
// folder is opened as itself for the step and kept open, and each file is
// opened as a plain file in that open folder.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/OpenFolder.h"

namespace vorn {

class PackageFolder {
 public:
  static constexpr char FolderName[] = "Pacchetti";

  // programDir: the running program's folder, with its trailing "\".
  explicit PackageFolder(const std::string& programDir);

  // "C:\VornZAV\Pacchetti", as the log and the journal name it.
  const std::string& Path() const { return path_; }
  // Where the file of that name is taken from, as the log names it.
  std::string PathOf(const std::string& name) const { return path_ + "\\" + name; }

  // Something stands at the folder's name (a folder, a link, a file).
  bool Present() const;
  // That something is a link (or another reparse point).
  bool IsLink() const;

  // Opens the folder for one step; false (and closed) when it is missing,
  // a link or no folder.
  bool Open();
  void Close() { folder_.Close(); }
  // The open folder holds an entry of that name, letter case aside (a
  // file, or a link, which Copy refuses).
  bool Holds(const std::string& name) const;

  // How a copy goes: Begin with the file's size, then Work with the bytes
  // copied after every block; Stop is asked before every block.
  struct Events {
    std::function<void(int64_t size)> Begin;
    std::function<void(int64_t count)> Work;
    std::function<bool()> Stop;
  };
  static constexpr size_t BlockSize = 32768;

  // Copies the file of that name from the open folder into target, a new
  // file. Raises FileError when the file cannot be opened as a plain file
  // (a link is ERROR_CANT_ACCESS_FILE), read or written, EPackageCopy when
  // it is longer than limit or the copy was stopped. A target begun is
  // left to the caller, who empties the work folder.
  void Copy(const std::string& name, const std::string& target, int64_t limit, const Events& events) const;

 private:
  std::string Actual(const std::string& name) const;

  std::string path_;
  OpenFolder folder_;
};

class EPackageCopy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorn
