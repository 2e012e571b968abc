// The scripted run's primitives on Win32.
#include "app/win32/ScriptedDesktop.h"

#include <map>

#include "app/win32/Boxes.h"
#include "app/win32/Desktop.h"
#include "app/win32/Dialogs.h"
#include "app/win32/MainWindow.h"
#include "app/win32/Png.h"

#include <windows.h>

namespace vorn::win32 {

namespace {

// What a timer runs when it fires, and whether it is removed after its first run.
struct Timer {
  std::function<void()> Action;
  bool Once = false;
};

// The timers by their numbers (thread timers carry no pointer).
std::map<UINT_PTR, Timer>& Timers() {
  // Keyed by the id that SetTimer returns; shared by every Win32ScriptedDesktop.
  static std::map<UINT_PTR, Timer> timers;
  return timers;
}

void PressButton(HWND dialog, int id) {
  // Posted, so the caller continues before the dialog handles the click; lParam is the button's
  // window, as in a real click.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

struct ScriptedDesktopAccess {
  // Ids that are no longer registered are ignored.
  static void CALLBACK Fired(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = Timers().find(id);
    if (found == Timers().end()) return;
    if (!found->second.Once) {
      found->second.Action();
      return;
    }
    // A one-time timer is killed and unregistered before its action runs. The action is moved out
    // first, so erasing the entry does not destroy the function while it is running.
    KillTimer(nullptr, id);
    const std::function<void()> action = std::move(found->second.Action);
    Timers().erase(found);
    action();
  }
};

Win32ScriptedDesktop::Win32ScriptedDesktop(Win32Setup_ZAV& window) : window_(window) {}

Win32ScriptedDesktop::~Win32ScriptedDesktop() {
  for (const UINT_PTR timer : timers_) {
    // Only timers still registered are killed; one-time timers that already fired were erased when
    // they ran.
    if (Timers().erase(timer) != 0) KillTimer(nullptr, timer);
  }
}

TScriptedModal Win32ScriptedDesktop::ActiveModal() {
  // Remembered so that the answering methods act on the same window.
  modal_ = ActiveModalWindow();
  if (!modal_) return {};
  TScriptedModal found;
  found.Id = reinterpret_cast<uintptr_t>(modal_);
  found.Caption = WindowText(modal_);
  if (IsAccessDialog(modal_)) {
    found.Kind = TScriptedModalKind::AccessDialog;
  } else if (IsMessageBox(modal_)) {
    found.Kind = TScriptedModalKind::Box;
    found.Texts.push_back(BoxText(modal_));
  } else {
    // Neither the access dialog nor a message box: Kind keeps its default value and the texts come
    // from the dialog's controls.
    found.Texts = DialogTexts(modal_);
  }
  return found;
}

void Win32ScriptedDesktop::TypeAndConfirm(const std::string& password) {
  TypeIntoDialog(modal_, password);
  PressButton(modal_, IDOK);
}

void Win32ScriptedDesktop::Cancel() { PressButton(modal_, IDCANCEL); }

void Win32ScriptedDesktop::PressOk() { AnswerBoxWithOk(modal_); }

void Win32ScriptedDesktop::PressEnter() { win32::PressEnter(modal_); }

void Win32ScriptedDesktop::CloseByFrame() { PostMessageW(modal_, WM_CLOSE, 0, 0); }

bool Win32ScriptedDesktop::MainWindowShown() const { return IsWindowVisible(window_.Window()) != FALSE; }

void Win32ScriptedDesktop::Click(TStepButton button) { window_.Click(button); }

bool Win32ScriptedDesktop::SavePicture(const std::string& file) { return SaveWindowPng(window_.Window(), file); }

void Win32ScriptedDesktop::Every(int intervalMs, std::function<void()> tick) {
  // With no window, SetTimer picks a new id each time; the id is kept so the destructor can kill
  // the timer.
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(intervalMs), &ScriptedDesktopAccess::Fired);
  Timers()[timer] = {std::move(tick), false};
  timers_.push_back(timer);
}

void Win32ScriptedDesktop::Soon(std::function<void()> action) {
  // A 1 ms timer, so the action runs once the message loop next serves timers rather than during
  // this call.
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, &ScriptedDesktopAccess::Fired);
  Timers()[timer] = {std::move(action), true};
  timers_.push_back(timer);
}

}  // namespace vorn::win32
