/*
 * Starts a helper process that is handed the file and a signal path, and waits until it has the
 * file. The constructor launches vorn-hold-file, then polls every 10 ms for the signal path plus
 * ".ready". Release writes the signal file, waits up to 20 seconds for the helper, closes both
 * handles and removes the two signal files. The running flag makes Release act once, so the
 * destructor does nothing after an explicit Release.
 */
#ifdef _WIN32
#include "tests/support/HeldFile.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <windows.h>

namespace vorn::test {

namespace fs = std::filesystem;

struct HeldFile::State {
  fs::path signal;
  PROCESS_INFORMATION process{};
  bool running = false;
};

HeldFile::HeldFile(const fs::path& file) : state_(std::make_unique<State>()) {
  static int made = 0;
  // The process id plus a per-process counter keep signal files distinct across HeldFiles and test
  // processes.
  state_->signal = file.parent_path() / (".held-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
  const fs::path program = fs::path(VORN_TEST_BUILD_DIR) / "tests" / "vorn-hold-file.exe";
  std::wstring command = L"\"" + program.wstring() + L"\" \"" + file.wstring() + L"\" \"" + state_->signal.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into the command line buffer, so it gets a mutable wstring.
  if (!CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &state_->process)) {
    throw std::runtime_error("cannot start " + program.string());
  }
  state_->running = true;
  fs::path ready = state_->signal;
  ready += ".ready";
  for (int waited = 0; !fs::exists(ready); waited += 10) {
    // Release runs before throwing because the destructor never runs for a failed constructor; it
    // closes the handles and removes the signal files.
    if (waited > 10000 || WaitForSingleObject(state_->process.hProcess, 0) == WAIT_OBJECT_0) {
      Release();
      throw std::runtime_error("the helper did not hold " + file.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HeldFile::~HeldFile() { Release(); }

void HeldFile::Release() {
  if (!state_->running) return;
  std::ofstream(state_->signal) << "go";
  WaitForSingleObject(state_->process.hProcess, 20000);
  CloseHandle(state_->process.hThread);
  CloseHandle(state_->process.hProcess);
  state_->running = false;
  std::error_code ignored;
  fs::remove(state_->signal, ignored);
  fs::path ready = state_->signal;
  ready += ".ready";
  fs::remove(ready, ignored);
}

}  // namespace vorn::test
#endif
