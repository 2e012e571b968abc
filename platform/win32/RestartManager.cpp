// The files another program holds, and who holds them. Two ways, as either
// alone misses cases: a file open without delete sharing refuses an open
// for deleting (the probe), and a running program's image, which may be
// opened but not replaced, is known to the Restart Manager, which also
// names the programs (RmStartSession, RmRegisterResources, RmGetList).
#include "platform/ProcessesHolding.h"

#include <algorithm>

#include "platform/win32/Retry.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Wide.h"

#include <windows.h>
#include <restartmanager.h>

namespace vorn {

namespace {

// One Restart Manager session, ended with the object.
class RestartSession {
 public:
  RestartSession() {
    wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
    open_ = RmStartSession(&session_, 0, key) == ERROR_SUCCESS;
  }
  ~RestartSession() {
    if (open_) RmEndSession(session_);
  }
  RestartSession(const RestartSession&) = delete;
  RestartSession& operator=(const RestartSession&) = delete;

  // The names of the other programs using any of the files.
  std::vector<std::string> Programs(const std::vector<std::wstring>& files) {
    std::vector<std::string> names;
    if (!open_ || files.empty()) return names;
    std::vector<LPCWSTR> list;
    for (const std::wstring& file : files) list.push_back(file.c_str());
    if (RmRegisterResources(session_, static_cast<UINT>(list.size()), list.data(), 0, nullptr, 0, nullptr) !=
        ERROR_SUCCESS) {
      return names;
    }
    std::vector<RM_PROCESS_INFO> processes;
    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    DWORD result = RmGetList(session_, &needed, &count, nullptr, &reasons);
    // The list may grow between the two calls.
    for (int attempt = 0; result == ERROR_MORE_DATA && attempt < 4; ++attempt) {
      processes.resize(needed);
      count = needed;
      result = RmGetList(session_, &needed, &count, processes.data(), &reasons);
    }
    if (result != ERROR_SUCCESS) return names;
    processes.resize(std::min<size_t>(count, processes.size()));
    for (const RM_PROCESS_INFO& process : processes) {
      if (process.Process.dwProcessId == GetCurrentProcessId()) continue;
      const std::string name = Narrow(process.strAppName);
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
  }

 private:
  DWORD session_ = 0;
  bool open_ = false;
};

// An open for deleting, as a replacement needs: refused while another
// program has the file open without delete sharing.
bool CanBeReplaced(const std::wstring& file) {
  win32::UniqueHandle handle;
  const bool opened = win32::Retrying(win32::TFaultCall::OpenForWriting, [&] {
    handle = win32::UniqueHandle(CreateFileW(file.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return handle.IsOpen();
  });
  if (opened) return true;
  const DWORD error = ::GetLastError();
  return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
}

}  // namespace

THeldFiles FilesHeld(const std::vector<std::string>& paths) {
  THeldFiles held;
  std::vector<std::wstring> existing;
  for (const std::string& path : paths) {
    const auto host = HostW(path);
    if (!host || GetFileAttributesW(host->c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    existing.push_back(*host);
    if (!CanBeReplaced(*host)) held.Files.push_back(path);
  }
  RestartSession session;
  held.Programs = session.Programs(existing);
  return held;
}

}  // namespace vorn
