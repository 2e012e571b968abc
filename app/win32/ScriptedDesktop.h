// What the scripted run (app/ScriptedRun.h) needs of Win32: the enabled
// dialog window of the thread (a message box or a dialog of the program) and
// the ways to answer it, a click on a button, the main window's picture, and
// thread timers, which every modal loop keeps running.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/ScriptedRun.h"
#include "app/win32/Handles.h"

namespace vorn::win32 {

class Win32Setup_ZAV;

class Win32ScriptedDesktop : public IScriptedDesktop {
 public:
  explicit Win32ScriptedDesktop(Win32Setup_ZAV& window);
  ~Win32ScriptedDesktop() override;
  Win32ScriptedDesktop(const Win32ScriptedDesktop&) = delete;
  Win32ScriptedDesktop& operator=(const Win32ScriptedDesktop&) = delete;

  TScriptedModal ActiveModal() override;
  void TypeAndConfirm(const std::string& password) override;
  void Cancel() override;
  void PressOk() override;
  void PressEnter() override;
  void CloseByFrame() override;
  bool MainWindowShown() const override;
  void Click(TStepButton button) override;
  bool SavePicture(const std::string& file) override;
  void Every(int intervalMs, std::function<void()> tick) override;
  void Soon(std::function<void()> action) override;

 private:
  friend struct ScriptedDesktopAccess;

  Win32Setup_ZAV& window_;
  WindowHandle modal_ = nullptr;  // the modal window found last
  std::vector<uintptr_t> timers_;
};

}  // namespace vorn::win32
