// What is Win32's own in the front end: the progress bar control's
// semantics, the layout applied to the real control rectangles after a
// resize, the keys of the main window and of the dialogs (Tab, Enter on the
// focused button, Escape, the frame), the zip component's dialog box, the
// shell's progress window, the picture's PNG and what the manifest gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

#include "app/Frm_PassWord.h"
#include "app/Layout.h"
#include "app/MessageBoxes.h"
#include "app/win32/Boxes.h"
#include "app/win32/Desktop.h"
#include "app/win32/Dialogs.h"
#include "app/win32/MainWindow.h"
#include "app/win32/PasswordDialog.h"
#include "app/win32/Png.h"
#include "app/win32/ProgressBar.h"
#include "app/win32/ShellProgressWindow.h"
#include "app/win32/ZipDialogBox.h"
#include "tests/app/FrontEndTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/RealWindows.h"

#include <windows.h>
#include <commctrl.h>

namespace vorn::win32 {
namespace {

class Win32Test : public ::testing::Test {
 protected:
  // Each test first makes sure windows can be made; InitialiseFrontEnd throws with a hint about
  // the X display when they cannot, so the test fails at construction.
  Win32Test() { test::InitialiseFrontEnd(); }
};

// The rectangle of a control in its parent's client area.
LayoutRect RectIn(HWND parent, HWND control) {
  // GetWindowRect gives screen coordinates; MapWindowPoints with a null source converts both
  // corners, passed as two POINTs, into the parent's client coordinates; e.g. a screen rectangle
  // (110,220)-(185,245) in a client whose origin is at (100,200) gives {10, 20, 75, 25}.
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The client rectangle always starts at 0,0, so its right and bottom are the width and height.
LayoutSize ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

void PostKey(HWND target, WPARAM key) {
  // Posted rather than sent, so the keys pass through the message loop and the dialog handling of
  // Tab, Enter and Escape as typed keys would; 1 is a repeat count of one, and the key-up lParam
  // also sets the previous-state and transition bits.
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// The progress bar ----------------------------------------------------------

class ProgressBarTest : public Win32Test {
 protected:
  ProgressBarTest() {
    // A hidden popup parent; UniqueWindow destroys it, and with it the child bar, at the end of
    // the test.
    parent_.reset(CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 200, 40, nullptr, nullptr, nullptr, nullptr));
    control_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, parent_.get(), nullptr,
                               nullptr, nullptr);
    // The control is wrapped with a maximum of 100, which the first test reads back as Max().
    bar_.emplace(control_, 100);
  }
  UniqueWindow parent_;
  HWND control_ = nullptr;
  std::optional<ProgressBar> bar_;
};

TEST_F(ProgressBarTest, KeepsItsPositionOutsideTheRangeAndShowsItAtTheNearestEnd) {
  ProgressBar& bar = *bar_;
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.Position(), 0);
  bar.SetMax(9);
  // Position() keeps the value set, while ShownPosition() is clamped into 0..Max: 12 with a
  // maximum of 9 shows 9, and -5 shows 0.
  bar.SetPosition(12);
  EXPECT_EQ(bar.Position(), 12);
  EXPECT_EQ(bar.ShownPosition(), 9);
  EXPECT_EQ(bar.ShownMax(), 9);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), -5);
  EXPECT_EQ(bar.ShownPosition(), 0);
  // A smaller maximum later shows the kept position at its new end.
  bar.SetPosition(50);
  // Lowering the maximum to 20 while the kept position is 50 shows 20.
  bar.SetMax(20);
  EXPECT_EQ(bar.ShownPosition(), 20);
  // Stepping adds one and may pass the maximum; it never overflows.
  bar.SetPosition(19);
  bar.StepIt();
  bar.StepIt();
  EXPECT_EQ(bar.Position(), 21);
  EXPECT_EQ(bar.ShownPosition(), 20);
  // At the int32 maximum, StepIt leaves the position unchanged rather than wrapping to a negative
  // number.
  bar.SetPosition(std::numeric_limits<int32_t>::max());
  bar.StepIt();
  EXPECT_EQ(bar.Position(), std::numeric_limits<int32_t>::max());
}

