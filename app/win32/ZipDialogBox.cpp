/*
 * Shows the zip component's error and password requests as a modal dialog whose controls are all
 * created and laid out at run time. Execute stores the request, runs the dialog, then drops the
 * request, the edit and the font, and hands back the typed password for the password kind. While
 * the dialog runs, Opened builds the layout from the request, and Command and Closed turn a
 * button, a key or the frame's close into a result passed to End. request_ is the state they
 * share: Command and Closed consult the request only while it is set, and typed_ carries the
 * edit's text out past the dialog's end.
 */
#include "app/win32/ZipDialogBox.h"

#include <algorithm>

#include "app/MessageBoxes.h"
#include "app/ZipDialogKeys.h"
#include "app/win32/Desktop.h"

#include <windows.h>

namespace vorn::win32 {

namespace {

// Buttons carry their result above this, clear of IDOK and IDCANCEL, which
// the dialog manager sends for Enter and Escape.
constexpr int FirstButtonId = 1000;
// Below FirstButtonId, so the edit's notifications reach Command with an id it ignores.
constexpr int EditId = 900;

// The system's message font at the given dots per inch.
UniqueFont MessageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  // Looked up once per process; when user32 lacks the function the pointer stays null and the font
  // comes from the plain call below.
  static const auto forDpi = reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  BOOL got = FALSE;
  if (forDpi) got = forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi));
  if (!got) {
    got = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // The plain call gives the metrics for the DPI that WindowDpi reports without a window, so the
    // height is rescaled: if that is 96, a height of -12 asked at 144 becomes MulDiv(-12, 144, 96)
    // = -18.
    if (got) metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, WindowDpi(nullptr));
  }
  // With neither call succeeding, a font built from LayoutFont's defaults is used instead.
  if (!got) return MakeFont(LayoutFont{}, false, dpi);
  return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

}  // namespace

ZipDialogBox::ZipDialogBox() : beep_([] { MessageBeep(MB_ICONINFORMATION); }) {}

ZipDialogBox::~ZipDialogBox() = default;

std::string ZipDialogBox::ApplicationTitle() const { return vorn::ApplicationTitle; }

int ZipDialogBox::Execute(const TZipDialogRequest& request, std::string& password) {
  request_ = &request;
  typed_.clear();
  // An empty title falls back to the application's title.
  const intptr_t result = RunModal(request.Title.empty() ? ApplicationTitle() : request.Title);
  request_ = nullptr;
  // The dialog is gone by now: clearing these makes Command and Closed ignore late calls, keeps a
  // later Execute without a password edit from reading a stale one, and frees the font only once
  // no control uses it.
  edit_ = nullptr;
  font_.reset();
  if (request.Kind == TZipDialogKind::Password) password = typed_;
  // A result of zero or below, End(0) included, is answered as ZdrCancel.
  return result > 0 ? static_cast<int>(result) : ZdrCancel;
}

