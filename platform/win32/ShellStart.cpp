// The program start through the shell: ShellExecuteExW with "open", which
// asks for elevation when the program wants it and keeps the process for
// waiting. The shell shows no error of its own (SEE_MASK_FLAG_NO_UI): the
// caller reports the code.
#include "platform/ShellStart.h"

#include "platform/win32/FaultInjection.h"
#include "platform/win32/Wide.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace vorn {

namespace {

HANDLE Native(ProcessHandle process) { return reinterpret_cast<HANDLE>(process.Value()); }

// The shell may hand the start to extensions that need COM on this thread.
class ComForShell {
 public:
  ComForShell() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComForShell() {
    if (initialised_) CoUninitialize();
  }
  ComForShell(const ComForShell&) = delete;
  ComForShell& operator=(const ComForShell&) = delete;

 private:
  bool initialised_;
};

}  // namespace

void StartedProgram::Close() {
  if (process_.IsValid()) CloseHandle(Native(process_));
  process_ = ProcessHandle();
}

bool StartedProgram::WaitForEnd(int timeoutMs) const {
  if (!process_.IsValid()) return true;
  return WaitForSingleObject(Native(process_), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) ==
         WAIT_OBJECT_0;
}

StartedProgram ShellStart(const std::string& file, const std::string& parameters, const std::string& directory) {
  const auto host = file.empty() ? std::nullopt : HostW(file);
  if (!host) return StartedProgram(ProcessHandle(), ERROR_FILE_NOT_FOUND);
  // The shell's answer for a missing file differs between versions (and
  // wine); the file system's is plain.
  if (GetFileAttributesW(host->c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return StartedProgram(ProcessHandle(), error == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  }
  const std::optional<std::wstring> folder = directory.empty() ? std::nullopt : HostW(directory);
  const std::wstring wideParameters = Widen(parameters);
  ComForShell com;
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  start.hwnd = GetDesktopWindow();
  start.lpVerb = L"open";
  start.lpFile = host->c_str();
  start.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
  start.lpDirectory = folder ? folder->c_str() : nullptr;
  start.nShow = SW_SHOWNORMAL;
  if (win32::FaultNow(win32::TFaultCall::Start) || !ShellExecuteExW(&start)) {
    const DWORD error = ::GetLastError();
    return StartedProgram(ProcessHandle(), error ? static_cast<int>(error) : ERROR_ACCESS_DENIED);
  }
  return StartedProgram(start.hProcess ? ProcessHandle(reinterpret_cast<intptr_t>(start.hProcess)) : ProcessHandle(), 0);
}

std::string StartErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  for (wchar_t& c : wide) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  return wide.empty() ? "Code: " + std::to_string(code) : Narrow(wide);
}

}  // namespace vorn
