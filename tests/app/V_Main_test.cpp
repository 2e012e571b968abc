// The main window's behaviour, on the window of the front end under test:
// start-up and the working folders, the log line, the handlers of the FTP
// client's and the zip component's events, the step buttons with their error
// box and guard, and the end of the program.
#include "app/V_Main.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/Frm_PassWord.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "tests/app/AppTestSupport.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Answers the access dialog by typing text and pressing Enter (OK).
std::function<void()> Typing(const char* text) {
  // Captures only a pointer; the tests pass string literals, which outlive the closure.
  return [text] {
    test::ModalAnswerer::TypeIntoOpenDialog(text);
    test::ModalAnswerer::PressEnterInOpenDialog();
  };
}

// Each test gets a temporary drive, a fresh main window and a fresh access dialog.
class SetupZAVTest : public test::FrontEndTest {
 protected:
  const WorkingFolders& Folders() const { return window.Work().Folders; }

  // Splits LogText at its newlines, giving one entry per log line.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream text(window.LogText());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // Shows the window, answering the access dialog with action.
  std::vector<test::ShownBox> Start(const std::function<void()>& action) {
    // The dialog is attached before the window is shown. The answerer checks the dialog's caption
    // and runs action, and exactly one dialog must be answered.
    window.SetAccessDialog(dialog.get());
    test::ModalAnswerer answerer([&](const std::string& caption) {
      EXPECT_EQ(caption, "Password Dialog");
      action();
    });
    test::ShowMainWindow(window);
    EXPECT_EQ(answerer.DialogsAnswered(), 1);
    // Message boxes shown during start-up are returned for the test to check.
    return answerer.Boxes();
  }

  // Declared first, so the drive is set up before the window and dialog are built and is torn down
  // after them.
  test::TempDrive drive;
  std::unique_ptr<TSetup_ZAV> windowOwner = test::NewMainWindow();
  TSetup_ZAV& window = *windowOwner;
  std::unique_ptr<IAccessDialog> dialog = test::NewAccessDialog();
};

// Start-up -----------------------------------------------------------------

