// The module's files replaced all or none. Each new file is first copied
// beside its target under a name of its own, and the file it replaces is
// kept beside it too; a small journal then lists the swap, each staged file
// is renamed over its target, and the journal says so before the kept old
// files go. A failed rename rolls back the files already swapped; a run
// killed at any moment leaves a journal (or only staged copies) that the
// next run's Recover finishes or rolls back, so the folder always ends with
// the old set or the new set, never a mixture.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vorn {

class ModuleSwap {
 public:
  // folder: the product folder, with its trailing backslash; names: every
  // file the module installs there (the sweep looks for these alone).
  ModuleSwap(std::string folder, std::vector<std::string> names);

  // Finishes a swap the journal says was complete, rolls back one it says
  // was not, and removes staged and kept copies a stopped run left.
  void Recover();

  // Installs the files of sourceFolder (with its trailing backslash) that
  // bear the names given: true when every one was replaced; false, with the
  // folder as it was, when one could not be staged or swapped.
  bool Install(const std::string& sourceFolder);

  // Called after each step of the swap with the count done: the renames,
  // then the journal's commit (one more); a test throws from it to stop the
  // run there, as a kill would.
  std::function<void(size_t renamed)> AfterRename;

  static constexpr char JournalName[] = "Modulo.swap";
  static constexpr char StagedSuffix[] = ".vorn-new";
  static constexpr char KeptSuffix[] = ".vorn-old";

 private:
  struct Planned {
    std::string Name;
    bool HadOld = false;  // a file stood at the target before
  };

  std::string Target(const std::string& name) const { return folder_ + name; }
  void WriteJournal(const char* state, const std::vector<Planned>& plan) const;
  void RollBack(const std::vector<Planned>& plan) const;
  void Sweep() const;

  std::string folder_;
  std::vector<std::string> names_;
};

}  // namespace vorn
