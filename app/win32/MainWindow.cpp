/*
 * Builds the setup's Win32 main window from the shared layout and routes its messages to the core
 * TSetup_ZAV. The constructor registers the class once and creates the window with `this` as its
 * creation parameter. MakeControls makes one child per layout entry, in layout order, and a
 * child's id minus FirstControlId is its index in controls_, which Command and LogColours rely on.
 * MainWindowAccess::Procedure recovers the object from GWLP_USERDATA and passes each message to a
 * private member. ApplyDpi remakes the fonts and icons for the dpi and calls Arrange, which places
 * every control by its anchor.
 */
#include "app/win32/MainWindow.h"

#include <stdexcept>

#include "app/MessageBoxes.h"
#include "app/win32/Boxes.h"
#include "app/win32/Desktop.h"
#include "app/win32/Logo.h"

#include <windows.h>
#include <commctrl.h>

namespace vorn::win32 {

namespace {

constexpr wchar_t WindowClass[] = L"Vorn.SetupZAV";
// The request to end, posted so that it is served when the loop next runs.
constexpr UINT QuitMessage = WM_APP + 1;
// Control identifiers: this plus the control's place in the layout, clear of
// IDOK and IDCANCEL, which the keyboard sends to the window.
constexpr int FirstControlId = 100;

// System colours are read on each call, so a change of theme is picked up; Default, and any case
// not listed, gives the caller's fallback.
COLORREF Colour(LayoutColour colour, COLORREF fallback) {
  switch (colour) {
    case LayoutColour::ButtonFace: return GetSysColor(COLOR_BTNFACE);
    case LayoutColour::InfoBackground: return GetSysColor(COLOR_INFOBK);
    case LayoutColour::Red: return RGB(0xFF, 0, 0);
    case LayoutColour::Default: break;
  }
  return fallback;
}

// Converts edge coordinates into left, top, width and height.
LayoutRect Rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

// A friend of the window class, so the window procedure, which must be a free function, can reach
// private members.
struct MainWindowAccess {
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before WM_CREATE and carries the `this` given to CreateWindowExW. Messages
    // that arrive earlier find no object and get default handling.
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Setup_ZAV*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The pointer is also null after the destructor clears it, so late messages during destruction
    // get default handling.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // Each message goes to the member that handles it; false from one lets
    // the system's default handling run.
    switch (message) {
      case WM_SIZE:
        // Minimising reports a client size of zero, which would squeeze every control; the low and
        // high words are the new client width and height.
        if (wParam != SIZE_MINIMIZED) self->Arrange(LOWORD(lParam), HIWORD(lParam));
        return 0;
      case WM_COMMAND:
        // A nonzero lParam means the command came from a control rather than a menu or an
        // accelerator.
        if (HIWORD(wParam) == BN_CLICKED && lParam) self->Command(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
        // The returned brush paints the control's background; a null brush falls through to
        // default handling.
        if (const HBRUSH brush = self->LogColours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
          return reinterpret_cast<LRESULT>(brush);
        break;
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (self->DrawItem(static_cast<int>(item->CtlType), item->hDC, Rect(item->rcItem))) return TRUE;
        break;
      }
      case WM_SETCURSOR:
        // TRUE keeps DefWindowProcW from setting the class arrow cursor over the wait cursor.
        if (self->ShowHourglass()) return TRUE;
        break;
      case WM_ACTIVATE:
        // Returning 0 once a control has the focus keeps DefWindowProcW from moving it elsewhere.
        if (self->Activated(LOWORD(wParam) != WA_INACTIVE)) return 0;
        break;
      case WM_CLOSE:
        // Not passed on, because DefWindowProcW would destroy the window; FrameClosed decides
        // instead.
        self->FrameClosed();
        return 0;
      case WM_DPICHANGED:
        // The high word holds the new vertical dpi, and lParam points to the rectangle the system
        // suggests for it.
        self->DpiChanged(HIWORD(wParam), Rect(*reinterpret_cast<const RECT*>(lParam)));
        return 0;
      case QuitMessage:
        // Only sets the flag that QuitReceived reports.
        self->quitReceived_ = true;
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

namespace {

// Registered once per process; a background of COLOR_BTNFACE + 1 is the Win32 convention for
// naming a system-colour brush.
void RegisterClassOnce() {
  static const bool done = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &MainWindowAccess::Procedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = WindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)done;
}

}  // namespace

Win32Setup_ZAV::Win32Setup_ZAV() {
  InitialiseDesktop();
  RegisterClassOnce();
  const WindowLayout& layout = MainWindowLayout();
  // Created at the unscaled design size; it is resized once the dpi is known.
  window_.reset(CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, WindowClass, Wide(layout.Caption).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                layout.DesignClient.Width, layout.DesignClient.Height, nullptr, nullptr,
                                ProgramInstance(), this));
  if (!window_) throw std::runtime_error("The main window could not be created");
  // The controls must exist before ApplyDpi, which sets their fonts and arranges them.
  MakeControls();
  ApplyDpi(WindowDpi(window_.get()));
  SizeClientAndCentre(window_.get(), Scaled(layout.DesignClient, dpi_));
  // Added last, so dialog keys only reach a fully built window.
  AddKeyboardNavigation(window_.get());
}

Win32Setup_ZAV::~Win32Setup_ZAV() {
  // Puts the arrow cursor back if a wait cursor is still shown.
  SetHourglass(false);
  if (window_) {
    RemoveKeyboardNavigation(window_.get());
    // The window's last messages no longer reach this half-destroyed object.
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    window_.reset();
  }
}

void Win32Setup_ZAV::MakeControls() {
  const WindowLayout& layout = MainWindowLayout();
  // Ids run up by one per layout entry in layout order, which keeps id minus FirstControlId equal
  // to the index in controls_.
  int id = FirstControlId;
  for (const ControlLayout& control : layout.Controls) {
    DWORD style = WS_CHILD | (control.Visible ? WS_VISIBLE : 0) | (control.TakesFocus ? WS_TABSTOP : 0);
    DWORD exStyle = 0;
    const wchar_t* windowClass = L"Static";
    switch (control.Kind) {
      case ControlKind::Button:
        windowClass = L"Button";
        style |= control.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        break;
      case ControlKind::LogPane:
        // Read-only, the vertical scroll bar always there, lines wrapped at the width.
        windowClass = L"Edit";
        style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | ES_NOHIDESEL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::ProgressBar:
        windowClass = PROGRESS_CLASSW;
        break;
      case ControlKind::StatusBar:
        windowClass = STATUSCLASSNAMEW;
        // Placed by the layout like the rest, without a size grip.
        style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
        break;
      case ControlKind::Picture:
        style |= SS_OWNERDRAW;
        break;
      case ControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::PasswordEdit:
        windowClass = L"Edit";
        style |= ES_PASSWORD | ES_AUTOHSCROLL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
    }
    // The log pane starts empty, whatever its layout caption says.
    const std::wstring caption = control.Kind == ControlKind::LogPane ? std::wstring() : Wide(control.Caption);
    // Placed at the unscaled design rectangle; ApplyDpi's call to Arrange moves it.
    const HWND child = CreateWindowExW(exStyle, windowClass, caption.c_str(), style, control.Design.Left,
                                       control.Design.Top, control.Design.Width, control.Design.Height, window_.get(),
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramInstance(), nullptr);
    if (!child) throw std::runtime_error("The control " + std::string(control.Name) + " could not be created");
    controls_.push_back({&control, child});
    ++id;
    if (control.Kind == ControlKind::LogPane) {
      log_ = child;
      // A limit of 0 raises the edit control's text limit to its maximum, so a long log keeps
      // growing.
      SendMessageW(child, EM_SETLIMITTEXT, 0, 0);
    } else if (control.Kind == ControlKind::StatusBar) {
      status_ = child;
      // The size grip style is also cleared after creation.
      SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) & ~LONG_PTR{SBARS_SIZEGRIP});
    } else if (control.Kind == ControlKind::ProgressBar) {
      auto bar = std::make_unique<ProgressBar>(child, control.BarMax);
      (control.Name == "BarrazzaTotale" ? barrazzaTotale_ : barrazza_) = std::move(bar);
    }
  }
  // Later members dereference these without checking, so a layout without them is rejected here.
  if (!barrazza_ || !barrazzaTotale_ || !log_ || !status_)
    throw std::logic_error("The main window's layout lacks the log, a bar or the status bar");
  // The log pane's id gives its layout entry; the brush is made once, from the layout's background
  // or the window colour.
  if (const ControlLayout* log = controls_[GetDlgCtrlID(log_) - FirstControlId].Layout)
    logBackground_.reset(CreateSolidBrush(Colour(log->Background, GetSysColor(COLOR_WINDOW))));
}

void Win32Setup_ZAV::ApplyDpi(int dpi) {
  dpi_ = dpi;
  const WindowLayout& layout = MainWindowLayout();
  // The new fonts are made before the old ones are released, so no control is ever left holding a
  // deleted font.
  UniqueFont font = MakeFont(layout.Font, false, dpi);
  UniqueFont bold = MakeFont(layout.Font, true, dpi);
  SendMessageW(window_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  for (const Placed& control : controls_) {
    SendMessageW(control.Window, WM_SETFONT, reinterpret_cast<WPARAM>(control.Layout->Bold ? bold.get() : font.get()),
                 TRUE);
  }
  // The old fonts go once no control uses them.
  font_ = std::move(font);
  boldFont_ = std::move(bold);

  const HINSTANCE instance = ProgramInstance();
  // Icon resource 1 is loaded at sizes scaled from 32 and 16 pixels; at 144 dpi that is 48 and 24.
  bigIcon_.reset(static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, Scaled(32, dpi), Scaled(32, dpi), LR_DEFAULTCOLOR)));
  smallIcon_.reset(static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, Scaled(16, dpi), Scaled(16, dpi), LR_DEFAULTCOLOR)));
  SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
  SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));

  RECT client{};
  GetClientRect(window_.get(), &client);
  // Lays the controls out again at the current client size with the new dpi.
  Arrange(client.right, client.bottom);
}

