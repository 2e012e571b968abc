// The Qt main window: what the core's behaviour needs from Qt (the buttons'
// clicks and keys, the frame's close button, the access dialog's own
// buttons, the event loop kept alive during a transfer, the hourglass) and
// the widgets built from the layout table, with their anchors.
#include "app/qt/MainWindow.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "app/qt/PasswordDialog.h"
#include "tests/app/qt/QtTestSupport.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary drive, a main window and the access dialog, so no state is
// carried from one test to the next.
class QtSetupZAVTest : public test::QtTest {
 protected:
  test::TempDrive drive;
  QtSetup_ZAV window;
  TFrmPassWord dialog;
};

// The dialog's own "Annulla" and its frame's close button, with the right
// password typed, end the program.
TEST_F(QtSetupZAVTest, AnnullaAndTheDialogsCloseButtonRejectThePassword) {
  // Both ways of rejecting run in one test; SCOPED_TRACE tells which pass failed.
  for (const bool closeButton : {false, true}) {
    SCOPED_TRACE(closeButton ? "close button" : "Annulla");
    // A new window for each pass: the show handler runs only once per window, so a second show of
    // the same window would open no dialog.
    QtSetup_ZAV shown;
    shown.SetAccessDialog(&dialog);
    // Runs while the dialog's modal loop is open. It types the right password and then rejects, so
    // the rejection is tested with a valid password.
    test::QtModalAnswerer answerer([&](QWidget* modal) {
      ASSERT_EQ(modal, &dialog);
      dialog.Password->insert(QStringLiteral("quimbel"));
      if (closeButton) {
        dialog.close();
      } else {
        dialog.CancelBtn->click();
      }
    });
    // show() runs the show handler, which opens the dialog modally; by the time show() returns,
    // the answerer has already acted, so the checks below need no event loop.
    shown.show();
    EXPECT_EQ(answerer.DialogsAnswered(), 1);
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_TRUE(shown.TerminateRequested());
    // The empty-archives folder must exist even though the password was rejected.
    EXPECT_TRUE(fs::is_directory(drive.C() / "VornZAV" / "ArchiviVuoti"));
    // The loop must end with code 0, which shows that the request to end the program queued while
    // the dialog was answered was served.
    EXPECT_EQ(test::RunMessageLoop(), 0);
  }
}

// The show handler runs when the window is first shown, not again when it is
// shown after a minimise (a spontaneous show).
TEST_F(QtSetupZAVTest, TheShowHandlerRunsOnceAndTheWindowStaysUpAfterAFolderError) {
  // A plain file named VornZAV stands where the folder should be created, which causes the folder
  // error behind the single box expected below.
  std::ofstream(drive.C() / "VornZAV") << "in the way";
  window.SetAccessDialog(&dialog);
  test::QtModalAnswerer answerer([&](QWidget*) {
    dialog.Password->insert(QStringLiteral("quimbel"));
    dialog.OKBtn->click();
  });
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(answerer.Boxes().size(), 1u);
  // Hiding and showing again must not run the show handler a second time, so the count of answered
  // dialogs stays at 1.
  window.hide();
  window.show();
  EXPECT_EQ(answerer.DialogsAnswered(), 1);
}

TEST_F(QtSetupZAVTest, WorkKeepsTheWindowAlive) {
  // The transfer starts with 100000 bytes expected; the Work call reports 65536. The zero-delay
  // timer can only have fired if Work itself processed pending events.
  window.FtpClient1WorkBegin(nullptr, wmRead, 100000);
  bool delivered = false;
  QTimer::singleShot(0, [&] { delivered = true; });
  window.FtpClient1Work(nullptr, wmRead, 65536);
  EXPECT_TRUE(delivered);  // pending messages were processed
}

