// Files another program keeps from being replaced. On Windows a running
// program's .exe and .dll files, and files opened without delete sharing,
// cannot be replaced until that program closes them; a POSIX host has no
// such lock (a rename replaces a file in use), so nothing is ever held there.
#pragma once

#include <string>
#include <vector>

namespace vorn {

struct THeldFiles {
  // The files that cannot be replaced now (Windows paths, as given).
  std::vector<std::string> Files;
  // The names of the programs holding any of the files, as the system's
  // Restart Manager knows them ("VornZAV.exe", a service's display name),
  // each once; may be empty where the system cannot tell.
  std::vector<std::string> Programs;
  bool Empty() const { return Files.empty() && Programs.empty(); }
};

// Of the files that exist among paths, those held by another program, with
// the programs' names. A file held only for a moment (an antivirus scan) is
// waited for, as every replacement waits for it.
THeldFiles FilesHeld(const std::vector<std::string>& paths);

}  // namespace vorn