TEST_F(SetupZAVTest, RightPasswordSetsTheWorkingFoldersAndCreatesTheProductFolders) {
  // The accepted password.
  const auto boxes = Start(Typing("quimbel"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(window.TerminateRequested());

  EXPECT_EQ(Folders().TempPath, GetTempFolder());
  ASSERT_FALSE(Folders().TempPath.empty());
  // TempPath ends with a backslash, so InstTempDir is TempPath with Inst_Temp appended and no
  // separator added. InstTempDir has no trailing backslash, while ProductDir keeps one.
  EXPECT_EQ(Folders().TempPath.back(), '\\');
  EXPECT_EQ(Folders().InstTempDir, Folders().TempPath + "Inst_Temp");
  EXPECT_EQ(Folders().ProductDir, "C:\\VornZAV\\");

  EXPECT_TRUE(fs::is_directory(drive.Tmp() / "Inst_Temp"));
  // The product folder and its three subfolders are all created at start-up.
  for (const char* folder : {"VornZAV", "VornZAV/Referti_da_Inviare", "VornZAV/Referti_Inviati",
                             "VornZAV/ArchiviVuoti"}) {
    EXPECT_TRUE(fs::is_directory(drive.C() / folder)) << folder;
  }
}

struct RejectedEntry {
  const char* name;
  std::function<void()> action;
};

// Lets gtest print a case by its name instead of the bytes of the function object.
void PrintTo(const RejectedEntry& entry, std::ostream* out) { *out << entry.name; }

class RejectedPasswordTest : public SetupZAVTest, public ::testing::WithParamInterface<RejectedEntry> {};

// Folder creation does not depend on how the password check turns out; only the end of the program
// does.
TEST_P(RejectedPasswordTest, EndsTheProgramButStillCreatesTheFolders) {
  const auto boxes = Start(GetParam().action);
  EXPECT_TRUE(boxes.empty());  // no message for a wrong password
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_EQ(Folders().InstTempDir, GetTempFolder() + "Inst_Temp");
  EXPECT_EQ(Folders().ProductDir, "C:\\VornZAV\\");
  EXPECT_TRUE(fs::is_directory(drive.Tmp() / "Inst_Temp"));
  EXPECT_TRUE(fs::is_directory(drive.C() / "VornZAV" / "ArchiviVuoti"));
  EXPECT_TRUE(fs::is_directory(drive.C() / "VornZAV" / "Referti_Inviati"));

  // The request is served by the message loop once the show handler is over.
  EXPECT_EQ(test::RunMessageLoop(window), 0);
}

// The password compare is exact: a trailing blank, upper case or an empty entry all fail, and
// Escape cancels even after the right text.
INSTANTIATE_TEST_SUITE_P(
    Access, RejectedPasswordTest,
    ::testing::Values(RejectedEntry{"Wrong", Typing("sbagliata")},
                      RejectedEntry{"TrailingBlank", Typing("quimbel ")},
                      RejectedEntry{"UpperCase", Typing("QUIMBEL")},
                      RejectedEntry{"Empty", Typing("")},
                      RejectedEntry{"Escape",
                                    [] {
                                      test::ModalAnswerer::TypeIntoOpenDialog("quimbel");
                                      test::ModalAnswerer::PressEscapeInOpenDialog();
                                    }}),
    [](const ::testing::TestParamInfo<RejectedEntry>& info) { return std::string(info.param.name); });

TEST_F(SetupZAVTest, ExistingFoldersAreKeptWithoutAMessage) {
  fs::create_directories(drive.C() / "VornZAV" / "ArchiviVuoti");
  fs::create_directories(drive.C() / "VornZAV" / "Referti_Inviati");
  fs::create_directories(drive.C() / "VornZAV" / "Referti_da_Inviare");
  fs::create_directories(drive.Tmp() / "Inst_Temp");
  // Content already in an existing folder must survive start-up.
  std::ofstream(drive.C() / "VornZAV" / "ArchiviVuoti" / "keep.db") << "data";

  const auto boxes = Start(Typing("quimbel"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fs::exists(drive.C() / "VornZAV" / "ArchiviVuoti" / "keep.db"));
}

// Exactly one box is expected, with the program's caption and the error icon.
TEST_F(SetupZAVTest, AFolderThatCannotBeMadeIsReportedAndProductDirStaysRight) {
  // A file where the product folder should be: the folder test fails and so does the creation.
  std::ofstream(drive.C() / "VornZAV") << "in the way";

  const auto boxes = Start(Typing("quimbel"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "VORN - Zavario");
  // The top folder is named without its backslash, and a full stop is appended.
  EXPECT_EQ(boxes[0].Text, "Impossibile creare C:\\VornZAV.");
  EXPECT_TRUE(boxes[0].ErrorIcon);

  // The program keeps running, and the steps still copy into the product folder.
  EXPECT_FALSE(window.TerminateRequested());
  // ProductDir keeps its set value even though the folder could not be made.
  EXPECT_EQ(Folders().ProductDir, "C:\\VornZAV\\");
  EXPECT_EQ(Folders().InstTempDir, GetTempFolder() + "Inst_Temp");
  EXPECT_TRUE(fs::is_directory(drive.Tmp() / "Inst_Temp"));
}

TEST_F(SetupZAVTest, AFailedSubfolderIsNamedWithItsTrailingBackslash) {
  fs::create_directories(drive.C() / "VornZAV" / "Referti_da_Inviare");
  std::ofstream(drive.C() / "VornZAV" / "Referti_Inviati") << "in the way";

  const auto boxes = Start(Typing("quimbel"));
  ASSERT_EQ(boxes.size(), 1u);
  // A subfolder is named with its trailing backslash, followed by the full stop.
  EXPECT_EQ(boxes[0].Text, "Impossibile creare C:\\VornZAV\\Referti_Inviati\\.");
  // So ArchiviVuoti is created after Referti_Inviati.
  EXPECT_FALSE(fs::exists(drive.C() / "VornZAV" / "ArchiviVuoti"));  // later folders are not tried
  EXPECT_EQ(Folders().ProductDir, "C:\\VornZAV\\");
}

// The log line -------------------------------------------------------------

TEST_F(SetupZAVTest, LogLinesStartWithTheTimeInHoursMinutesSeconds) {
  // Callers supply the leading blank, and the time is put right before it.
  window.AddLogLine(" Controllo DBE...");
  window.AddLogLine(" ****************************************");
  window.AddLogLine(" città: già installato");
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  // The time is hh.mm.ss with dots and hours from 00 to 23, then one blank, then the text.
  const std::regex form("^([01][0-9]|2[0-3])\\.[0-5][0-9]\\.[0-5][0-9] (.*)$");
  const std::string expected[] = {"Controllo DBE...", "****************************************", "città: già installato"};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, form)) << lines[i];
    EXPECT_EQ(match[2], expected[i]);
  }
}

TEST_F(SetupZAVTest, StatusTextsAreLoggedWhateverTheStatusEvenWhenEmpty) {
  // Status text is logged whatever the status value is, and this handler adds its own leading
  // blank.
  window.FtpClient1Status(nullptr, hsResolving, "Resolving hostname 127.0.0.1.");
  window.FtpClient1Status(nullptr, ftpAborted, "");
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  // substr(8) skips the eight characters of hh.mm.ss.
  EXPECT_EQ(lines[0].substr(8), " Resolving hostname 127.0.0.1.");
  EXPECT_EQ(lines[1].size(), 9u);  // the time and a blank
  EXPECT_EQ(lines[1].back(), ' ');
}

// The download bar ------------------------------------------------------------

TEST_F(SetupZAVTest, WorkBeginTakesTheAnnouncedSize) {
  // A stale position is reset to 0, and the announced size becomes the maximum.
  window.Barrazza().SetPosition(40);
  window.FtpClient1WorkBegin(nullptr, wmRead, 123456);
  EXPECT_EQ(window.Barrazza().Max(), 123456);
  EXPECT_EQ(window.Barrazza().Position(), 0);
  EXPECT_FALSE(window.Barrazza().Busy());
}

TEST_F(SetupZAVTest, WorkBeginWithoutASizeFallsBackOnTheExpectedSize) {
  window.Work().ExpectedDownloadSize = 5000;
  // Both 0 and -1 count as no size, and the expected size takes over.
  for (int64_t none : {int64_t{0}, int64_t{-1}}) {
    window.FtpClient1WorkBegin(nullptr, wmRead, none);
    EXPECT_EQ(window.Barrazza().Max(), 5000);
    EXPECT_FALSE(window.Barrazza().Busy());
  }
}

// With -1 expected as well, the bar goes busy instead of taking a bad maximum, and its position is
// reset.
TEST_F(SetupZAVTest, WorkBeginWithNoSizeAnywhereGivesABusyBarInsteadOfAnError) {
  window.Work().ExpectedDownloadSize = -1;
  window.Barrazza().SetPosition(7);
  EXPECT_NO_THROW(window.FtpClient1WorkBegin(nullptr, wmRead, 0));
  EXPECT_TRUE(window.Barrazza().Busy());
  EXPECT_EQ(window.Barrazza().Position(), 0);
  // The transfer goes on moving it; a later download with a size is ordinary again.
  window.FtpClient1Work(nullptr, wmRead, 32768);
  EXPECT_EQ(window.Barrazza().Position(), 32768);
  window.FtpClient1WorkBegin(nullptr, wmRead, 1000);
  EXPECT_FALSE(window.Barrazza().Busy());
  EXPECT_EQ(window.Barrazza().Max(), 1000);
}

TEST_F(SetupZAVTest, CountsAreCutToTheirLow32Bits) {
  // Only the low 32 bits are kept: 2^32 + 16 gives a maximum of 16, and a count of 2^32 + 5 gives
  // position 5.
  window.FtpClient1WorkBegin(nullptr, wmRead, (int64_t{1} << 32) + 16);
  EXPECT_EQ(window.Barrazza().Max(), 16);
  window.FtpClient1Work(nullptr, wmRead, (int64_t{1} << 32) + 5);
  EXPECT_EQ(window.Barrazza().Position(), 5);
  // Between 2 and 4 GB the low bits are negative: busy, not an error.
  EXPECT_NO_THROW(window.FtpClient1WorkBegin(nullptr, wmRead, int64_t{3} << 30));
  EXPECT_TRUE(window.Barrazza().Busy());
}

TEST_F(SetupZAVTest, WorkMovesTheBar) {
  window.FtpClient1WorkBegin(nullptr, wmRead, 100000);
  window.FtpClient1Work(nullptr, wmRead, 65536);
  EXPECT_EQ(window.Barrazza().Position(), 65536);
}

// The unpacking events ----------------------------------------------------------

class FakeDetails : public TZUProgressDetails {
 public:
  // Only the order, total size, total count, item position and item size vary; the other fields
  // return fixed values.
  FakeDetails(TZUProgressType order, int64_t totalSize = 0, int64_t totalCount = 0, int64_t itemPosition = 0,
              int64_t itemSize = 0)
      : order_(order), totalSize_(totalSize), totalCount_(totalCount), itemPosition_(itemPosition),
        itemSize_(itemSize) {}
  int64_t BytesWritten() const override { return 0; }
  int64_t Delta() const override { return 0; }
  std::string ItemName() const override { return "ZAV/Pontex.exe"; }
  int32_t ItemNumber() const override { return 1; }
  int64_t ItemPosition() const override { return itemPosition_; }
  int64_t ItemSize() const override { return itemSize_; }
  TZUProgressType Order() const override { return order_; }
  bool Stop() const override { return false; }
  int64_t TotalCount() const override { return totalCount_; }
  int64_t TotalPosition() const override { return 0; }
  int64_t TotalSize() const override { return totalSize_; }
  void SetStop(bool) override {}

 private:
  TZUProgressType order_;
  int64_t totalSize_, totalCount_, itemPosition_, itemSize_;
};

// Takes an rvalue so tests can pass a temporary; the handler receives it as an lvalue.
void Progress(TSetup_ZAV& window, TZUProgressDetails&& details) { window.ZipUnpacker1Progress(nullptr, details); }

TEST_F(SetupZAVTest, TotalsFillTheStatusPanelsAndScaleTheBarInKilobytes) {
  window.Barrazza().SetPosition(50);
  // The file count and the total size arrive as separate events, and each fills its own panel.
  Progress(window, FakeDetails(TotalFiles2Process, 0, 12));
  Progress(window, FakeDetails(TotalSize2Process, 5000));
  EXPECT_EQ(window.StatusPanel(1), "12 files");
  // 5000 bytes divided by 1024 is 4 whole kilobytes. That value is shown in panel 0 and used as
  // the bar's maximum.
  EXPECT_EQ(window.StatusPanel(0), "Total size: 4 Kb");
  EXPECT_EQ(window.Barrazza().Max(), 4);
  EXPECT_EQ(window.Barrazza().Position(), 0);
}

TEST_F(SetupZAVTest, AnArchiveUnderOneKilobyteShowsZeroKb) {
  // 1023 / 1024 is 0: the panel shows 0 Kb and the maximum becomes 0, without turning the bar
  // busy.
  Progress(window, FakeDetails(TotalSize2Process, 1023));
  EXPECT_EQ(window.StatusPanel(0), "Total size: 0 Kb");
  EXPECT_EQ(window.Barrazza().Max(), 0);
  EXPECT_FALSE(window.Barrazza().Busy());
}

TEST_F(SetupZAVTest, ItemEventsMoveTheBarByTheEntrysPercentage) {
  Progress(window, FakeDetails(TotalSize2Process, 300 * 1024));
  // The position is the entry's percentage, so 750 of 1000 gives 75. It is not bytes scaled to the
  // 300 Kb maximum.
  Progress(window, FakeDetails(ProgressUpdate, 0, 0, 750, 1000));
  EXPECT_EQ(window.Barrazza().Position(), 75);
  // EndOfItem leaves the position where it is, while NewFile resets it to 0.
  Progress(window, FakeDetails(EndOfItem));
  EXPECT_EQ(window.Barrazza().Position(), 75);
  Progress(window, FakeDetails(NewFile));
  EXPECT_EQ(window.Barrazza().Position(), 0);
  Progress(window, FakeDetails(ProgressUpdate, 0, 0, 10, 0));  // no size: 0 per cent
  EXPECT_EQ(window.Barrazza().Position(), 0);
}

TEST_F(SetupZAVTest, EndOfBatchEmptiesBothPanels) {
  Progress(window, FakeDetails(TotalFiles2Process, 0, 3));
  Progress(window, FakeDetails(TotalSize2Process, 4096));
  Progress(window, FakeDetails(ProgressUpdate, 0, 0, 1, 2));
  // EndOfBatch clears both panels and the bar's position.
  Progress(window, FakeDetails(EndOfBatch));
  EXPECT_EQ(window.StatusPanel(0), "");
  EXPECT_EQ(window.StatusPanel(1), "");
  EXPECT_EQ(window.Barrazza().Position(), 0);
}

TEST_F(SetupZAVTest, ExtraEventsChangeNothing) {
  window.SetStatusPanel(0, "a");
  window.SetStatusPanel(1, "b");
  window.Barrazza().SetPosition(3);
  // NewExtra and ExtraUpdate leave the panels and the bar untouched.
  Progress(window, FakeDetails(NewExtra));
  Progress(window, FakeDetails(ExtraUpdate));
  EXPECT_EQ(window.StatusPanel(0), "a");
  EXPECT_EQ(window.StatusPanel(1), "b");
  EXPECT_EQ(window.Barrazza().Position(), 3);
  // Only panels 0 and 1 exist, so index 2 throws std::out_of_range.
  EXPECT_THROW(window.SetStatusPanel(2, "x"), std::out_of_range);
}

// The sequence's bar counts its nine steps; the per-item bar a percentage
// until a size is known.
TEST_F(SetupZAVTest, TheBarsOpenEmptyAtTheirMaxima) {
  // Before any step, the per-item bar has a maximum of 100 and the sequence bar a maximum of 9.
  EXPECT_EQ(window.Barrazza().Max(), 100);
  EXPECT_EQ(window.BarrazzaTotale().Max(), 9);
  for (IProgressBar* bar : {&window.Barrazza(), &window.BarrazzaTotale()}) {
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_FALSE(bar->Busy());
  }
}

// Step buttons, the error box and the end of the program ---------------------------

TEST_F(SetupZAVTest, StepButtonsDoNothingUntilAStepIsInstalled) {
  test::ModalAnswerer answerer;
  // With no step installed, a click shows no box and logs nothing.
  window.StepButtonClicked(TStepButton::BtnAvanti);
  window.StepButtonClicked(TStepButton::BtnDBE);
  window.StepButtonClicked(TStepButton::AllineaVersione);
  EXPECT_TRUE(answerer.Boxes().empty());
  EXPECT_TRUE(window.LogText().empty());
}

TEST_F(SetupZAVTest, EachButtonRunsItsOwnStepWithItselfAsSender) {
  const TStepButton buttons[] = {TStepButton::BtnAvanti, TStepButton::BtnDBE, TStepButton::BtnZAV,
                                 TStepButton::BtnAlias, TStepButton::AllineaVersione};
  std::vector<std::pair<TStepButton, TStepButton>> runs;
  for (TStepButton button : buttons) {
    // Each step records the button it was installed for and the sender it receives.
    window.InstallStep(button, [&runs, button](TStepButton sender) { runs.emplace_back(button, sender); });
  }
  // Clicks come by the buttons' names in the layout; other names do nothing.
  for (TStepButton button : buttons) window.ButtonClicked(ButtonName(button));
  window.ButtonClicked("MemoSpace");
  window.ButtonClicked("btnavanti");
  ASSERT_EQ(runs.size(), 5u);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i], std::make_pair(buttons[i], buttons[i]));
  }
  EXPECT_FALSE(window.TerminateRequested());
  // Button3 ends the program rather than running a step.
  window.ButtonClicked("Button3");
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_STREQ(ButtonName(TStepButton::BtnAvanti), "BtnAvanti");
  EXPECT_STREQ(ButtonName(TStepButton::AllineaVersione), "AllineaVersione");
  EXPECT_EQ(window.ButtonCaption(TStepButton::BtnAvanti), "Installa/Aggiorna");
  // Captions are kept apart from names and can be changed.
  window.SetButtonCaption(TStepButton::BtnAvanti, "Fine");
  EXPECT_EQ(window.ButtonCaption(TStepButton::BtnAvanti), "Fine");
}