// Lays the dialog out from the request, top to bottom, in dialog units taken from the font: icon
// and text, then the edit, then the button row, and finally sizes the client area to fit.
bool ZipDialogBox::Opened() {
  const TZipDialogRequest& request = *request_;
  const HWND dialog = Dialog();
  const int dpi = WindowDpi(dialog);
  font_ = MessageFont(dpi);
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  // Dialog units from the font: the average width of the letters and the height.
  int baseX = 6, baseY = 13;
  std::wstring text = Wide(request.Text);
  RECT textRect{0, 0, 0, 0};
  std::vector<int> buttonWidths;
  {
    WindowDc dc(dialog);
    Selection selected(dc.Get(), font_.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.Get(), &metrics);
    SIZE letters{};
    GetTextExtentPoint32W(dc.Get(), L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    // letters.cx / 26 is twice the average letter width, and adding one before halving rounds it:
    // if the 52 letters span 364 pixels, 364 / 26 = 14 and (14 + 1) / 2 = 7.
    baseX = std::max(1, static_cast<int>((letters.cx / 26 + 1) / 2));
    baseY = std::max(1, static_cast<int>(metrics.tmHeight));
    // The text wraps at half the screen's width at most.
    const int maxWidth = GetSystemMetrics(SM_CXSCREEN) / 2;
    // A zero height with DT_CALCRECT makes DrawText write the wrapped text's height and widest
    // line back into textRect.
    textRect = {0, 0, maxWidth, 0};
    DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    for (const TZipDialogButton& button : request.Buttons) {
      const std::wstring caption = Wide(button.Caption);
      RECT captionRect{0, 0, 0, 0};
      DrawTextW(dc.Get(), caption.c_str(), static_cast<int>(caption.size()), &captionRect, DT_CALCRECT | DT_SINGLELINE);
      // Each button is at least 50 units wide, else as wide as its caption plus 4 units on each
      // side: with baseX 7, 50 units are MulDiv(50, 7, 4) = 88 pixels, and a 60-pixel caption
      // needs 60 + 14 = 74, so the button is 88.
      buttonWidths.push_back(std::max(MulDiv(50, baseX, 4), static_cast<int>(captionRect.right) + 2 * MulDiv(4, baseX, 4)));
    }
  }
  const auto dluX = [baseX](int units) { return MulDiv(units, baseX, 4); };
  const auto dluY = [baseY](int units) { return MulDiv(units, baseY, 8); };
  const int margin = dluX(8), marginY = dluY(8);
  const int iconSide = Scaled(32, dpi);
  const bool withIcon = request.Kind == TZipDialogKind::Information;

  int left = margin;
  if (withIcon) {
    const HWND icon = AddControl(dialog, L"Static", "", SS_ICON | SS_REALSIZEIMAGE, -1, margin, marginY, iconSide,
                                 iconSide, nullptr);
    const HANDLE picture = LoadImageW(nullptr, MAKEINTRESOURCEW(32516) /* IDI_INFORMATION */, IMAGE_ICON, iconSide,
                                      iconSide, LR_SHARED);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(picture ? picture : LoadIconW(nullptr, IDI_INFORMATION)), 0);
    SetWindowPos(icon, nullptr, margin, marginY, iconSide, iconSide, SWP_NOZORDER | SWP_NOACTIVATE);
    left += iconSide + margin;
  }
  const int textWidth = textRect.right - textRect.left;
  // The text block is at least as tall as the icon, so the edit and the buttons start below both.
  const int textHeight = std::max<int>(textRect.bottom - textRect.top, withIcon ? iconSide : 0);
  AddControl(dialog, L"Static", request.Text, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, -1, left, marginY,
             textWidth + 1, textRect.bottom - textRect.top, font_.get());
  int bottom = marginY + textHeight;

  int buttonsWidth = 0;
  for (int width : buttonWidths) buttonsWidth += width;
  if (!buttonWidths.empty()) buttonsWidth += dluX(4) * static_cast<int>(buttonWidths.size() - 1);
  // Wide enough for the icon and the text, or for the button row, plus a margin on the right.
  int clientWidth = std::max(left + textWidth, buttonsWidth + margin) + margin;

  if (request.Kind == TZipDialogKind::Password) {
    bottom += dluY(4);
    // The edit spans the dialog between the margins and is at least 150 units wide, widening the
    // dialog when the text is narrower.
    const int editWidth = std::max(clientWidth - 2 * margin, dluX(150));
    clientWidth = std::max(clientWidth, editWidth + 2 * margin);
    edit_ = AddControl(dialog, L"Edit", "", WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, EditId,
                       margin, bottom, editWidth, dluY(12), font_.get());
    // A negative maximum is clamped to zero, which EM_LIMITTEXT takes as the control's largest
    // limit.
    SendMessageW(edit_, EM_LIMITTEXT, static_cast<WPARAM>(std::max(request.MaxPasswordLength, 0)), 0);
    bottom += dluY(12);
  }

  bottom += marginY;
  const int buttonHeight = dluY(14);
  // Centres the row: with a client width of 300 and buttons 190 wide in all, the first button
  // starts at 55.
  int x = (clientWidth - buttonsWidth) / 2;
  HWND defaultButton = nullptr;
  for (size_t i = 0; i < request.Buttons.size(); ++i) {
    const TZipDialogButton& button = request.Buttons[i];
    const bool isDefault = button.Result == request.DefaultResult;
    // The control id carries the button's result above FirstButtonId; WS_GROUP on the first button
    // alone starts one tab group for the row.
    const HWND push = AddControl(dialog, L"Button", button.Caption,
                                 (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
                                 FirstButtonId + button.Result, x, bottom, buttonWidths[i], buttonHeight, font_.get());
    if (isDefault) defaultButton = push;
    x += buttonWidths[i] + dluX(4);
  }
  bottom += buttonHeight + marginY;
  // Names the default button to the dialog manager, so Enter outside any button clicks it.
  if (defaultButton) SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(defaultButton)), 0);
  SizeClientAndCentre(dialog, {clientWidth, bottom});

  // The focus goes to the edit for typing, otherwise to the default button.
  if (edit_) {
    SetFocus(edit_);
  } else if (defaultButton) {
    SetFocus(defaultButton);
  }
  // The error dialog sounds as an information box does when it opens.
  if (withIcon && beep_) beep_();
  return false;
}

void ZipDialogBox::Command(int id) {
  if (!request_) return;
  // The dialog manager turns Enter on a button into that button's click, and
  // Enter elsewhere into the default button's (DM_SETDEFID).
  int result;
  // A button with result 3 has id 1003 and answers 3; Enter and Escape arrive as IDOK and IDCANCEL
  // and are answered through ZipDialogAnswer.
  if (id >= FirstButtonId) {
    result = id - FirstButtonId;
  } else if (id == IDCANCEL) {
    result = ZipDialogAnswer(*request_, TZipDialogKey::Escape);
  } else if (id == IDOK) {
    result = ZipDialogAnswer(*request_, TZipDialogKey::Enter);
  } else {
    // Other ids, the edit's included, end nothing.
    return;
  }
  // Read now, while the edit still exists; Execute hands it out only for the password kind.
  if (edit_) typed_ = WindowText(edit_);
  End(result);
}

void ZipDialogBox::Closed() {
  // Closing the frame discards any typed text, so Execute returns an empty password.
  if (edit_) typed_.clear();
  End(request_ ? ZipDialogAnswer(*request_, TZipDialogKey::CloseFrame) : ZdrCancel);
}

}  // namespace vorn::win32
