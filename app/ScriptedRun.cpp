// The scripted run's driver, whatever toolkit draws the window.
#include "app/ScriptedRun.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/MessageBoxes.h"

namespace vorn {

namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<ScriptSettings> ScriptSettingsFromEnvironment() {
  const std::optional<std::string> password = Variable("VORN_SCRIPT_PASSWORD");
  const std::optional<std::string> presses = Variable("VORN_SCRIPT_PRESS");
  const std::optional<std::string> screenshot = Variable("VORN_SCRIPT_SCREENSHOT");
  if (!password && !presses && !screenshot) return std::nullopt;
  ScriptSettings settings;
  settings.Password = password.value_or("");
  settings.Screenshot = screenshot.value_or("");
  const std::string list = presses.value_or("");
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = TrimBlanks(list.substr(start, comma - start));
    if (!name.empty()) settings.Presses.push_back(std::move(name));
    start = comma + 1;
  }
  return settings;
}

void PrintScriptLine(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

ScriptedRun::ScriptedRun(TSetup_ZAV& window, std::unique_ptr<IScriptedDesktop> desktop, ScriptSettings settings)
    : window_(window), desktop_(std::move(desktop)), settings_(std::move(settings)) {
  desktop_->Every(ScriptPollIntervalMs, [this] { Poll(); });
}

std::unique_ptr<ScriptedRun> ScriptedRun::FromEnvironment(
    TSetup_ZAV& window, const std::function<std::unique_ptr<IScriptedDesktop>()>& makeDesktop) {
  std::optional<ScriptSettings> settings = ScriptSettingsFromEnvironment();
  if (!settings) return nullptr;
  return std::make_unique<ScriptedRun>(window, makeDesktop(), std::move(*settings));
}

void ScriptedRun::Poll() {
  const TScriptedModal modal = desktop_->ActiveModal();
  if (modal.Id != 0) {
    Answer(modal);
    return;
  }
  answered_ = 0;
  // The presses start when the start-up is over: the window is up, idle and
  // not asked to end (a wrong password ends the program by itself).
  if (!started_ && desktop_->MainWindowShown() && !window_.Running() && !window_.TerminateRequested()) {
    started_ = true;
    // Run from the loop, not from here: the polls keep answering boxes while
    // the steps run.
    desktop_->Soon([this] { RunActions(); });
  }
}

void ScriptedRun::Answer(const TScriptedModal& modal) {
  using Clock = std::chrono::steady_clock;
  if (modal.Id == answered_) {
    // Still up a while after its answer: closed by its frame instead.
    if (Clock::now() - answeredAt_ > std::chrono::milliseconds(ScriptStillUpMs)) {
      desktop_->CloseByFrame();
      answeredAt_ = Clock::now();
    }
    return;
  }
  // An information box asks the user to wait for something outside the
  // program (the engine's installer): it is read for a while, as a person
  // would, before OK.
  if (modal.Kind == TScriptedModalKind::Box &&
      modal.Caption == MessageBoxCaption(MessageBoxKind::Information)) {
    const auto now = Clock::now();
    if (modal.Id != reading_) {
      reading_ = modal.Id;
      readingSince_ = now;
    }
    if (now - readingSince_ < std::chrono::milliseconds(InformationReadingMs)) return;
  }
  answered_ = modal.Id;
  answeredAt_ = Clock::now();
  switch (modal.Kind) {
    case TScriptedModalKind::AccessDialog:
      if (settings_.Password.empty()) {
        desktop_->Cancel();
      } else {
        desktop_->TypeAndConfirm(settings_.Password);
      }
      return;
    case TScriptedModalKind::Box:
    case TScriptedModalKind::Dialog: {
      std::string text;
      for (const std::string& part : modal.Texts) {
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
      }
      PrintScriptLine("[" + modal.Caption + "] " + text);
      if (modal.Kind == TScriptedModalKind::Box) {
        desktop_->PressOk();
      } else {
        desktop_->PressEnter();
      }
      return;
    }
  }
}

void ScriptedRun::RunActions() {
  for (const std::string& name : settings_.Presses) {
    if (const std::optional<TStepButton> button = StepButtonNamed(name)) {
      // The hidden button cannot be clicked by a person; its handler runs the same way.
      if (*button == TStepButton::AllineaVersione) {
        window_.StepButtonClicked(*button);
      } else {
        desktop_->Click(*button);
      }
    } else if (name == ExitButtonName) {
      window_.Button3Click();
    } else {
      PrintScriptLine("scripted run: unknown button " + name);
    }
    if (window_.TerminateRequested()) break;
  }
  PrintScriptLine(window_.LogText());
  if (!settings_.Screenshot.empty() && !desktop_->SavePicture(settings_.Screenshot))
    PrintScriptLine("scripted run: cannot save " + settings_.Screenshot);
  window_.Terminate();
}

}  // namespace vorn