// The per-item bar is empty at the end of every step, also after a download
// of unknown size whose archive could not be unpacked, and after an error.
TEST_F(SetupZAVTest, EveryStepLeavesThePerItemBarEmptyAndNotBusy) {
  // When it returns, this step leaves a busy bar of unknown size at position 4096.
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    window.Work().ExpectedDownloadSize = -1;
    window.FtpClient1WorkBegin(nullptr, wmRead, 0);
    window.FtpClient1Work(nullptr, wmRead, 4096);
  });
  // Sets a maximum of 20 and a position of 13, then throws.
  window.InstallStep(TStepButton::BtnAlias, [&](TStepButton) {
    window.Barrazza().SetMax(20);
    window.Barrazza().SetPosition(13);
    throw std::runtime_error("Impossibile creare C:\\VornZAV\\Archivi");
  });
  window.InstallStep(TStepButton::BtnAvanti, [&](TStepButton) {
    // A programmatic press resets the per-item bar when the inner step returns, before the outer
    // step goes on.
    window.Press(TStepButton::BtnZAV);
    EXPECT_FALSE(window.Barrazza().Busy());
    EXPECT_EQ(window.Barrazza().Position(), 0);
    window.Barrazza().SetPosition(5);
  });
  // After the outer step, the bar is not busy, sits at 0 and is back to a maximum of 100.
  window.StepButtonClicked(TStepButton::BtnAvanti);
  EXPECT_FALSE(window.Barrazza().Busy());
  EXPECT_EQ(window.Barrazza().Position(), 0);
  EXPECT_EQ(window.Barrazza().Max(), 100);

  test::ModalAnswerer answerer;
  // The error is shown in one box, and the bar is still emptied.
  window.StepButtonClicked(TStepButton::BtnAlias);
  EXPECT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_EQ(window.Barrazza().Position(), 0);
}