TEST_F(ProgressBarTest, RefusesAMaximumBelowZeroAndShowsZeroAsAnEmptyBar) {
  ProgressBar& bar = *bar_;
  bar.SetMax(9);
  bar.SetPosition(4);
  // A negative maximum throws and leaves both the maximum and the position as they were.
  EXPECT_THROW(bar.SetMax(-1), EInvalidOperation);
  EXPECT_EQ(bar.Max(), 9);
  EXPECT_EQ(bar.ShownPosition(), 4);
  // A maximum of 0 is accepted and is not the busy state; position 3 shows as 0, while the
  // control's own range (ShownMax) stays above 0.
  bar.SetMax(0);
  bar.SetPosition(3);
  EXPECT_FALSE(bar.Busy());
  EXPECT_FALSE(bar.ShowsMarquee());
  EXPECT_EQ(bar.Max(), 0);
  EXPECT_EQ(bar.ShownPosition(), 0);
  EXPECT_GT(bar.ShownMax(), 0);  // an empty range would not be an empty bar everywhere
}

TEST_F(ProgressBarTest, IsAMarqueeUntilTheNextMaximum) {
  ProgressBar& bar = *bar_;
  // SetBusy turns the bar into a marquee; positions set meanwhile are kept but not shown as a
  // fill.
  bar.SetBusy();
  EXPECT_TRUE(bar.Busy());
  EXPECT_TRUE(bar.ShowsMarquee());
  bar.SetPosition(70000);
  EXPECT_EQ(bar.Position(), 70000);
  EXPECT_TRUE(bar.ShowsMarquee());
  // The next SetMax ends the marquee and shows the kept position, 70000 of 100000; both values are
  // above 65535, so the shown range is not limited to 16 bits.
  bar.SetMax(100000);
  EXPECT_FALSE(bar.Busy());
  EXPECT_FALSE(bar.ShowsMarquee());
  EXPECT_EQ(bar.ShownPosition(), 70000);
  EXPECT_EQ(bar.ShownMax(), 100000);
}

// The main window ----------------------------------------------------------

class MainWindowTest : public Win32Test {
 protected:
  // Members are built in declaration order and destroyed in reverse, so the scratch folder exists
  // before the window and outlives it.
  test::ScratchFolder scratch_{"vorn_win32_test"};
  Win32Setup_ZAV window_;
};

TEST_F(MainWindowTest, MakesEveryControlOfTheLayoutWhereTheLayoutPutsIt) {
  const WindowLayout& layout = MainWindowLayout();
  const HWND main = window_.Window();
  // Layout sizes are design values; Scaled converts them to this window's dots per inch, so the
  // checks hold at any monitor scaling.
  const int dpi = WindowDpi(main);
  EXPECT_EQ(WindowText(main), layout.Caption);
  EXPECT_EQ(ClientSize(main), Scaled(layout.DesignClient, dpi));
  for (const ControlLayout& control : layout.Controls) {
    SCOPED_TRACE(std::string(control.Name));
    // Each control in the layout table must exist under its name, sit at its scaled rectangle, and
    // have the visibility and tab-stop style the table gives.
    const HWND child = window_.Control(control.Name);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(RectIn(main, child), Scaled(control.Design, dpi));
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    EXPECT_EQ((style & WS_VISIBLE) != 0, control.Visible);
    EXPECT_EQ((style & WS_TABSTOP) != 0, control.TakesFocus);
    if (control.Kind == ControlKind::Button) {
      EXPECT_EQ(WindowText(child), control.Caption);
    }
  }
  // Tahoma 8 point at the monitor's dots per inch; the log in bold.
  LOGFONTW font{};
  // WM_GETFONT returns the control's font handle; GetObjectW reads its LOGFONT back.
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(window_.Control("BtnAvanti"), WM_GETFONT, 0, 0)), sizeof(font),
             &font);
  EXPECT_STREQ(font.lfFaceName, L"Tahoma");
  // A negative lfHeight is a character height in pixels: 8 points at 96 dpi give -MulDiv(8, 96,
  // 72) = -11.
  EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(window_.Control("MemoSpace"), WM_GETFONT, 0, 0)), sizeof(font),
             &font);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  // The log: read-only, wrapping (no horizontal scrolling), its vertical
  // scroll bar there from the start.
  const LONG_PTR logStyle = GetWindowLongPtrW(window_.Control("MemoSpace"), GWL_STYLE);
  EXPECT_TRUE(logStyle & ES_READONLY);
  EXPECT_TRUE(logStyle & ES_MULTILINE);
  EXPECT_TRUE(logStyle & WS_VSCROLL);
  // There is neither a horizontal scroll bar nor automatic horizontal scrolling, so long lines
  // wrap.
  EXPECT_FALSE(logStyle & (WS_HSCROLL | ES_AUTOHSCROLL));
  // Two status panels of 300 pixels each, edge to edge from the left.
  int edges[3] = {};
  // SB_GETPARTS fills up to 3 right edges and returns the number of parts, 2; the second edge lies
  // at twice the scaled panel width.
  EXPECT_EQ(SendMessageW(window_.Control("StatusBar1"), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], Scaled(StatusPanelWidth, dpi));
  EXPECT_EQ(edges[1], Scaled(2 * StatusPanelWidth, dpi));
  EXPECT_EQ(window_.Barrazza().Max(), 100);
  EXPECT_EQ(window_.BarrazzaTotale().Max(), 9);
  // The log's text red on the desktop's tooltip colour, painted with the brush the window gives.
  const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC; sending it here lets the
  // test read the colours the window sets on the DC and the brush it returns.
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(main, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                                                           reinterpret_cast<LPARAM>(window_.Control("MemoSpace"))));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GetTextColor(dc.get()), RGB(0xFF, 0, 0));
  EXPECT_EQ(GetBkColor(dc.get()), GetSysColor(COLOR_INFOBK));
  LOGBRUSH painted{};
  GetObjectW(brush, sizeof(painted), &painted);
  EXPECT_EQ(painted.lbColor, GetSysColor(COLOR_INFOBK));
}

