/*
 * Shared Win32 helpers: conversion between UTF-8 and wide text, dots-per-inch lookup and scaling
 * of layout values from the 96-dpi design, fonts, fitting a window to a client size centred on its
 * monitor, and the message pumps. Functions that only newer user32 exports are looked up at run
 * time, with a fallback when they are absent. Windows passed to AddKeyboardNavigation are kept in
 * one static list until RemoveKeyboardNavigation, and get dialog-style keys in both pumps. Both
 * pumps go through Dispatch, which applies those keys.
 */
#include "app/win32/Desktop.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/WideText.h"

#include <windows.h>
#include <commctrl.h>

namespace vorn::win32 {

namespace {

// Windows 10 (1607) and later know a window's own dots per inch; earlier
// ones have one for the whole desktop.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// GetModuleHandleW only finds a module already loaded in the process and does not load one; the
// result is null when the module or the export is absent, and callers then take their fallback
// path.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// A function-local static, built on first use and shared by every caller; nothing stops a window
// being added twice.
std::vector<HWND>& NavigableWindows() {
  static std::vector<HWND> windows;
  return windows;
}

// The keys of a dialog in a window that is not one. True when the message
// was handled here.
bool TranslateDialogKeys(MSG& message) {
  if (NavigableWindows().empty() || !message.hwnd) return false;
  // The message usually targets a child control, so its top-level window is what gets matched
  // against the list.
  const HWND root = GetAncestor(message.hwnd, GA_ROOT);
  const auto& windows = NavigableWindows();
  if (std::find(windows.begin(), windows.end(), root) == windows.end()) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    // Enter presses the focused button, as the space bar does.
    const HWND focus = GetFocus();
    if (focus && IsChild(root, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) &
                                          (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
      // Bit 30 of a WM_KEYDOWN lParam is set when the key was already down, so holding Enter
      // clicks once; the repeats are still swallowed by returning true.
      if ((message.lParam & (1 << 30)) == 0) {  // not an auto-repeat
        // The same notification a button sends, so the window's WM_COMMAND handler cannot tell it
        // from a real click.
        SendMessageW(root, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
      }
      return true;
    }
    // Enter elsewhere skips IsDialogMessageW and is translated and dispatched normally.
    return false;
  }
  // Kept away from IsDialogMessageW, which would turn Escape into an IDCANCEL command to the
  // window.
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) return false;
  // A nonzero result means IsDialogMessageW already handled the message (Tab, arrows, mnemonics),
  // so it must not be dispatched again.
  return IsDialogMessageW(root, &message) != FALSE;
}

void Dispatch(MSG& message) {
  if (TranslateDialogKeys(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace

void InitialiseDesktop() {
  // The lambda runs once per process; the progress bar and status bar classes must be initialised
  // before those controls are created.
  static const bool done = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    return true;
  }();
  (void)done;
}

std::wstring Wide(std::string_view text) { return Widen(text); }
std::string Utf8(std::wstring_view text) { return Narrow(text); }

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra character for the terminator; the length may overestimate, so the string is cut to
  // what was actually copied.
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return Utf8(text);
}

void SetControlText(HWND window, std::string_view text) { SetWindowTextW(window, Wide(text).c_str()); }

int WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (window && getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  // Reached when GetDpiForWindow is missing, the window is null or the call returns 0; the
  // screen's device context then gives one value for the whole desktop, and 96 is the last resort.
  WindowDc screen(nullptr);
  const int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// MulDiv rounds to the nearest integer: 10 at 144 dpi gives 15, and 7 at 120 dpi gives 8.75,
// rounded to 9.
int Scaled(int length, int dpi) { return MulDiv(length, dpi, USER_DEFAULT_SCREEN_DPI); }

LayoutRect Scaled(const LayoutRect& rect, int dpi) {
  // Edges scaled, not sizes, so that neighbours stay neighbours.
  const int left = Scaled(rect.Left, dpi);
  const int top = Scaled(rect.Top, dpi);
  // The width is the difference of two scaled edges. Scaling the width by itself would round it
  // apart from the left edge and could open or close a one-pixel gap between controls that touch
  // in the design.
  return {left, top, Scaled(rect.Left + rect.Width, dpi) - left, Scaled(rect.Top + rect.Height, dpi) - top};
}

LayoutSize Scaled(const LayoutSize& size, int dpi) { return {Scaled(size.Width, dpi), Scaled(size.Height, dpi)}; }

UniqueFont MakeFont(const LayoutFont& font, bool bold, int dpi) {
  LOGFONTW description{};
  // A negative height asks for the character height rather than the cell; 8 points at 96 dpi is 8
  // × 96 / 72 = 10.67, rounded to 11 pixels.
  description.lfHeight = -MulDiv(font.Points, dpi, 72);
  description.lfWeight = (bold || font.Bold) ? FW_BOLD : FW_NORMAL;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfQuality = CLEARTYPE_QUALITY;
  const std::wstring face = Wide(font.Face);
  // A face name that is too long is cut to fit, and the result is always terminated.
  lstrcpynW(description.lfFaceName, face.c_str(), LF_FACESIZE);
  return UniqueFont(CreateFontIndirectW(&description));
}

void SizeClientAndCentre(HWND window, LayoutSize client) {
  static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // Grows the client rectangle to the full frame (caption and borders) for the window's current
  // styles; the per-dpi version sizes the frame for this window's dpi.
  RECT frame{0, 0, client.Width, client.Height};
  if (adjustForDpi) {
    adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(WindowDpi(window)));
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // The work area leaves out the taskbar. A work area from 0 to 1920 and a width of 800 give a
  // left edge of 560.
  const int left = work.left + (work.right - work.left - width) / 2;
  const int top = work.top + (work.bottom - work.top - height) / 2;
  SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void AddKeyboardNavigation(HWND window) { NavigableWindows().push_back(window); }

// Erases every copy, so a window added twice is removed in one call.
void RemoveKeyboardNavigation(HWND window) {
  auto& windows = NavigableWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

// Drains what is queued without waiting for more.
void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: left for the loop that waits for it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

// Pumps until done() is true. A negative timeoutMs waits without limit. The result is false only
// when the time runs out; on WM_QUIT it is done()'s value at that moment.
bool RunMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      // Time left on the deadline: with timeoutMs 500 and 120 ms gone, the wait is 380.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<DWORD>(left);
    }
    // MWMO_INPUTAVAILABLE also wakes for messages already seen by an earlier peek. The result is
    // ignored because the loop rechecks done() and peeks after any wake, timeouts included.
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    // done() is checked between messages, so a handler that meets the condition stops the pump
    // before later messages are served.
    while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return done();
      }
      Dispatch(message);
    }
  }
  return true;
}

}  // namespace vorn::win32
