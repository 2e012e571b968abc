// See Unattended.h.
#include "app/Unattended.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/InstallSteps.h"
#include "app/ScriptedRun.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

namespace vorn {

namespace {

// Matches are exact and case-sensitive: "--log" and "/log" count, "-log" does not.
bool Is(const std::string& argument, const char* name) {
  return argument == std::string("--") + name || argument == std::string("/") + name;
}

}  // namespace

std::optional<UnattendedSettings> UnattendedSettingsFrom(const std::vector<std::string>& arguments,
                                                         const std::optional<std::string>& passwordVariable) {
  bool unattended = false;
  // The switch may stand anywhere among the arguments.
  for (const std::string& argument : arguments) unattended = unattended || Is(argument, "unattended");
  if (!unattended) return std::nullopt;
  UnattendedSettings settings;
  bool passwordGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (Is(argument, "unattended")) continue;
    const bool password = Is(argument, "password");
    // Every other argument takes the next one as its value; for example "--log out.txt
    // /unattended" gives the log file "out.txt" and leaves the password to the variable.
    if (!password && !Is(argument, "log")) throw EUnattendedUsage("unknown argument: " + argument);
    if (i + 1 >= arguments.size()) throw EUnattendedUsage(argument + " needs a value");
    (password ? settings.Password : settings.LogFile) = arguments[++i];
    passwordGiven = passwordGiven || password;
  }
  // An empty --password value still counts as given and overrides VORN_PASSWORD.
  if (!passwordGiven) settings.Password = passwordVariable.value_or("");
  if (!settings.LogFile.empty()) settings.LogFile = WinPathFromUser(settings.LogFile);
  return settings;
}

std::optional<UnattendedSettings> UnattendedSettingsFromCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const char* variable = std::getenv("VORN_PASSWORD");
  return UnattendedSettingsFrom(arguments, variable ? std::optional<std::string>(variable) : std::nullopt);
}

// The order of the tests sets the priority: a failed download that also left tables unaligned
// reports 3, not 5.
int UnattendedExitStatus(bool passwordAccepted, bool sequenceCompleted, const RunOutcome& outcome) {
  if (!passwordAccepted) return UnattendedPasswordRefused;
  if (outcome.DownloadFailed) return UnattendedDownloadFailed;
  if (outcome.PackageRefused) return UnattendedPackageRefused;
  // A sequence that stopped short without any recorded error still reports 6.
  if (outcome.Error || !sequenceCompleted) return UnattendedError;
  if (outcome.TablesNotAligned) return UnattendedTablesNotAligned;
  return UnattendedDone;
}

const char* UnattendedStatusText(int status) {
  switch (status) {
    case UnattendedDone: return "done";
    case UnattendedWrongUsage: return "wrong usage";
    case UnattendedPasswordRefused: return "password refused";
    case UnattendedDownloadFailed: return "engine or module download failed";
    case UnattendedPackageRefused: return "a package refused";
    case UnattendedTablesNotAligned: return "some tables not aligned";
    case UnattendedError: return "an error ended the run";
    default: return "";
  }
}

// Only EUnattendedUsage is caught, which the constructor raises for the log file; other exceptions
// leave this function.
int RunUnattended(const UnattendedSettings& settings, TSetup_ZAV& window, InstallSteps& steps) {
  try {
    UnattendedRun run(settings);
    return run.Run(window, steps);
  } catch (const EUnattendedUsage& error) {
    std::fprintf(stderr, "SetupZAV: %s\n", error.what());
    return UnattendedWrongUsage;
  }
}

UnattendedRun::UnattendedRun(UnattendedSettings settings) : settings_(std::move(settings)) {
  if (!settings_.LogFile.empty() && !log_.TryOpen(settings_.LogFile, FileOpen::CreateAlways))
    throw EUnattendedUsage("cannot make the log file " + settings_.LogFile);
}

int UnattendedRun::Run(TSetup_ZAV& window, InstallSteps& steps) {
  // The presenters are installed before Shown so the boxes and dialogs of the start-up already
  // come here.
  window.SetUnattended(this);
  window.SetAccessDialog(this);
  steps.SetUnattended(true);
  steps.ZipUnpacker1().SetDialogPresenter(this);
  SetShellMessagePresenter([this](const std::string& caption, const std::string& text) { Box(caption, text); });
  SetShellProgressWindow(nullptr);

  // While this flag is set, Box keeps each box's text as the start-up error that stops the
  // sequence.
  inStartup_ = true;
  window.Shown();
  inStartup_ = false;
  const bool passwordAccepted = EnteredPassword == AccessPassword;
  bool completed = false;
  if (passwordAccepted && !startupError_) {
    window.StepButtonClicked(TStepButton::BtnAvanti);
    // The sequence counts as completed only when the first step button's caption has become
    // "Fine".
    completed = window.ButtonCaption(TStepButton::BtnAvanti) == "Fine";
  }
  // An error of the start-up (a product folder that cannot be made) ends
  // the run before the sequence.
  RunOutcome outcome = steps.Journal().Outcome();
  if (startupError_) outcome.Error = *startupError_;
  const int status = UnattendedExitStatus(passwordAccepted, completed, outcome);
  if (!steps.Journal().WriteError().empty()) Output("journal not written: " + steps.Journal().WriteError());
  Output("exit status " + std::to_string(status) + ": " + UnattendedStatusText(status));
  SetShellMessagePresenter(nullptr);
  window.SetUnattended(nullptr);
  return status;
}

void UnattendedRun::Box(const std::string& caption, const std::string& text) {
  // Later boxes of the start-up replace earlier ones.
  if (inStartup_) startupError_ = text;
  Output("[" + caption + "] " + text);
}

bool UnattendedRun::Retry(const std::string& caption, const std::string& text) {
  Box(caption, text);
  // Retry always declines, after printing the box and the "Annulla" answer.
  Output("[" + caption + "] Annulla");
  return false;
}

void UnattendedRun::ShowModal() {
  PasswordFormShow();
  PasswordOKBtnClick(settings_.Password);
}

// The password argument is left as it came.
int UnattendedRun::Execute(const TZipDialogRequest& request, std::string& /*password*/) {
  Output("[" + request.Title + "] " + request.Text);
  return request.DefaultResult;
}

void UnattendedRun::Output(const std::string& line) {
  if (Print) {
    Print(line);
  } else {
    PrintScriptLine(line);
  }
  // Each line is flushed so the log file holds every line written so far; a write failure is
  // ignored and the line still reaches Print or standard output.
  if (log_.IsOpen()) {
    try {
      const std::string text = line + "\n";
      log_.Write(text.data(), text.size());
      log_.Flush();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace vorn
