// The scripted run's driver on the window of the front end under test, with a
// desktop of the test's own: which box or dialog gets which answer and what
// is printed for it, when the presses start, how they are run, and the end.
#include "app/ScriptedRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"

namespace vorn {
namespace {

// Records what the driver asks; the modal window up is whatever the test puts.
class RecordingDesktop : public IScriptedDesktop {
 public:
  // Returns whatever the test stored in Modal, so the test decides which box the driver sees on
  // each poll.
  TScriptedModal ActiveModal() override { return Modal; }
  // Each answer is recorded as text, so tests can compare the exact sequence of actions.
  void TypeAndConfirm(const std::string& password) override { Actions.push_back("type " + password + ", OK"); }
  void Cancel() override { Actions.push_back("Annulla"); }
  void PressOk() override { Actions.push_back("OK"); }
  void PressEnter() override { Actions.push_back("Enter"); }
  void CloseByFrame() override { Actions.push_back("frame"); }
  bool MainWindowShown() const override { return Shown; }
  // After recording, the click is passed on to OnClick, so a test can route it into the window's
  // step handler.
  void Click(TStepButton button) override {
    Actions.push_back(std::string("click ") + ButtonName(button));
    if (OnClick) OnClick(button);
  }
  // PictureSaved lets a test make the save fail.
  bool SavePicture(const std::string& file) override {
    Actions.push_back("save " + file);
    return PictureSaved;
  }
  // The timer callback is dropped and only the interval is kept; tests call Poll themselves.
  void Every(int intervalMs, std::function<void()>) override { Interval = intervalMs; }
  // Queued actions run only when the test calls them, so the test controls when the presses
  // happen.
  void Soon(std::function<void()> action) override { Queued.push_back(std::move(action)); }

  TScriptedModal Modal;
  bool Shown = true;
  bool PictureSaved = true;
  std::function<void(TStepButton)> OnClick;
  std::vector<std::string> Actions;
  std::vector<std::function<void()>> Queued;
  int Interval = 0;
};

class ScriptedRunTest : public test::FrontEndTest {
 protected:
  // The raw pointer is taken before ownership moves into ScriptedRun. It stays valid while run
  // lives.
  ScriptedRun& Start(std::string password, std::vector<std::string> presses = {}, std::string screenshot = {}) {
    ScriptSettings settings;
    settings.Password = std::move(password);
    settings.Presses = std::move(presses);
    settings.Screenshot = std::move(screenshot);
    auto owned = std::make_unique<RecordingDesktop>();
    desktop = owned.get();
    run = std::make_unique<ScriptedRun>(window, std::move(owned), std::move(settings));
    return *run;
  }

  // Declared before window, so the reference binds to a window that is already built.
  std::unique_ptr<TSetup_ZAV> windowOwner = test::NewMainWindow();
  TSetup_ZAV& window = *windowOwner;
  RecordingDesktop* desktop = nullptr;
  std::unique_ptr<ScriptedRun> run;
};

// Action is the one desktop action expected for the box, and Printed is the exact text expected on
// stdout.
struct ModalCase {
  const char* Name;
  TScriptedModalKind Kind;
  const char* Caption;
  std::vector<std::string> Texts;
  const char* Password;
  const char* Action;
  const char* Printed;
};

class ScriptedAnswerTest : public ScriptedRunTest, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ScriptedAnswerTest, AnswersOnceAndPrintsWhatItAnswered) {
  const ModalCase& c = GetParam();
  ScriptedRun& script = Start(c.Password);
  // Start alone has set the interval, so the timer is armed when the driver is constructed.
  EXPECT_EQ(desktop->Interval, ScriptPollIntervalMs);
  // Both polls see the same Id, which marks this as the same box still up.
  desktop->Modal = {.Id = 7, .Kind = c.Kind, .Caption = c.Caption, .Texts = c.Texts};
  testing::internal::CaptureStdout();
  script.Poll();
  script.Poll();  // still up: not answered again so soon
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Printed);
  EXPECT_EQ(desktop->Actions, std::vector<std::string>{c.Action});
  // Shown defaults to true, so only the box holds the presses back.
  EXPECT_TRUE(desktop->Queued.empty());  // no presses while a box is up
}