TEST_F(SetupZAVTest, AnErrorEscapingAStepIsShownWithAFullStopAndTheProgramGoesOn) {
  int runs = 0;
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    ++runs;
    window.AddLogLine(" Controllo ZAV...");
    // A message that contains a newline is shown whole, with a full stop appended.
    throw std::runtime_error("Socket Error # 10061\nConnection refused");
    window.AddLogLine(" never");
  });
  test::ModalAnswerer answerer;
  window.StepButtonClicked(TStepButton::BtnZAV);
  window.StepButtonClicked(TStepButton::BtnZAV);
  // The guard clears after an error, so the second click runs the step again. Each run logs one
  // line before throwing.
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(answerer.Boxes().size(), 2u);
  EXPECT_EQ(answerer.Boxes()[0].Caption, "VORN - Zavario");
  EXPECT_EQ(answerer.Boxes()[0].Text, "Socket Error # 10061\nConnection refused.");
  EXPECT_TRUE(answerer.Boxes()[0].ErrorIcon);
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_FALSE(window.TerminateRequested());
  // Running is false once the error has been shown.
  EXPECT_FALSE(window.Running());
}

// Press runs the other step inside this one. Its error also leaves the outer step, so "not
// reached" is never recorded and one box is shown.
TEST_F(SetupZAVTest, AProgrammaticPressRunsTheOtherStepAndPassesItsErrorOn) {
  std::vector<std::string> order;
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    order.push_back("ZAV");
    throw std::runtime_error("Impossibile creare C:\\VornZAV\\Archivi");
  });
  window.InstallStep(TStepButton::BtnAvanti, [&](TStepButton) {
    order.push_back("Avanti");
    window.Press(TStepButton::BtnZAV);
    order.push_back("not reached");
  });
  test::ModalAnswerer answerer;
  window.StepButtonClicked(TStepButton::BtnAvanti);
  EXPECT_EQ(order, (std::vector<std::string>{"Avanti", "ZAV"}));
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  // The full stop is added only once, at the outer click.
  EXPECT_EQ(answerer.Boxes()[0].Text, "Impossibile creare C:\\VornZAV\\Archivi.");
}