TEST_F(QtSetupZAVTest, ButtonsAndTheirKeysRunTheirSteps) {
  std::vector<TStepButton> runs;
  for (TStepButton button : {TStepButton::BtnAvanti, TStepButton::BtnDBE, TStepButton::BtnZAV, TStepButton::BtnAlias,
                             TStepButton::AllineaVersione}) {
    // Each step records its sender, so the order of the recorded senders shows which button ran
    // which step.
    window.InstallStep(button, [&runs](TStepButton sender) { runs.push_back(sender); });
  }
  window.BtnAvanti->click();
  window.BtnDBE->click();
  window.BtnZAV->click();
  window.BtnAlias->click();
  window.AllineaVersione->click();
  EXPECT_EQ(runs, (std::vector<TStepButton>{TStepButton::BtnAvanti, TStepButton::BtnDBE, TStepButton::BtnZAV,
                                            TStepButton::BtnAlias, TStepButton::AllineaVersione}));

  // Return and Enter press the focused button as Space does; with a modifier they do not.
  runs.clear();
  // Three keys are sent: Return, keypad Enter and Ctrl+Return. Only the first two must press the
  // button, hence two BtnZAV runs below.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                       std::pair{Qt::Key_Enter, Qt::KeypadModifier},
                                       std::pair{Qt::Key_Return, Qt::ControlModifier}}) {
    // Each key gets both a press and a release, as a real keystroke would.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(window.BtnZAV, &press);
    QApplication::sendEvent(window.BtnZAV, &release);
  }
  EXPECT_EQ(runs, (std::vector<TStepButton>{TStepButton::BtnZAV, TStepButton::BtnZAV}));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Return on the exit button must ask the program to end, like a click.
  QApplication::sendEvent(window.Button3, &enter);
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_EQ(test::RunMessageLoop(), 0);
}

// The bar as drawn, not only as the steps see it.
TEST_F(QtSetupZAVTest, TheDrawnBarIsEmptyAfterABusyStep) {
  // The step reports an unknown size (-1) and a total of 0, then 4096 bytes read; the drawn bar
  // must stay at 0 of 100 and not jump or overflow.
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    window.Work().ExpectedDownloadSize = -1;
    window.FtpClient1WorkBegin(nullptr, wmRead, 0);
    window.FtpClient1Work(nullptr, wmRead, 4096);
  });
  window.BtnZAV->click();
  EXPECT_EQ(window.Barrazza().maximum(), 100);
  EXPECT_EQ(window.Barrazza().value(), 0);
}

TEST_F(QtSetupZAVTest, TheFramesCloseButtonWaitsForARunningStep) {
  bool closedDuringStep = true;
  // Closing from inside a running step must be refused (close() returns false), but the request to
  // end the program is still recorded.
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) { closedDuringStep = window.close(); });
  window.BtnZAV->click();
  EXPECT_FALSE(closedDuringStep);
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_EQ(test::RunMessageLoop(), 0);

  // With no step running, the same close is accepted at once.
  QtSetup_ZAV idle;
  EXPECT_TRUE(idle.close());
  EXPECT_TRUE(idle.TerminateRequested());
}