// Access dialogs print nothing, and an empty password cancels instead of typing. Boxes and dialogs
// print as "[caption] text". A dialog's empty texts are dropped and the rest are joined by one
// blank, so "", "Invalid zip", "", "entry!" gives "Invalid zip entry!".
INSTANTIATE_TEST_SUITE_P(
    Modals, ScriptedAnswerTest,
    ::testing::Values(
        ModalCase{"AccessDialogWithThePassword", TScriptedModalKind::AccessDialog, "Password Dialog", {}, "quimbel",
                  "type quimbel, OK", ""},
        ModalCase{"AccessDialogWithoutOne", TScriptedModalKind::AccessDialog, "Password Dialog", {}, "", "Annulla", ""},
        ModalCase{"ErrorBox", TScriptedModalKind::Box, "Error", {"Impossibile creare C:\\VornZAV"}, "", "OK",
                  "[Error] Impossibile creare C:\\VornZAV\n"},
        ModalCase{"ZipDialogTextsJoinedWithoutTheEmptyOnes", TScriptedModalKind::Dialog, "VORN - Zavario",
                  {"", "Invalid zip", "", "entry!"}, "", "Enter", "[VORN - Zavario] Invalid zip entry!\n"}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.Name); });

// An information box waits for something outside the program: not answered
// at once.
TEST_F(ScriptedRunTest, AnInformationBoxIsReadBeforeOk) {
  ScriptedRun& script = Start("");
  // An Information box gets no action, even after two polls.
  desktop->Modal = {.Id = 3, .Kind = TScriptedModalKind::Box, .Caption = "Information", .Texts = {"premere OK"}};
  script.Poll();
  script.Poll();
  EXPECT_TRUE(desktop->Actions.empty());
}

TEST_F(ScriptedRunTest, PressesStartOnceTheWindowIsUpAndIdleAndEndTheProgram) {
  // Nessuno is not a button name, and w.png is the picture saved after the presses.
  ScriptedRun& script = Start("", {"BtnDBE", "AllineaVersione", "Nessuno", "BtnZAV"}, "w.png");
  std::vector<TStepButton> steps;
  for (TStepButton button : {TStepButton::BtnDBE, TStepButton::BtnZAV, TStepButton::AllineaVersione}) {
    window.InstallStep(button, [&steps](TStepButton sender) { steps.push_back(sender); });
  }
  desktop->OnClick = [this](TStepButton button) { window.StepButtonClicked(button); };
  // While the window is hidden, no presses are queued.
  desktop->Shown = false;
  script.Poll();
  EXPECT_TRUE(desktop->Queued.empty());
  desktop->Shown = true;
  // Two polls with the window shown still queue the presses only once.
  script.Poll();
  script.Poll();
  ASSERT_EQ(desktop->Queued.size(), 1u);

  // A log line makes LogText non-empty, so its printing can be checked.
  window.AddLogLine(" riga");
  testing::internal::CaptureStdout();
  // The single queued action runs every press, then the save, the printout and the end.
  desktop->Queued.front()();
  const std::string printed = testing::internal::GetCapturedStdout();
  // The hidden button is not clicked but runs its step all the same.
  EXPECT_EQ(desktop->Actions, (std::vector<std::string>{"click BtnDBE", "click BtnZAV", "save w.png"}));
  EXPECT_EQ(steps, (std::vector<TStepButton>{TStepButton::BtnDBE, TStepButton::AllineaVersione, TStepButton::BtnZAV}));
  EXPECT_EQ(printed, "scripted run: unknown button Nessuno\n" + window.LogText() + "\n");
  EXPECT_TRUE(window.TerminateRequested());
}

TEST_F(ScriptedRunTest, UscitaStopsThePressesAndAPictureNotSavedIsSaid) {
  // Button3 comes first and stops the presses before BtnDBE, but the picture is still tried and
  // the program still ends.
  ScriptedRun& script = Start("", {"Button3", "BtnDBE"}, "w.png");
  desktop->PictureSaved = false;
  script.Poll();
  ASSERT_EQ(desktop->Queued.size(), 1u);
  testing::internal::CaptureStdout();
  desktop->Queued.front()();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(desktop->Actions, (std::vector<std::string>{"save w.png"}));
  // The failed save is reported after the log.
  EXPECT_EQ(printed, window.LogText() + "\nscripted run: cannot save w.png\n");
  EXPECT_TRUE(window.TerminateRequested());
}

}  // namespace
}  // namespace vorn