TEST_F(MainWindowTest, ControlsFollowTheirAnchorsWhenTheWindowIsResized) {
  const WindowLayout& layout = MainWindowLayout();
  const HWND main = window_.Window();
  const int dpi = WindowDpi(main);
  // The three client sizes are larger, smaller and back to the design size; AdjustWindowRectEx
  // turns each into the frame size that SetWindowPos needs.
  for (const LayoutSize grown : {LayoutSize{900, 500}, LayoutSize{500, 200}, Scaled(layout.DesignClient, dpi)}) {
    SCOPED_TRACE(std::to_string(grown.Width) + "x" + std::to_string(grown.Height));
    RECT frame{0, 0, grown.Width, grown.Height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(main, GWL_EXSTYLE)));
    SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    const LayoutSize client = ClientSize(main);
    for (const ControlLayout& control : layout.Controls) {
      SCOPED_TRACE(std::string(control.Name));
      // Place moves each scaled design rectangle by its anchors, from the scaled design client to
      // the actual client; the control must match the result exactly.
      EXPECT_EQ(RectIn(main, window_.Control(control.Name)),
                Place(Scaled(control.Design, dpi), control.Anchor, Scaled(layout.DesignClient, dpi), client));
    }
  }
  // Grown by 100 x 50: the log grows, the bottom-right buttons follow the corner.
  const LayoutRect logBefore = RectIn(main, window_.Control("MemoSpace"));
  const LayoutRect exitBefore = RectIn(main, window_.Control("Button3"));
  RECT frame{};
  GetWindowRect(main, &frame);
  // Growing the frame by 100 by 50 grows the client by the same amounts, since the borders do not
  // change.
  SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
               SWP_NOMOVE | SWP_NOZORDER);
  const LayoutRect logAfter = RectIn(main, window_.Control("MemoSpace"));
  const LayoutRect exitAfter = RectIn(main, window_.Control("Button3"));
  // The log is anchored on all sides and grows; Button3 keeps its width and only moves with the
  // bottom-right corner.
  EXPECT_EQ(logAfter.Width, logBefore.Width + 100);
  EXPECT_EQ(logAfter.Height, logBefore.Height + 50);
  EXPECT_EQ(exitAfter.Left, exitBefore.Left + 100);
  EXPECT_EQ(exitAfter.Top, exitBefore.Top + 50);
  EXPECT_EQ(exitAfter.Width, exitBefore.Width);
}

TEST_F(MainWindowTest, LogLinesStayLinesAndTheStatusPanelsHoldTheirTexts) {
  window_.AddLogLine(" uno");
  window_.AddLogLine(" due è già");
  const std::string log = window_.LogText();
  // Only sizes are compared, since the time prefix varies: each line gets an eight-character
  // prefix, and lines are joined by one newline with none at the end; sizes count UTF-8 bytes, so
  // è and à count two each.
  ASSERT_EQ(log.size(), std::string("00.00.00 uno\n00.00.00 due è già").size());
  EXPECT_EQ(log.substr(8, 4), " uno");
  EXPECT_EQ(log[12], '\n');
  EXPECT_EQ(log.substr(21), " due è già");
  window_.SetStatusPanel(0, "Total size: 3 Kb");
  window_.SetStatusPanel(1, "7 files");
  EXPECT_EQ(window_.StatusPanel(0), "Total size: 3 Kb");
  EXPECT_EQ(window_.StatusPanel(1), "7 files");
  // Only panels 0 and 1 exist; index 2 throws out_of_range.
  EXPECT_THROW(window_.SetStatusPanel(2, "x"), std::out_of_range);
  window_.SetButtonCaption(TStepButton::BtnAvanti, "Fine");
  EXPECT_EQ(window_.ButtonCaption(TStepButton::BtnAvanti), "Fine");
  EXPECT_EQ(WindowText(window_.Control("BtnAvanti")), "Fine");
}