TEST_F(QtSetupZAVTest, MessageBoxIcons) {
  // Each box is answered with OK and recorded. Error boxes and exception boxes use the critical
  // icon; the exception box also carries the program's caption.
  test::QtModalAnswerer answerer;
  window.ShowMessageBox(MessageBoxKind::Error, "a");
  window.ShowMessageBox(MessageBoxKind::Information, "b");
  window.ShowExceptionBox("c");
  ASSERT_EQ(answerer.Boxes().size(), 3u);
  EXPECT_EQ(answerer.Boxes()[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.Boxes()[1].Icon, QMessageBox::Information);
  EXPECT_EQ(answerer.Boxes()[2].Icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.Boxes()[2].Caption, QStringLiteral("VORN - Zavario"));
}

TEST_F(QtSetupZAVTest, HourglassIsSetOnceAndCleared) {
  window.SetHourglass(true);
  // Setting the hourglass twice must push Qt's override cursor only once, because a single restore
  // pops one entry and the pointer must be back to normal after one clear.
  window.SetHourglass(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  window.SetHourglass(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Layout -------------------------------------------------------------------------

TEST_F(QtSetupZAVTest, ControlsSitWhereTheWindowLaysThemOut) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Setup VORN - TORVEL Zavario - Ver. 1.0 - Rel. 30/05/2023"));
  // The sizes and positions are the exact values of the layout table, before any resize.
  EXPECT_EQ(window.size(), QSize(635, 273));
  EXPECT_EQ(window.BtnAvanti->geometry(), QRect(391, 224, 115, 25));
  EXPECT_EQ(window.BtnAvanti->text(), QStringLiteral("Installa/Aggiorna"));
  EXPECT_EQ(window.Button3->geometry(), QRect(512, 224, 115, 25));
  EXPECT_EQ(window.Button3->text(), QStringLiteral("Uscita"));
  EXPECT_EQ(window.BtnDBE->geometry(), QRect(8, 8, 174, 35));
  EXPECT_EQ(window.BtnDBE->text(), QStringLiteral("Download ed Installa DBE"));
  EXPECT_EQ(window.BtnZAV->geometry(), QRect(8, 44, 174, 35));
  EXPECT_EQ(window.BtnZAV->text(), QStringLiteral("Zavario"));
  EXPECT_EQ(window.BtnAlias->geometry(), QRect(8, 80, 174, 35));
  EXPECT_EQ(window.BtnAlias->text(), QStringLiteral("Alias e sistemazione file"));
  EXPECT_EQ(window.MemoSpace->geometry(), QRect(192, 8, 435, 193));
  EXPECT_EQ(window.Barrazza().geometry(), QRect(8, 207, 619, 14));
  EXPECT_EQ(window.BarrazzaTotale().geometry(), QRect(8, 225, 377, 23));
  EXPECT_EQ(window.StatusBar1->geometry(), QRect(0, 254, 635, 19));
  EXPECT_EQ(window.Image1->geometry(), QRect(8, 121, 174, 80));
  EXPECT_EQ(window.AllineaVersione->geometry(), QRect(496, 18, 107, 25));
  EXPECT_EQ(window.AllineaVersione->text(), QStringLiteral("AllineaVersione"));
  EXPECT_TRUE(window.AllineaVersione->isHidden());
}

TEST_F(QtSetupZAVTest, AnchorsMoveAndGrowTheControlsOnResize) {
  // The first resize happens before the window is shown, so it is flushed with processEvents;
  // after show(), the second resize is applied at once.
  window.resize(735, 323);  // 100 wider, 50 taller
  QCoreApplication::processEvents();
  window.show();  // resize events reach a shown window at once
  window.resize(735, 323);
  // With the window 100 wider and 50 taller: controls anchored right and bottom move by (100, 50),
  // the log grows by the same amounts, and controls anchored top-left do not move.
  EXPECT_EQ(window.BtnAvanti->geometry(), QRect(491, 274, 115, 25));
  EXPECT_EQ(window.Button3->geometry(), QRect(612, 274, 115, 25));
  EXPECT_EQ(window.BtnDBE->geometry(), QRect(8, 8, 174, 35));
  EXPECT_EQ(window.BtnAlias->geometry(), QRect(8, 80, 174, 35));
  EXPECT_EQ(window.MemoSpace->geometry(), QRect(192, 8, 535, 243));
  EXPECT_EQ(window.Barrazza().geometry(), QRect(108, 257, 619, 14));
  EXPECT_EQ(window.BarrazzaTotale().geometry(), QRect(108, 275, 377, 23));
  EXPECT_EQ(window.StatusBar1->geometry(), QRect(0, 304, 735, 19));
  EXPECT_EQ(window.Image1->geometry(), QRect(8, 121, 174, 80));
  EXPECT_EQ(window.AllineaVersione->geometry(), QRect(496, 18, 107, 25));

  // Shrinking back must restore the original geometry exactly, so anchors keep fixed distances to
  // the edges rather than adding up changes.
  window.resize(635, 273);
  EXPECT_EQ(window.MemoSpace->geometry(), QRect(192, 8, 435, 193));
  EXPECT_EQ(window.StatusBar1->geometry(), QRect(0, 254, 635, 19));
}

TEST_F(QtSetupZAVTest, TabOrderFollowsTheButtonsThenTheLog) {
  // The bars take no focus; the hidden button comes last.
  const std::vector<const QWidget*> expected = {window.BtnAvanti, window.Button3,  window.BtnDBE,
                                                window.BtnZAV,    window.BtnAlias, window.MemoSpace,
                                                window.AllineaVersione};
  std::vector<const QWidget*> chain;
  const QWidget* widget = window.BtnAvanti;
  // The walk follows Qt's focus chain from BtnAvanti and keeps only the expected widgets. It stops
  // when the chain wraps around or all seven were found, so other widgets in between do not matter
  // but their order does.
  do {
    if (std::find(expected.begin(), expected.end(), widget) != expected.end()) chain.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != window.BtnAvanti && chain.size() < expected.size());
  EXPECT_EQ(chain, expected);
  EXPECT_EQ(window.Barrazza().focusPolicy(), Qt::NoFocus);
}

TEST_F(QtSetupZAVTest, FontsAndColours) {
  // QFontInfo reports the font actually matched, not only the one requested.
  const QFontInfo windowFont(window.BtnAvanti->font());
  EXPECT_EQ(windowFont.family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(window.font().pixelSize(), 11);
  EXPECT_FALSE(window.font().bold());

  EXPECT_TRUE(window.MemoSpace->isReadOnly());
  EXPECT_EQ(window.MemoSpace->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(window.MemoSpace->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(window.MemoSpace->font().bold());
  const QFontInfo logFont(window.MemoSpace->font());
  EXPECT_EQ(logFont.family(), QStringLiteral("Tahoma"));
  EXPECT_TRUE(logFont.bold());
  EXPECT_EQ(logFont.pixelSize(), 11);
  EXPECT_EQ(window.MemoSpace->font().pixelSize(), 11);
  // The log draws red text on the tooltip background colour, and the window takes the button
  // colour.
  EXPECT_EQ(window.MemoSpace->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_EQ(window.MemoSpace->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
  EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));

  EXPECT_EQ(window.Barrazza().Max(), 100);
  // The total bar counts 9 steps, while the transfer bar works in percent.
  EXPECT_EQ(window.BarrazzaTotale().Max(), 9);
  EXPECT_EQ(window.Barrazza().Position(), 0);
  EXPECT_FALSE(window.Image1->pixmap().isNull());
}

TEST_F(QtSetupZAVTest, StatusBarHasTwoPanelsOf300) {
  const auto panels = window.StatusBar1->findChildren<QLabel*>();
  ASSERT_EQ(panels.size(), 2);
  for (const QLabel* panel : panels) EXPECT_EQ(panel->width(), 300);
  // Edge to edge: the second starts where the first ends, also after a resize.
  window.show();
  window.resize(735, 323);
  // Positions are sorted because findChildren gives no guarantee of the visual order; after the
  // resize, the panels must still sit edge to edge at 0 and 300.
  QList<int> lefts = {panels[0]->x(), panels[1]->x()};
  std::sort(lefts.begin(), lefts.end());
  EXPECT_EQ(lefts, (QList<int>{0, 300}));
  // Each panel's text must read back as it was set, with panel indexes starting at 0.
  window.SetStatusPanel(0, "Total size: 12 Kb");
  window.SetStatusPanel(1, "3 files");
  EXPECT_EQ(window.StatusPanel(0), "Total size: 12 Kb");
  EXPECT_EQ(window.StatusPanel(1), "3 files");
}

}  // namespace
}  // namespace vorn
