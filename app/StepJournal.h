// The installation journal as the steps write it: one record for each press
// of a step button (a step pressed by another step has its own), written
// when the step ends, however it ends. The steps add to the record of the
// step that runs: packages, files, shortcuts, folders, the alias, tables.
// Nothing of it reaches the log pane.
//
// It also gathers how the run went, for the unattended run's exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/V_Main.h"
#include "journal/Json.h"

namespace vorn {

// How the steps of a run went, beyond their log lines.
struct RunOutcome {
  bool DownloadFailed = false;    // the server could not be reached, or a transfer failed
  bool PackageRefused = false;    // a package was not trusted
  bool TablesNotAligned = false;  // a table's statement failed, or an error ended the loop
  std::optional<std::string> Error;  // the error that ended a step
};

class StepJournal {
 public:
  // The journal lies in the product folder the window's start-up fixed
  // ("C:\VornZAV\" when it fixed none).
  explicit StepJournal(const SharedWork& work) : work_(work) {}

  // Records marked as made by the unattended run.
  void SetUnattended(bool unattended) { unattended_ = unattended; }

  // Runs one step inside its record: begun now, written when body returns or
  // raises (the error passes on).
  void Run(TStepButton step, const std::function<void()>& body);

  // Adds a member, or an item to a list member, of the running step's
  // record; nothing when no step runs.
  void Set(const std::string& key, Json value);
  void Add(const std::string& list, Json item);

  // A file as it is now, for the record: its name, size and SHA-256 (none
  // when it cannot be read), and whether it replaced one.
  static Json FileEntry(const std::string& path, bool replaced);

  RunOutcome& Outcome() { return outcome_; }
  const RunOutcome& Outcome() const { return outcome_; }
  // Why the last record could not be written; empty when it was.
  const std::string& WriteError() const { return writeError_; }

 private:
  void Write(const Json& record);

  const SharedWork& work_;
  bool unattended_ = false;
  std::vector<Json> running_;  // the records of the steps that run, outermost first
  RunOutcome outcome_;
  std::string writeError_;
};

}  // namespace vorn
