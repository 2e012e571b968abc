/*
 * Closes the handle with FindClose for a search, CloseHandle otherwise, then marks it invalid.
 */
#include "platform/win32/UniqueHandle.h"

#include <windows.h>

namespace vorn::win32 {

void UniqueHandle::Close() {
  if (IsOpen()) {
    if (kind_ == Kind::Search) {
      FindClose(handle_);
    } else {
      CloseHandle(handle_);
    }
  }
  handle_ = Invalid();
}

}  // namespace vorn::win32
