// One open Win32 handle (a file, a folder, a search), closed with the
// object. The Win32 types stay out: a HANDLE is a pointer.
#pragma once

#include <cstdint>
#include <utility>

namespace vorn::win32 {

class UniqueHandle {
 public:
  enum class Kind { Object, Search };  // CloseHandle or FindClose
  UniqueHandle() = default;
  explicit UniqueHandle(void* handle, Kind kind = Kind::Object) : handle_(handle), kind_(kind) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, Invalid())), kind_(other.kind_) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, Invalid());
      kind_ = other.kind_;
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool IsOpen() const { return handle_ != Invalid() && handle_ != nullptr; }
  void* Get() const { return handle_; }
  void Close();

 private:
  // INVALID_HANDLE_VALUE.
  static void* Invalid() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
  void* handle_ = Invalid();
  Kind kind_ = Kind::Object;
};

}  // namespace vorn::win32
