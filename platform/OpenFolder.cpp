// The host-neutral part of OpenFolder; opening, closing and the paths are
// the host's (posix/ and win32/ PrivateFolder.cpp).
#include "platform/OpenFolder.h"

#include <utility>

namespace vorn {

OpenFolder::~OpenFolder() { Close(); }

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(std::exchange(other.handle_, FileHandle())) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, FileHandle());
  }
  return *this;
}

}  // namespace vorn
