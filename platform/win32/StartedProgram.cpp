// A program started to be waited for, on Windows: the shell starts it and
// hands over its process handle.

#include "platform/Shell.h"
#include "platform/win32/Wide.h"

#include <windows.h>
#include <shellapi.h>

namespace vorn {

int ShellExecuteAndKeep(const std::string& file, TStartedProgram& program) {
  const auto host = file.empty() ? std::nullopt : HostW(file);
  if (!host) return ERROR_FILE_NOT_FOUND;
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  request.hwnd = GetDesktopWindow();
  request.lpVerb = L"open";
  request.lpFile = host->c_str();
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&request)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? static_cast<int>(error) : 5;
  }
  // A document opened in a running program gives no process to wait for.
  if (request.hProcess) program.Adopt(reinterpret_cast<intptr_t>(request.hProcess));
  return 42;
}

void TStartedProgram::Release() {
  if (process_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(process_));
  process_ = kNone;
}

bool TStartedProgram::WaitFor(std::chrono::milliseconds time) {
  if (process_ == kNone || ended_) return true;
  const DWORD result = WaitForSingleObject(reinterpret_cast<HANDLE>(process_), static_cast<DWORD>(time.count()));
  ended_ = result != WAIT_TIMEOUT;
  return ended_;
}

}  // namespace vorn
