// Drives the program without a person, for scripts and tests only. It is
// switched on by environment variables, which the product never sets:
//   VORN_SCRIPT_PASSWORD    typed into the access dialog, then OK is pressed
//                           (without it, a scripted run presses "Annulla");
//   VORN_SCRIPT_PRESS       buttons pressed in order once the main window is
//                           up, separated by commas: BtnAvanti, BtnDBE,
//                           BtnZAV, BtnAlias, AllineaVersione, Button3;
//   VORN_SCRIPT_SCREENSHOT  a PNG file where the main window is saved after
//                           the presses.
// During a scripted run every message box is answered with OK and every other
// dialog with its default button (Enter), caption and text printed on
// standard output as "[CAPTION] TEXT"; an "Information" box is read for
// InformationReadingMs first, as a person would. After the last action the
// log pane is printed on standard output and the program ends.
//
// The driver decides all of this; a toolkit gives it the primitives
// (IScriptedDesktop): the modal window that takes the input now and the ways
// to answer it, a click on a button, the window's picture and its timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/V_Main.h"

namespace vorn {

struct ScriptSettings {
  std::string Password;
  std::vector<std::string> Presses;  // names as given, blanks trimmed, empty ones dropped
  std::string Screenshot;            // a host path; empty: no picture
};

// Null when no scripting variable is set.
std::optional<ScriptSettings> ScriptSettingsFromEnvironment();

constexpr int InformationReadingMs = 2000;
// How often the driver looks for a box to answer.
constexpr int ScriptPollIntervalMs = 50;
// How long an answered box may stay up before it is closed by its frame.
constexpr int ScriptStillUpMs = 2000;

// Prints one line on standard output, flushed.
void PrintScriptLine(const std::string& text);

// The access dialog, a message box, or another dialog (the zip component's).
enum class TScriptedModalKind { AccessDialog, Box, Dialog };

// The modal box or dialog that takes the user's input now.
struct TScriptedModal {
  uintptr_t Id = 0;  // the same while the same window is up, another for the next; 0: none is up
  TScriptedModalKind Kind = TScriptedModalKind::Dialog;
  std::string Caption;
  std::vector<std::string> Texts;  // a message box's text; a dialog's labels, in order
};

// What a toolkit gives the scripted run. The answers act on the modal window
// ActiveModal found last.
class IScriptedDesktop {
 public:
  virtual ~IScriptedDesktop() = default;
  virtual TScriptedModal ActiveModal() = 0;
  // The access dialog: the password typed and OK pressed, or "Annulla".
  virtual void TypeAndConfirm(const std::string& password) = 0;
  virtual void Cancel() = 0;
  // A message box's OK button; Enter to the control with the focus of any
  // other dialog; the window's frame closed.
  virtual void PressOk() = 0;
  virtual void PressEnter() = 0;
  virtual void CloseByFrame() = 0;

  // The main window is on the screen.
  virtual bool MainWindowShown() const = 0;
  // Clicks a step button as a person does.
  virtual void Click(TStepButton button) = 0;
  // Saves the main window as a PNG file; false when it cannot.
  virtual bool SavePicture(const std::string& file) = 0;

  // Calls tick every intervalMs, and action once as soon as the message loop
  // runs, from the user-interface thread (modal loops included), for as long
  // as the desktop lives.
  virtual void Every(int intervalMs, std::function<void()> tick) = 0;
  virtual void Soon(std::function<void()> action) = 0;
};

// The scripted run of one window: answers the boxes and dialogs as they come
// (printing them), starts the presses once the start-up is over, then prints
// the log pane, saves the picture and ends the program.
class ScriptedRun {
 public:
  ScriptedRun(TSetup_ZAV& window, std::unique_ptr<IScriptedDesktop> desktop, ScriptSettings settings);

  // Null when no scripting variable is set; the desktop is made only then.
  static std::unique_ptr<ScriptedRun> FromEnvironment(
      TSetup_ZAV& window, const std::function<std::unique_ptr<IScriptedDesktop>()>& makeDesktop);

  // One look at the desktop (every ScriptPollIntervalMs).
  void Poll();

 private:
  void Answer(const TScriptedModal& modal);
  void RunActions();

  TSetup_ZAV& window_;
  std::unique_ptr<IScriptedDesktop> desktop_;
  ScriptSettings settings_;
  uintptr_t answered_ = 0;  // the window answered last
  std::chrono::steady_clock::time_point answeredAt_;
  uintptr_t reading_ = 0;   // an information box being read
  std::chrono::steady_clock::time_point readingSince_;
  bool started_ = false;
};

}  // namespace vorn
