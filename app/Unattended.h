// The unattended run, for the sites' IT: the whole sequence without a
// person, no box and no dialog on the screen, and an exit status.
//
//   SetupZAV --unattended --password P [--log FILE]
//
// "/unattended", "/password" and "/log" are the same options, the Windows
// way. Without --password the password is the variable VORN_PASSWORD.
// The run answers what would ask the user:
//   - the access dialog: the password given;
//   - the information box that waits for the engine's setup: not shown; the
//     run waits for the setup program's process to end;
//   - any other box (an error, the shell's messages): its caption and text
//     are printed, and it counts as answered with OK;
//   - the question to close the programs that hold the module's files:
//     printed, and answered "Annulla" (nobody is there to close them);
//   - the zip component's dialogs: their default button.
// Every log line, and every box's text, goes to standard output and to the
// log FILE (made anew). The journal records the run as any other.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Frm_PassWord.h"
#include "app/StepJournal.h"
#include "app/V_Main.h"
#include "platform/WinFile.h"
#include "zip/ZipDialog.h"

namespace vorn {

class InstallSteps;

// How the unattended run ended: its exit status.
enum UnattendedStatus : int {
  UnattendedDone = 0,              // the sequence completed
  UnattendedWrongUsage = 1,        // a wrong command line, or a log file that cannot be made
  UnattendedPasswordRefused = 2,   // the password is not the access password
  UnattendedDownloadFailed = 3,    // the server could not be reached, or a package did not come
  UnattendedPackageRefused = 4,    // a package was not trusted, so not used
  UnattendedTablesNotAligned = 5,  // some archive tables were not aligned
  UnattendedError = 6,             // an error ended the run (a folder, the engine, ...)
};

// Raised for a command line the unattended run cannot follow.
class EUnattendedUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UnattendedSettings {
  std::string Password;
  std::string LogFile;  // a Windows path; empty: none
};

// The settings when the arguments (argv[0] excluded) ask for an unattended
// run; none otherwise. passwordVariable is VORN_PASSWORD's value, if set.
std::optional<UnattendedSettings> UnattendedSettingsFrom(const std::vector<std::string>& arguments,
                                                         const std::optional<std::string>& passwordVariable);
// The same from the program's arguments and environment.
std::optional<UnattendedSettings> UnattendedSettingsFromCommandLine(int argc, char** argv);

// The exit status of a run: the first that applies of password refused,
// download failed, package refused, an error, tables not aligned; done when
// the sequence completed.
int UnattendedExitStatus(bool passwordAccepted, bool sequenceCompleted, const RunOutcome& outcome);
const char* UnattendedStatusText(int status);

// The unattended run of a program's window and steps; a log file that
// cannot be made is said on standard error. Returns the exit status.
int RunUnattended(const UnattendedSettings& settings, TSetup_ZAV& window, InstallSteps& steps);

class UnattendedRun : public IUnattendedOutput, public IAccessDialog, public IZipDialogPresenter {
 public:
  // Makes the log file anew; raises EUnattendedUsage when it cannot.
  explicit UnattendedRun(UnattendedSettings settings);

  // The window's start-up and the sequence, with the window not shown.
  // Returns the exit status.
  int Run(TSetup_ZAV& window, InstallSteps& steps);

  // Where the lines go besides the log file: standard output unless set.
  std::function<void(const std::string& line)> Print;

  // IUnattendedOutput.
  void Box(const std::string& caption, const std::string& text) override;
  bool Retry(const std::string& caption, const std::string& text) override;
  void LogLine(const std::string& line) override { Output(line); }
  // IAccessDialog: the password given, OK.
  void ShowModal() override;
  // IZipDialogPresenter: the default button.
  int Execute(const TZipDialogRequest& request, std::string& password) override;

 private:
  void Output(const std::string& line);

  UnattendedSettings settings_;
  WinFile log_;
  bool inStartup_ = false;
  std::optional<std::string> startupError_;  // the box the start-up ended with
};

}  // namespace vorn
