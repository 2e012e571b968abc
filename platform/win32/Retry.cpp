#include "platform/win32/Retry.h"

#include <windows.h>

namespace vorn::win32 {

namespace {

constexpr uint32_t kStatusDeletePending = 0xC0000056;

// The status behind the thread's last error: a pending delete reaches the
// Win32 caller only as ERROR_ACCESS_DENIED, the status tells it apart from a
// real refusal (a read-only file, missing rights), which no wait mends.
uint32_t LastStatus() {
  using Getter = ULONG(WINAPI*)();
  static const Getter getter = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Getter>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetLastNtStatus")))
                 : nullptr;
  }();
  return getter ? static_cast<uint32_t>(getter()) : 0;
}

}  // namespace

bool IsTransient(TFaultCall call, uint32_t error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING: return true;
    case ERROR_ACCESS_DENIED: return call == TFaultCall::Rename || LastStatus() == kStatusDeletePending;
    default: return false;
  }
}

bool Retrying(TFaultCall call, const std::function<bool()>& attempt) {
  for (size_t tries = 0;; ++tries) {
    const bool done = !FaultNow(call) && attempt();
    if (done) return true;
    const DWORD error = ::GetLastError();
    if (tries == std::size(RetryPausesMs) || !IsTransient(call, error)) {
      ::SetLastError(error);
      return false;
    }
    Sleep(static_cast<DWORD>(RetryPausesMs[tries]));
  }
}

}  // namespace vorn::win32