TEST_F(SetupZAVTest, AButtonPressedWhileAStepRunsIsIgnored) {
  int dbeRuns = 0;
  window.InstallStep(TStepButton::BtnDBE, [&](TStepButton) { ++dbeRuns; });
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    // Running is true while a step is inside it.
    EXPECT_TRUE(window.Running());
    // Clicks on another step, and on the same step, are ignored while one runs.
    window.StepButtonClicked(TStepButton::BtnDBE);  // as during a download, when messages are processed
    window.StepButtonClicked(TStepButton::BtnZAV);
    window.ProcessMessages();
  });
  window.StepButtonClicked(TStepButton::BtnZAV);
  EXPECT_EQ(dbeRuns, 0);
  // Once the step has returned, the button works again.
  window.StepButtonClicked(TStepButton::BtnDBE);
  EXPECT_EQ(dbeRuns, 1);
}

TEST_F(SetupZAVTest, UscitaDuringAStepEndsTheProgramOnlyAfterTheStepReturns) {
  bool finished = false;
  window.InstallStep(TStepButton::BtnAvanti, [&](TStepButton) {
    // Button3 during a step only asks for the end, and the step goes on.
    window.Button3Click();
    // Messages keep flowing and modal boxes keep working while the step goes on.
    window.ProcessMessages();
    window.ShowMessageBox(MessageBoxKind::Information, "Attendere");
    finished = true;
  });
  test::ModalAnswerer answerer;
  window.StepButtonClicked(TStepButton::BtnAvanti);
  EXPECT_TRUE(finished);
  EXPECT_EQ(answerer.Boxes().size(), 1u);
  // The end has been asked for, and the message loop then exits with 0.
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_EQ(test::RunMessageLoop(window), 0);
}

