// See StepJournal.h.
#include "app/StepJournal.h"

#include <exception>

#include "journal/Digest.h"
#include "journal/Journal.h"

namespace vorn {

// Records nest: a step run inside another's body pushes its own record, and end writes and pops
// the innermost one, so Set and Add always reach the step running now.
void StepJournal::Run(TStepButton step, const std::function<void()>& body) {
  Json record = NewJournalRecord(ButtonName(step));
  if (unattended_) record.Set("unattended", true);
  running_.push_back(std::move(record));
  auto end = [this](const std::string& how) {
    running_.back().Set("ended", how);
    Write(running_.back());
    running_.pop_back();
  };
  try {
    body();
  } catch (const std::exception& error) {
    // Only the first error of the run is kept; an exception without a message still sets Error, to
    // an empty string, so the run counts as failed.
    if (!outcome_.Error) outcome_.Error = error.what();
    end(std::string("error: ") + error.what());
    throw;
  } catch (...) {
    if (!outcome_.Error) outcome_.Error = "";
    end("error");
    throw;
  }
  end("done");
}

void StepJournal::Set(const std::string& key, Json value) {
  if (!running_.empty()) running_.back().Set(key, std::move(value));
}

void StepJournal::Add(const std::string& list, Json item) {
  if (running_.empty()) return;
  Json& record = running_.back();
  // The list is copied, or begun empty, and set back whole.
  Json items = record.Find(list) ? *record.Find(list) : Json::Array();
  items.Push(std::move(item));
  record.Set(list, std::move(items));
}

Json StepJournal::FileEntry(const std::string& path, bool replaced) {
  Json entry = Json::Object();
  entry.Set("name", path);
  // A file that cannot be digested is marked "missing" instead of getting size and hash.
  if (const std::optional<FileDigest> digest = DigestFile(path)) {
    entry.Set("size", digest->Size).Set("sha256", digest->Sha256);
  } else {
    entry.Set("missing", true);
  }
  if (replaced) entry.Set("replaced", true);
  return entry;
}

// A journal that cannot be written does not stop the installation; the
// reason is kept for whoever runs the program unattended.
void StepJournal::Write(const Json& record) {
  const std::string productDir = work_.Folders.ProductDir.empty() ? "C:\\VornZAV\\" : work_.Folders.ProductDir;
  try {
    AppendJournalRecord(JournalPath(productDir), record);
    // Cleared after each success, so WriteError speaks only of the last record.
    writeError_.clear();
  } catch (const std::exception& error) {
    writeError_ = error.what();
  }
}

}  // namespace vorn