TEST_F(MainWindowTest, TabMovesBetweenTheButtonsAndEnterPressesTheFocusedOne) {
  std::vector<TStepButton> pressed;
  for (TStepButton button : {TStepButton::BtnAvanti, TStepButton::BtnDBE, TStepButton::BtnZAV}) {
    window_.InstallStep(button, [&pressed](TStepButton sender) { pressed.push_back(sender); });
  }
  EnteredPassword = AccessPassword;
  ShowWindow(window_.Window(), SW_SHOW);
  SetForegroundWindow(window_.Window());
  SetFocus(window_.Control("BtnAvanti"));
  ProcessPendingMessages();
  // The window must hold the focus for the posted keys to go through its keyboard navigation.
  ASSERT_EQ(GetFocus(), window_.Control("BtnAvanti"));

  // Tab order: BtnAvanti, Button3, BtnDBE, BtnZAV, ...
  for (const char* next : {"Button3", "BtnDBE", "BtnZAV"}) {
    // Each Tab is posted to the control holding the focus, as keyboard input would be; the order
    // found puts Button3 between BtnAvanti and BtnDBE.
    PostKey(GetFocus(), VK_TAB);
    ProcessPendingMessages();
    EXPECT_EQ(GetFocus(), window_.Control(next)) << next;
  }
  // Enter presses the focused button, BtnZAV, so exactly that one step runs.
  PostKey(GetFocus(), VK_RETURN);
  ProcessPendingMessages();
  EXPECT_EQ(pressed, std::vector<TStepButton>{TStepButton::BtnZAV});
  // Escape in the main window does nothing at all.
  PostKey(GetFocus(), VK_ESCAPE);
  ProcessPendingMessages();
  // Escape neither asks the program to end nor presses a step.
  EXPECT_FALSE(window_.TerminateRequested());
  EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(MainWindowTest, TheFrameClosesTheWindowAndEndsTheProgramOnlyOnceNoStepRuns) {
  EnteredPassword = AccessPassword;
  bool closedDuringStep = false;
  window_.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    // WM_CLOSE is sent while the step runs: the window stays visible until the step returns, but
    // the end is recorded, and the message loop then returns 0 within 5 seconds.
    SendMessageW(window_.Window(), WM_CLOSE, 0, 0);
    closedDuringStep = IsWindowVisible(window_.Window()) != FALSE;
  });
  ShowWindow(window_.Window(), SW_SHOW);
  window_.Click(TStepButton::BtnZAV);
  EXPECT_TRUE(closedDuringStep);  // still up while the step ran
  EXPECT_TRUE(window_.TerminateRequested());
  EXPECT_EQ(test::RunMessageLoop(window_, 5000), 0);

  // With no step running, WM_CLOSE hides the window at once, and the loop also ends with 0.
  Win32Setup_ZAV idle;
  ShowWindow(idle.Window(), SW_SHOW);
  SendMessageW(idle.Window(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(idle.Window()));
  EXPECT_EQ(test::RunMessageLoop(idle, 5000), 0);
}

