// The installation journal: what every run that changes something did, kept
// in the product folder, "C:\VornZAV\Registro\Registro.jsonl", one record a
// line, never rewritten.
//
// A record is one JSON object on one line, ending in "\n":
//   {"record":N,"prev":"<digest of record N-1>",...,"digest":"<SHA-256>"}
// "record" counts from 1; "prev" of the first is 64 zeros; "digest" is the
// SHA-256 (hexadecimal) of the line's bytes from its "{" up to the "," before
// "digest", and is always the last member. Each record is written with one
// write and flushed to the disk, so a program stopped at any moment leaves
// every earlier record whole and the last one whole or cut short. A record
// written after a cut one starts on a new line and says so in "torn" (the
// cut line's length in bytes), right after "prev", and carries on from the
// last whole record.
//
// What the members between "prev" and "digest" say is the writer's business
// (the installation's steps, see the README); the journal holds names,
// counts and digests only, never a value of an archive.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "journal/Json.h"

namespace vorn {

class EJournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The journal's file in a product folder ("C:\VornZAV\" gives
// "C:\VornZAV\Registro\Registro.jsonl").
std::string JournalPath(const std::string& productDir);

// A new record's first members: when (UTC and local time), who, on which
// computer, the program's version and the step.
Json NewJournalRecord(const std::string& step);

// One record as read back.
struct JournalEntry {
  int64_t Number = 0;  // "record"
  size_t Line = 0;     // 1-based line of the file
  Json Record;         // the whole object
};

struct JournalCheck {
  std::vector<JournalEntry> Records;  // the whole, good records, in order
  // The first record that breaks the chain (changed, removed, reordered,
  // not a record); empty when the journal is intact.
  std::optional<size_t> BrokenLine;
  int64_t BrokenRecord = 0;  // the number the broken line should have had
  std::string Problem;
  // Lines cut short by a stopped program (reported, not a break).
  std::vector<size_t> IncompleteLines;
  bool Intact() const { return !BrokenLine; }
};

// Reads and checks the whole file; a missing file is an empty, intact
// journal. Raises EJournalError when the file cannot be read.
JournalCheck CheckJournal(const std::string& path);
JournalCheck CheckJournalText(const std::string& text);

// Appends record (an object; "record", "prev", "torn" and "digest" are the
// journal's) to the journal at path, making its folder when missing.
// Returns the record's number; raises EJournalError when it cannot be
// written. A journal already broken is appended to all the same: the break
// stays visible.
int64_t AppendJournalRecord(const std::string& path, const Json& record);

}  // namespace vorn