void Win32Setup_ZAV::Arrange(int clientWidth, int clientHeight) {
  const WindowLayout& layout = MainWindowLayout();
  const LayoutSize designClient = Scaled(layout.DesignClient, dpi_);
  // One batch moves every control at once. If the batch cannot be started, or DeferWindowPos
  // fails, the remaining controls are moved one at a time.
  HDWP positions = BeginDeferWindowPos(static_cast<int>(controls_.size()));
  for (const Placed& control : controls_) {
    const LayoutRect place =
        Place(Scaled(control.Layout->Design, dpi_), control.Layout->Anchor, designClient, {clientWidth, clientHeight});
    if (positions) {
      positions = DeferWindowPos(positions, control.Window, nullptr, place.Left, place.Top, place.Width, place.Height,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(control.Window, nullptr, place.Left, place.Top, place.Width, place.Height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (positions) EndDeferWindowPos(positions);
  if (status_) {
    // Right edges of the two status panels: the first ends at StatusPanelWidth and the second at
    // twice that, both scaled.
    const int edges[] = {Scaled(StatusPanelWidth, dpi_), Scaled(2 * StatusPanelWidth, dpi_)};
    SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  }
}

void Win32Setup_ZAV::Show() {
  const HWND window = window_.get();
  // Only the first call sizes the window and runs the show handler; later calls just show and
  // focus it.
  if (!shown_) {
    shown_ = true;
    SizeClientAndCentre(window, Scaled(MainWindowLayout().DesignClient, dpi_));
    // The show handler runs before the window appears, as the access dialog
    // must be answered first.
    Shown();
  }
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  // Gives the focus to the first tab stop, if there is one.
  if (const HWND first = GetNextDlgTabItem(window, nullptr, FALSE)) SetFocus(first);
  UpdateWindow(window);
}

void Win32Setup_ZAV::Command(int id, HWND from) {
  const size_t index = static_cast<size_t>(id - FirstControlId);
  // Ids below FirstControlId, such as IDOK (1) and IDCANCEL (2) from the keyboard, ids past the
  // end, and commands whose sender is not the stored child are all ignored.
  if (id < FirstControlId || index >= controls_.size() || controls_[index].Window != from) return;
  const ControlLayout& control = *controls_[index].Layout;
  if (control.Kind == ControlKind::Button) ButtonClicked(control.Name);
}

HBRUSH Win32Setup_ZAV::LogColours(HWND control, HDC dc) const {
  // Only the log pane gets colours here; other statics and edits keep the default ones.
  if (control != log_ || !logBackground_) return nullptr;
  const ControlLayout& log = *controls_[GetDlgCtrlID(log_) - FirstControlId].Layout;
  SetTextColor(dc, Colour(log.Text, GetSysColor(COLOR_WINDOWTEXT)));
  SetBkColor(dc, Colour(log.Background, GetSysColor(COLOR_WINDOW)));
  return logBackground_.get();
}

bool Win32Setup_ZAV::DrawItem(int controlType, HDC dc, LayoutRect where) const {
  // The logo is the only owner-drawn static, so every owner-drawn static is drawn as the logo.
  if (controlType != ODT_STATIC) return false;
  DrawLogo(dc, where.Left, where.Top, where.Width, where.Height, GetSysColor(COLOR_BTNFACE));
  return true;
}

bool Win32Setup_ZAV::ShowHourglass() const {
  // False lets the default handling set the class arrow cursor.
  if (!hourglass_) return false;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

bool Win32Setup_ZAV::Activated(bool active) {
  // The focus comes back to the control that had it.
  const HWND window = window_.get();
  if (!active) {
    const HWND focus = GetFocus();
    // Saves the focused child when the window is deactivated, so it can get the focus back later.
    if (focus && IsChild(window, focus)) lastFocus_ = focus;
    return false;
  }
  // A saved control that is gone or hidden is skipped in favour of the first tab stop.
  if (lastFocus_ && IsChild(window, lastFocus_) && IsWindowVisible(lastFocus_)) {
    SetFocus(lastFocus_);
    return true;
  }
  if (const HWND first = GetNextDlgTabItem(window, nullptr, FALSE)) {
    SetFocus(first);
    return true;
  }
  return false;
}

void Win32Setup_ZAV::FrameClosed() {
  // While a step runs the window stays up until it returns; the program ends
  // either way.
  if (CloseRequested()) ShowWindow(window_.get(), SW_HIDE);
}

void Win32Setup_ZAV::DpiChanged(int dpi, LayoutRect suggested) {
  // Fonts, icons and layout are updated first. Moving the window to the suggested rectangle then
  // sends WM_SIZE, which arranges the controls again for the new client size.
  ApplyDpi(dpi);
  SetWindowPos(window_.get(), nullptr, suggested.Left, suggested.Top, suggested.Width, suggested.Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Win32Setup_ZAV::Control(std::string_view name) const {
  for (const Placed& control : controls_) {
    // Linear search by layout name; the first match wins, and null means no control has that name.
    if (control.Layout->Name == name) return control.Window;
  }
  return nullptr;
}

HWND Win32Setup_ZAV::ButtonWindow(TStepButton button) const {
  const HWND control = Control(ButtonName(button));
  if (!control) throw std::out_of_range(std::string("No button ") + ButtonName(button));
  return control;
}

void Win32Setup_ZAV::Click(TStepButton button) {
  const HWND control = ButtonWindow(button);
  // Sent rather than posted, so the click handler has run by the time Click returns.
  SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
}

void Win32Setup_ZAV::ClickExit() {
  // The same click as Click, for the exit button found by its layout name.
  const HWND control = Control(ExitButtonName);
  SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
}

// What the steps write to ----------------------------------------------------

void Win32Setup_ZAV::AppendLogLine(const std::string& line) {
  std::wstring text;
  // A separator goes in only when the log already has text, so the pane never starts with an empty
  // line.
  if (GetWindowTextLengthW(log_) > 0) text = L"\r\n";
  for (wchar_t c : Wide(line)) {
    // An edit control needs \r\n to break a line, so "a\nb" is written as "a\r\nb".
    if (c == L'\n') text += L'\r';
    text += c;
  }
  const LRESULT end = GetWindowTextLengthW(log_);
  // An empty selection at the end, then replacing it, appends without rewriting the whole text;
  // the caret is then scrolled into view.
  SendMessageW(log_, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(log_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(log_, EM_SCROLLCARET, 0, 0);
}

std::string Win32Setup_ZAV::LogText() const {
  std::string text = WindowText(log_);
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Undoes the \r\n pairs so callers get \n only: "a\r\nb" becomes "a\nb". A \r on its own is
    // kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

void Win32Setup_ZAV::SetStatusPanel(int index, const std::string& text) {
  // The status bar has exactly two panels.
  if (index < 0 || index > 1) throw std::out_of_range("Status panel index out of range");
  SendMessageW(status_, SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

std::string Win32Setup_ZAV::StatusPanel(int index) const {
  if (index < 0 || index > 1) throw std::out_of_range("Status panel index out of range");
  // The low word holds the length; the high word holds flags about how the text is drawn.
  const LRESULT length = LOWORD(SendMessageW(status_, SB_GETTEXTLENGTHW, static_cast<WPARAM>(index), 0));
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(status_, SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return Utf8(text);
}

void Win32Setup_ZAV::ShowMessageBoxOnScreen(MessageBoxKind kind, const std::string& text) { ShowStepBox(kind, text); }

void Win32Setup_ZAV::ShowExceptionBox(const std::string& text) { ShowBox(BoxIcon::Error, ApplicationTitle, text); }

bool Win32Setup_ZAV::AskRetryOnScreen(const std::string& text) { return AskRetryBox(ApplicationTitle, text); }

void Win32Setup_ZAV::ProcessMessages() { ProcessPendingMessages(); }

void Win32Setup_ZAV::SetHourglass(bool on) {
  // Repeated calls with the same value do nothing; ShowHourglass keeps the cursor on later
  // WM_SETCURSOR messages.
  if (on == hourglass_) return;
  hourglass_ = on;
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

std::string Win32Setup_ZAV::ButtonCaption(TStepButton button) const { return WindowText(ButtonWindow(button)); }

void Win32Setup_ZAV::SetButtonCaption(TStepButton button, const std::string& caption) {
  SetControlText(ButtonWindow(button), caption);
}

void Win32Setup_ZAV::Repaint() {
  // RDW_UPDATENOW paints straight away instead of waiting for the next WM_PAINT.
  RedrawWindow(window_.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Posted, so it is served, and quitReceived_ set, only once a message loop runs again.
void Win32Setup_ZAV::QueueQuit() { PostMessageW(window_.get(), QuitMessage, 0, 0); }

}  // namespace vorn::win32
