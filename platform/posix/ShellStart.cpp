// The POSIX start keeps the program as this process's child (StartProgram):
// waiting for its end is waiting for the child.
#include "platform/ShellStart.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/FileSystem.h"
#include "platform/posix/StartProgram.h"

namespace vorn {

namespace {

// True once the child has ended (and been reaped), or is no child of ours.
bool Ended(ProcessHandle process) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(static_cast<pid_t>(process.Value()), &status, WNOHANG);
    if (done > 0) return true;
    if (done == 0) return false;
    if (errno != EINTR) return true;
  }
}

}  // namespace

// The program runs on; one that has ended already is reaped now.
void StartedProgram::Close() {
  if (process_.IsValid()) Ended(process_);
  process_ = ProcessHandle();
}

bool StartedProgram::WaitForEnd(int timeoutMs) const {
  if (!process_.IsValid()) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Ended(process_)) {
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= until) return false;
    usleep(10000);
  }
  return true;
}

StartedProgram ShellStart(const std::string& file, const std::string& parameters, const std::string& directory) {
  pid_t child = -1;
  const int result = StartProgram(file, parameters, directory, &child);
  if (result > 32) return StartedProgram(ProcessHandle(child), 0);
  return StartedProgram(ProcessHandle(), result == 0 ? ERROR_NOT_ENOUGH_MEMORY : result);
}

std::string StartErrorText(int code) { return SysErrorMessage(code); }

}  // namespace vorn
