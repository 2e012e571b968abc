#include "app/ModuleSwap.h"

#include <utility>

#include "platform/FileSystem.h"
#include "platform/Rights.h"
#include "platform/WinFile.h"
#include "signature/PackageSignature.h"

namespace vorn {

namespace {

constexpr char Heading[] = "VORN module swap";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a line without its end was never written whole
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

ModuleSwap::ModuleSwap(std::string folder, std::vector<std::string> names)
    : folder_(std::move(folder)), names_(std::move(names)) {}

void ModuleSwap::WriteJournal(const char* state, const std::vector<Planned>& plan) const {
  std::string text = std::string(Heading) + "\n" + state + "\n";
  for (const Planned& file : plan) text += (file.HadOld ? "old " : "new ") + file.Name + "\n";
  ReplaceFileContent(folder_ + JournalName, text);
}

// Staged copies still standing were never swapped in; the others were, and
// take back their kept old file, or go when there was none. Each step can
// be done again, so a rollback stopped half-way is finished by the next one.
void ModuleSwap::RollBack(const std::vector<Planned>& plan) const {
  for (const Planned& file : plan) {
    const std::string target = Target(file.Name);
    if (FileExists(target + StagedSuffix)) {
      DeleteFile(target + StagedSuffix);
    } else if (file.HadOld) {
      if (FileExists(target + KeptSuffix)) MoveFile(target + KeptSuffix, target, true);
    } else {
      DeleteFile(target);
    }
  }
}

void ModuleSwap::Sweep() const {
  for (const std::string& name : names_) {
    for (const char* suffix : {StagedSuffix, KeptSuffix}) {
      const std::string leftover = Target(name) + suffix;
      if (IsLink(leftover)) RemoveLink(leftover);
      else if (FileExists(leftover)) DeleteFile(leftover);
    }
  }
}

void ModuleSwap::Recover() {
  const std::string journal = folder_ + JournalName;
  if (FileExists(journal)) {
    std::vector<std::string> lines;
    try {
      lines = Lines(ReadWholeFile(journal, 65536));
    } catch (const ESignatureError&) {
      // unreadable: nothing is known of the swap, only leftovers are swept
    }
    if (lines.size() >= 2 && lines[0] == Heading) {
      std::vector<Planned> plan;
      for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].size() > 4) plan.push_back({lines[i].substr(4), lines[i].compare(0, 4, "old ") == 0});
      }
      // Committed: every file is new already, only the kept ones remain.
      if (lines[1] != "committed") RollBack(plan);
    }
  }
  Sweep();
  FlushFolder(folder_);
  DeleteFile(journal);
}

bool ModuleSwap::Install(const std::string& sourceFolder) {
  Recover();
  std::vector<Planned> plan;
  bool staged = true;
  for (const std::string& name : names_) {
    const std::string target = Target(name);
    Planned file{name, FileExists(target)};
    // Made new (a file or link standing at the name is never written through).
    staged = CopyFile(sourceFolder + name, target + StagedSuffix, false) &&
             SetProductRights(target + StagedSuffix, ProductItem::Program) &&
             (!file.HadOld || CopyFile(target, target + KeptSuffix, false));
    plan.push_back(file);
    if (!staged) break;
  }
  if (!staged) {
    Sweep();
    return false;
  }
  FlushFolder(folder_);
  WriteJournal("swapping", plan);
  size_t renamed = 0;
  for (const Planned& file : plan) {
    const std::string target = Target(file.Name);
    if (!MoveFile(target + StagedSuffix, target, true)) {
      RollBack(plan);
      Sweep();
      FlushFolder(folder_);
      DeleteFile(folder_ + JournalName);
      return false;
    }
    ++renamed;
    if (AfterRename) AfterRename(renamed);
  }
  FlushFolder(folder_);
  WriteJournal("committed", plan);
  if (AfterRename) AfterRename(renamed + 1);
  Sweep();
  DeleteFile(folder_ + JournalName);
  return true;
}

}  // namespace vorn