TEST_F(SetupZAVTest, ClosingTheWindowDuringAStepWaitsForTheStep) {
  bool closedDuringStep = true;
  bool requestedDuringStep = false;
  window.InstallStep(TStepButton::BtnZAV, [&](TStepButton) {
    // CloseRequested returns false during a step, but the end is still asked for and is served
    // after the step returns.
    closedDuringStep = window.CloseRequested();
    requestedDuringStep = window.TerminateRequested();
  });
  window.StepButtonClicked(TStepButton::BtnZAV);
  EXPECT_FALSE(closedDuringStep);
  EXPECT_TRUE(requestedDuringStep);
  EXPECT_EQ(test::RunMessageLoop(window), 0);
}

TEST_F(SetupZAVTest, ClosingTheIdleWindowEndsTheProgram) {
  // When the window is idle, closing is accepted and the end is asked for.
  EXPECT_TRUE(window.CloseRequested());
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_EQ(test::RunMessageLoop(window), 0);
}

TEST_F(SetupZAVTest, UscitaWhenIdleEndsTheProgram) {
  // Button3 when idle asks for the end at once.
  window.Button3Click();
  EXPECT_TRUE(window.TerminateRequested());
  EXPECT_EQ(test::RunMessageLoop(window), 0);
}

// ShowMessageBox captions each box by its kind, Error or Information, and gives the error icon
// only to errors.
TEST_F(SetupZAVTest, MessageBoxesAreCaptionedErrorAndInformation) {
  test::ModalAnswerer answerer;
  window.ShowMessageBox(MessageBoxKind::Error, "Impossibile creare C:\\VornZAV\\Archivi");
  window.ShowMessageBox(MessageBoxKind::Information, "premere OK");
  ASSERT_EQ(answerer.Boxes().size(), 2u);
  EXPECT_EQ(answerer.Boxes()[0].Caption, "Error");
  // The full stop seen earlier comes from the step-error path, not from ShowMessageBox.
  EXPECT_EQ(answerer.Boxes()[0].Text, "Impossibile creare C:\\VornZAV\\Archivi");  // no full stop
  EXPECT_TRUE(answerer.Boxes()[0].ErrorIcon);
  EXPECT_EQ(answerer.Boxes()[1].Caption, "Information");
  EXPECT_FALSE(answerer.Boxes()[1].ErrorIcon);
}

}  // namespace
}  // namespace vorn
