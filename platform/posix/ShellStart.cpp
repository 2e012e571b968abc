// The POSIX start detaches the program (Shell.cpp): nothing to wait for.
#include "platform/ShellStart.h"

#include <utility>

#include "platform/FileSystem.h"
#include "platform/Shell.h"

namespace vorn {

StartedProgram::~StartedProgram() = default;
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : process_(std::exchange(other.process_, ProcessHandle())), error_(std::exchange(other.error_, -1)) {}
StartedProgram& StartedProgram::operator=(StartedProgram&& other) noexcept {
  process_ = std::exchange(other.process_, ProcessHandle());
  error_ = std::exchange(other.error_, -1);
  return *this;
}
void StartedProgram::Close() {}
bool StartedProgram::WaitForEnd(int) const { return true; }

StartedProgram ShellStart(const std::string& file, const std::string& parameters, const std::string& directory) {
  const int result = ShellExecute(file, parameters, directory);
  return StartedProgram(ProcessHandle(), result > 32 ? 0 : (result == 0 ? ERROR_NOT_ENOUGH_MEMORY : result));
}

std::string StartErrorText(int code) { return SysErrorMessage(code); }

}  // namespace vorn