TEST_F(MainWindowTest, TheHourglassIsTheWaitCursorOverTheWindow) {
  window_.SetHourglass(true);
  EXPECT_TRUE(window_.Hourglass());
  // WM_SETCURSOR over the client area returns nonzero when the window sets the cursor itself, here
  // to the wait cursor.
  EXPECT_TRUE(SendMessageW(window_.Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_.Window()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  window_.SetHourglass(false);
  EXPECT_FALSE(window_.Hourglass());
}

TEST_F(MainWindowTest, ThePictureOfTheWindowIsAPngOfItsSize) {
  window_.AddLogLine(" una riga");
  ShowWindow(window_.Window(), SW_SHOW);
  ProcessPendingMessages();
  const std::filesystem::path file = scratch_.Root() / "window.png";
  // SaveWindowPng writes the picture; the last check shows that no ".part" file is left beside it.
  ASSERT_TRUE(SaveWindowPng(window_.Window(), file.string()));
  std::ifstream in(file, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RECT frame{};
  GetWindowRect(window_.Window(), &frame);
  // A PNG starts with its 8-byte signature and then the IHDR chunk: length and type at 8..15, then
  // the big-endian width at 16 and height at 20; 33 bytes cover the signature and the whole IHDR
  // chunk.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be32 = [&png](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
  };
  // The picture has the frame's size, not just the client's.
  EXPECT_EQ(be32(16), static_cast<uint32_t>(frame.right - frame.left));
  EXPECT_EQ(be32(20), static_cast<uint32_t>(frame.bottom - frame.top));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
}

// The access dialog ----------------------------------------------------------

// Shows the dialog; once it is up, act() drives it.
template <typename Action>
void RunAccessDialog(PasswordDialog& dialog, Action act) {
  // The answerer may find the dialog on several ticks; acted makes act run only once.
  bool acted = false;
  const test::ModalAnswerer answerer([&](const std::string& caption) {
    EXPECT_EQ(caption, "Password Dialog");
    if (!acted) {
      acted = true;
      act(dialog);
    }
  });
  // ShowModal returns after the dialog has closed, by which time its window handle is gone.
  dialog.ShowModal();
  EXPECT_TRUE(acted);
  EXPECT_EQ(dialog.Window(), nullptr);
}

class PasswordDialogTest : public Win32Test {
 protected:
  // The leftover value shows that each way of closing overwrites EnteredPassword.
  PasswordDialogTest() { EnteredPassword = "left over"; }
  PasswordDialog dialog_;
};

TEST_F(PasswordDialogTest, EnterPressesOkWithWhatWasTypedMaskedWithAsterisks) {
  RunAccessDialog(dialog_, [](PasswordDialog& d) {
    const HWND field = d.Field();
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(WindowText(field), "");  // emptied when shown
    // EM_GETPASSWORDCHAR gives the mask character of a password edit.
    EXPECT_EQ(SendMessageW(field, EM_GETPASSWORDCHAR, 0, 0), L'*');
    const int dpi = WindowDpi(d.Window());
    EXPECT_EQ(ClientSize(d.Window()), Scaled(PasswordDialogLayout().DesignClient, dpi));
    EXPECT_EQ(RectIn(d.Window(), field), Scaled(ControlNamed(PasswordDialogLayout(), "Password").Design, dpi));
    // The trailing space must come back as typed.
    SetControlText(field, "quimbel ");
    PostKey(field, VK_RETURN);
  });
  EXPECT_EQ(EnteredPassword, "quimbel ");
}

TEST_F(PasswordDialogTest, EscapeAndAnnullaAndTheFrameLeaveThePasswordEmpty) {
  RunAccessDialog(dialog_, [](PasswordDialog& d) {
    SetControlText(d.Field(), "quimbel");
    PostKey(d.Field(), VK_ESCAPE);
  });
  EXPECT_EQ(EnteredPassword, "");

  // Enter on the focused "Annulla" presses it, as on every Windows dialog.
  RunAccessDialog(dialog_, [](PasswordDialog& d) {
    SetControlText(d.Field(), "quimbel");
    // All three keys are posted to the field's handle; the dialog's own handling of Tab and Enter
    // moves the focus and then presses the button holding it.
    PostKey(d.Field(), VK_TAB);     // to OK
    PostKey(d.Field(), VK_TAB);     // to Annulla
    PostKey(d.Field(), VK_RETURN);  // the focused button
  });
  EXPECT_EQ(EnteredPassword, "");

  RunAccessDialog(dialog_, [](PasswordDialog& d) {
    SetControlText(d.Field(), "quimbel");
    // Closing by the frame with text typed still leaves the password empty.
    PostMessageW(d.Window(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(EnteredPassword, "");
}

// The question with "Riprova" and "Annulla" ---------------------------------

// What the box showed, and the button to press in it.
struct RetryAnswer {
  // The timer callback is a lambda without captures, converted to a TIMERPROC, so it can reach
  // only globals such as this one.
  int Press = IDCANCEL;
  std::string Retry;
  std::string Cancel;
};
RetryAnswer retryAnswer;

// Its buttons read "Riprova" and "Annulla" whatever the system's language,
// and each answers as it is named.
TEST_F(Win32Test, TheRetryQuestionsButtonsAreRiprovaAndAnnulla) {
  for (const int press : {IDRETRY, IDCANCEL}) {
    retryAnswer = RetryAnswer{press, "", ""};
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
      const HWND box = ActiveModalWindow();
      // The box is answered once: after the captions are read, later ticks do nothing even if the
      // box is still found.
      if (!box || !IsMessageBox(box) || !retryAnswer.Retry.empty()) return;
      retryAnswer.Retry = WindowText(GetDlgItem(box, IDRETRY));
      retryAnswer.Cancel = WindowText(GetDlgItem(box, IDCANCEL));
      // Posting BN_CLICKED with the button's id ends the message box with that id; AskRetryBox
      // returns true only for IDRETRY.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(retryAnswer.Press, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, retryAnswer.Press)));
    });
    EXPECT_EQ(AskRetryBox(ApplicationTitle, "Chiudere i programmi"), press == IDRETRY);
    KillTimer(nullptr, timer);
    EXPECT_EQ(retryAnswer.Retry, "Riprova");
    EXPECT_EQ(retryAnswer.Cancel, "Annulla");
  }
}

// The zip component's dialog -------------------------------------------------

TZipDialogRequest Request(TZipDialogKind kind, TZipDialogButtons buttons, std::string text) {
  TZipDialogRequest request;
  // Only Password requests get a title of their own; the others leave it empty, and the box then
  // shows ApplicationTitle.
  request.Title = kind == TZipDialogKind::Password ? "Password" : "";
  request.Text = std::move(text);
  request.Kind = kind;
  // Captions are indexed by the position of the button's single set bit, found by counting up: a
  // Bit of 4 gives index 2, "&OK".
  const char* captions[] = {"&Yes", "&No", "&OK", "&Cancel", "&Abort", "&Retry", "&Ignore", "CancelAll", "NoToAll",
                            "YesToAll"};
  for (const TZipButtonSpec& button : ZipDialogButtonSpecs(buttons)) {
    int bit = 0;
    while ((1u << bit) != button.Bit) ++bit;
    request.Buttons.push_back({captions[bit], button.Result});
  }
  // The default and Escape results come from the same button set, so Enter and Escape answer as
  // the parameter table expects.
  request.DefaultResult = ZipDialogDefaultResult(buttons);
  request.EscapeResult = ZipDialogEscapeResult(buttons);
  return request;
}

struct ZipAnswer {
  const char* Name;
  TZipDialogButtons Buttons;
  int Key;  // VK_RETURN, VK_ESCAPE, or 0 for the frame
  int Expected;
};

class ZipDialogTest : public Win32Test, public ::testing::WithParamInterface<ZipAnswer> {};

TEST_P(ZipDialogTest, AnswersAsTheRequestSays) {
  const ZipAnswer& answer = GetParam();
  ZipDialogBox dialog;
  int beeps = 0;
  // The beep is counted instead of sounded; an information box beeps once, a password box not at
  // all.
  dialog.SetBeep([&beeps] { ++beeps; });
  const TZipDialogRequest request = Request(TZipDialogKind::Information, answer.Buttons, "Invalid zip entry!");
  std::string password = "unchanged";
  std::string caption;
  std::vector<LayoutRect> buttons;
  int clientWidth = 0;
  const test::ModalAnswerer answerer([&](const std::string& shown) {
    caption = shown;
    // The dialog the answerer found: under load it may not be the active
    // window yet.
    const HWND box = win32::ActiveModalWindow();
    // The client width is kept for the centring check below.
    clientWidth = ClientSize(box).Width;
    // The children are walked in z order and only Button-class windows are collected, so the text
    // and other controls are left out.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t kind[16] = {};
      GetClassNameW(child, kind, 16);
      if (lstrcmpiW(kind, L"Button") == 0) buttons.push_back(RectIn(box, child));
    }
    // A key goes to the focused control, as a typed one would; 0 closes the box by the frame with
    // WM_CLOSE.
    if (answer.Key) {
      PostKey(GetFocus(), static_cast<WPARAM>(answer.Key));
    } else {
      PostMessageW(box, WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(dialog.Execute(request, password), answer.Expected);
  EXPECT_EQ(caption, ApplicationTitle);  // a box without a title of its own
  EXPECT_EQ(beeps, 1);
  // An information box leaves the password untouched.
  EXPECT_EQ(password, "unchanged");
  // One row, centred: the same top, the gaps equal on both sides.
  ASSERT_EQ(buttons.size(), request.Buttons.size());
  for (const LayoutRect& button : buttons) EXPECT_EQ(button.Top, buttons.front().Top);
  const int leftGap = buttons.front().Left;
  const int rightGap = clientWidth - (buttons.back().Left + buttons.back().Width);
  // The gaps may differ by one pixel, since an odd leftover width cannot split evenly.
  EXPECT_LE(std::abs(leftGap - rightGap), 1);
}

// Escape on an OK-only box gives ZdrOK and on Yes/No gives ZdrNo, following EscapeResult, while
// the frame gives ZdrCancel even when there is no Cancel button.
INSTANTIATE_TEST_SUITE_P(
    Keys, ZipDialogTest,
    ::testing::Values(ZipAnswer{"OkEnter", ZdbOK, VK_RETURN, ZdrOK}, ZipAnswer{"OkEscape", ZdbOK, VK_ESCAPE, ZdrOK},
                      ZipAnswer{"OkFrame", ZdbOK, 0, ZdrCancel},
                      ZipAnswer{"YesNoEnter", ZdbYes | ZdbNo, VK_RETURN, ZdrYes},
                      ZipAnswer{"YesNoEscape", ZdbYes | ZdbNo, VK_ESCAPE, ZdrNo},
                      ZipAnswer{"RetryCancelEscape", ZdbRetry | ZdbCancel, VK_ESCAPE, ZdrCancel},
                      ZipAnswer{"RetryCancelEnter", ZdbRetry | ZdbCancel, VK_RETURN, ZdrRetry}),
    [](const ::testing::TestParamInfo<ZipAnswer>& info) { return std::string(info.param.Name); });

TEST_F(Win32Test, TheZipPasswordDialogReturnsTheMaskedTextSilently) {
  ZipDialogBox dialog;
  int beeps = 0;
  dialog.SetBeep([&beeps] { ++beeps; });
  TZipDialogRequest request = Request(TZipDialogKind::Password, ZdbOK | ZdbCancel | ZdbAll, "Enter Password ");
  // The limit reaches the edit and is read back with EM_GETLIMITTEXT as 5.
  request.MaxPasswordLength = 5;
  std::string caption;
  const test::ModalAnswerer answerer([&](const std::string& shown) {
    caption = shown;
    const HWND box = win32::ActiveModalWindow();
    const HWND edit = FindWindowExW(box, nullptr, L"Edit", nullptr);
    // Answered whatever is found: a dialog left open would hang the test.
    EXPECT_NE(edit, nullptr);
    if (edit) {
      EXPECT_EQ(GetFocus(), edit);
      EXPECT_TRUE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_PASSWORD);
      EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 5);
    }
    // Four characters, under the limit of 5, are typed into the open dialog and confirmed with
    // Enter, and Execute hands them back in password.
    test::ModalAnswerer::TypeIntoOpenDialog("segr");
    test::ModalAnswerer::PressEnterInOpenDialog();
  });
  std::string password;
  EXPECT_EQ(dialog.Execute(request, password), ZdrOK);
  EXPECT_EQ(caption, "Password");
  EXPECT_EQ(password, "segr");
  // A password request makes no beep.
  EXPECT_EQ(beeps, 0);
}

// The shell's progress window ------------------------------------------------

TEST_F(Win32Test, TheShellProgressWindowShowsTheItemAndTheShareDone) {
  ShellProgressWindow window;
  window.Open("Copying...");
  ASSERT_NE(window.Window(), nullptr);
  EXPECT_TRUE(IsWindowVisible(window.Window()));
  EXPECT_EQ(WindowText(window.Window()), "Copying...");
  EXPECT_TRUE(window.Bar().ShowsMarquee());
  // ItemText keeps only the file name of the path; 250 of 1000 ends the marquee and fills the bar
  // to 250.
  window.Update("C:\\VornZAV\\ArchiviVuoti\\Pazienti.db", 250, 1000);
  EXPECT_EQ(window.ItemText(), "Pazienti.db");
  EXPECT_FALSE(window.Bar().ShowsMarquee());
  EXPECT_EQ(window.Bar().ShownPosition(), 250);
  // A total of 0 means the total is unknown and brings the marquee back.
  window.Update("C:\\x", 5, 0);  // total not known
  EXPECT_TRUE(window.Bar().ShowsMarquee());
  window.KeepAlive();
  window.Close();
  EXPECT_FALSE(IsWindowVisible(window.Window()));
}

// The PNG encoder --------------------------------------------------------------

// Reads a PNG back: the chunks and their CRCs, the inflated rows unfiltered.
Picture DecodePng(const std::vector<uint8_t>& png) {
  // at() is bounds-checked, so a truncated file throws rather than being read past its end.
  const auto be32 = [&png](size_t at) {
    return (uint32_t(png.at(at)) << 24) | (uint32_t(png.at(at + 1)) << 16) | (uint32_t(png.at(at + 2)) << 8) |
           png.at(at + 3);
  };
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  Picture picture;
  std::vector<uint8_t> data;
  std::vector<std::string> chunks;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data,
  // hence 4 + length bytes from at + 4; the loop stops when the 12 bytes of length, type and CRC
  // no longer fit.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = be32(at);
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    chunks.push_back(type);
    const uLong crc = crc32(0, png.data() + at + 4, 4 + length);
    EXPECT_EQ(be32(at + 8 + length), crc) << type;
    if (type == "IHDR") {
      picture.Width = static_cast<int>(be32(at + 8));
      picture.Height = static_cast<int>(be32(at + 12));
      // Bit depth 8 and colour type 2 mean truecolour without alpha, 3 bytes per pixel.
      EXPECT_EQ(png[at + 16], 8);  // bits
      EXPECT_EQ(png[at + 17], 2);  // RGB
    } else if (type == "IDAT") {
      data.insert(data.end(), png.begin() + static_cast<long>(at) + 8,
                  png.begin() + static_cast<long>(at) + 8 + length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Each row is one filter byte plus 3 bytes per pixel, so a width of 257 gives 772 bytes.
  const size_t stride = 1 + 3 * static_cast<size_t>(picture.Width);
  std::vector<uint8_t> raw(stride * static_cast<size_t>(picture.Height));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // All IDAT data together is one zlib stream, and it must inflate to exactly the size of the
  // rows.
  EXPECT_EQ(uncompress(raw.data(), &rawSize, data.data(), static_cast<uLong>(data.size())), Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  for (int y = 0; y < picture.Height; ++y) {
    uint8_t* row = raw.data() + stride * static_cast<size_t>(y);
    EXPECT_EQ(row[0], 1);  // Sub
    // Undoing Sub adds to each byte the byte of the same colour one pixel to the left, 3 back;
    // index 0 is the filter byte and bytes 1..3 have no left neighbour, so the loop starts at 4.
    for (size_t i = 4; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 3]);
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = row + 1 + 3 * static_cast<size_t>(x);
      // Pixels are kept as 0xRRGGBB, the form the test builds them in.
      picture.Pixels.push_back((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
    }
  }
  return picture;
}

TEST(PngTest, ReadsBackAsThePictureItWasMadeOf) {
  // The sizes cover a single pixel, a small odd size, and a width above 256.
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{257, 33}}) {
    Picture picture{width, height, {}};
    uint32_t seed = 12345;
    for (int i = 0; i < width * height; ++i) {
      // A linear congruential sequence gives the same pseudo-random pixels on each run, masked to
      // 24 bits to match what DecodePng returns.
      seed = seed * 1103515245u + 12345u;
      picture.Pixels.push_back((seed >> 8) & 0xFFFFFF);
    }
    const Picture back = DecodePng(EncodePng(picture));
    EXPECT_EQ(back.Width, width);
    EXPECT_EQ(back.Height, height);
    EXPECT_EQ(back.Pixels, picture.Pixels);
  }
  // A pixel count that does not match width times height, and a 0 by 0 picture, are both refused.
  EXPECT_THROW(EncodePng(Picture{2, 2, {0, 0, 0}}), std::invalid_argument);
  EXPECT_THROW(EncodePng(Picture{0, 0, {}}), std::invalid_argument);
}

// What the manifest gives ----------------------------------------------------

TEST_F(Win32Test, TheManifestMakesUtf8TheCodePageAndTheProgramAwareOfEachMonitorsDpi) {
  // Code page 65001 is UTF-8; GetACP reports the active code page the process runs with.
  EXPECT_EQ(GetACP(), 65001u);
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(void);
  using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // The two exports are looked up at run time, since older Windows lacks them; a missing one skips
  // the test.
  const auto context = reinterpret_cast<GetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<GetAwareness>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (!context || !awareness) GTEST_SKIP() << "a Windows before 10 (1607) knows no per-monitor awareness";
  EXPECT_EQ(awareness(context()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST_F(Win32Test, VORN_ON_REAL_WINDOWS(ThePerMonitorAwarenessIsThatOfVersionTwo)) {
  VORN_SKIP_UNDER_WINE("wine 8 gives the manifest's per-monitor awareness in its first version only");
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(void);
  using AreEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto context = reinterpret_cast<GetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto equal = reinterpret_cast<AreEqual>(
      reinterpret_cast<void*>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
  if (!context || !equal) GTEST_SKIP() << "a Windows before 10 (1703) knows no per-monitor awareness v2";
  // Dialogs and their fonts follow the monitor, the frame scales with it.
  EXPECT_TRUE(equal(context(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
}

TEST_F(MainWindowTest, TheCommonControlsAreThoseOfVersionSix) {
  // The marquee bar and the desktop's visual style need version 6, which
  // only the manifest gives.
  // The library the program's calls of the common controls were bound to.
  HMODULE library = nullptr;
  // FROM_ADDRESS finds the module holding InitCommonControlsEx as this program bound it;
  // UNCHANGED_REFCOUNT leaves its reference count alone, so nothing has to be freed.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&InitCommonControlsEx)), &library));
  // Version 6 is the side-by-side assembly, never the system folder's copy.
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(library, path, MAX_PATH);
  std::string file = Utf8(path);
  // The path is lower-cased because its case can vary, and the check then looks for the version-6
  // side-by-side folder name.
  for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(file.find("microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos) << file;
}

}  // namespace
}  // namespace vorn::win32
