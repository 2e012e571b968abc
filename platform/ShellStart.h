// Starting a program through the shell, as a double click starts it: on
// Windows the shell asks for elevation when the program wants it (an
// installer), and a start refused by the user, by policy or by the
// antivirus comes back as the system's code, for the caller to tell why.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace vorn {

using ProcessHandle = HostHandle<struct ProcessHandleKind>;

// A program started (or not): the process, kept for waiting on its end.
// Destroying it closes the handle; the program runs on.
class StartedProgram {
 public:
  StartedProgram() = default;
  StartedProgram(ProcessHandle process, int error) : process_(process), error_(error) {}
  ~StartedProgram();
  StartedProgram(StartedProgram&& other) noexcept;
  StartedProgram& operator=(StartedProgram&& other) noexcept;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return error_ == 0; }
  // The Windows code why it did not start: 2 or 3 the file or its folder
  // missing, 1223 elevation refused, 740 elevation needed, 1260 blocked by
  // policy, 577 or 4551 blocked by application control, 225 blocked by the
  // antivirus, others as the system says. 0 when it started.
  int Error() const { return error_; }
  // Waits up to timeoutMs for the program's end; true when it has ended.
  // Where the host keeps no process of it (the POSIX start detaches the
  // program, a document handed to a running program), true at once.
  bool WaitForEnd(int timeoutMs) const;

 private:
  void Close();
  ProcessHandle process_;
  int error_ = -1;  // nothing asked yet
};

// Starts file with the verb "open", in directory (its working folder), and
// returns at once. On Windows ShellExecuteExW; on a POSIX host the
// platform's ShellExecute (Shell.h).
StartedProgram ShellStart(const std::string& file, const std::string& parameters, const std::string& directory);

// The system's own text for a code of Error() (FormatMessageW on Windows,
// in the language of the system), without line breaks.
std::string StartErrorText(int code);

}  // namespace vorn
