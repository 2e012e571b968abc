// A program started to be waited for: what is the same on every host (the
// waiting and the letting go are the host's).
#include <utility>

#include "platform/Shell.h"

namespace vorn {

TStartedProgram::~TStartedProgram() { Release(); }

TStartedProgram::TStartedProgram(TStartedProgram&& other) noexcept
    : process_(std::exchange(other.process_, kNone)), ended_(other.ended_) {}

TStartedProgram& TStartedProgram::operator=(TStartedProgram&& other) noexcept {
  if (this != &other) {
    Release();
    process_ = std::exchange(other.process_, kNone);
    ended_ = other.ended_;
  }
  return *this;
}

void TStartedProgram::Adopt(intptr_t process) {
  Release();
  process_ = process;
  ended_ = false;
}

}  // namespace vorn
