// A started program's ownership, the same on every host (closing it and
// waiting for it are the host's: ShellStart.cpp).
#include <utility>

#include "platform/ShellStart.h"

namespace vorn {

StartedProgram::~StartedProgram() { Close(); }

StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : process_(std::exchange(other.process_, ProcessHandle())), error_(std::exchange(other.error_, -1)) {}

StartedProgram& StartedProgram::operator=(StartedProgram&& other) noexcept {
  if (this != &other) {
    Close();
    process_ = std::exchange(other.process_, ProcessHandle());
    error_ = std::exchange(other.error_, -1);
  }
  return *this;
}

}  // namespace vorn
