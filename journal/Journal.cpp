// See Journal.h.
#include "journal/Journal.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "journal/Digest.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Rights.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {

namespace {

// The "prev" that record 1 must carry, both when AppendJournalRecord writes a first record and
// when CheckJournalText checks one.
const std::string NoDigest(64, '0');
// The digest is written as the last member, so the hash covers every byte of the line before this
// key; CheckLine finds it by its fixed distance from the line's end.
constexpr std::string_view DigestKey = ",\"digest\":\"";
constexpr size_t DigestSize = 64;
// ,"digest":" + 64 digits + "}
constexpr size_t SuffixSize = DigestKey.size() + DigestSize + 2;

// Exactly 64 characters from 0-9 and a-f; upper-case hex is rejected, matching what Hex produces.
bool IsDigest(std::string_view text) {
  if (text.size() != DigestSize) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Checks only the shape: the key at SuffixSize from the end and the closing quote and brace.
// Whether the 64 characters between them are hex is left to IsDigest.
bool EndsInDigest(std::string_view line) {
  return line.size() >= SuffixSize && line.substr(line.size() - SuffixSize, DigestKey.size()) == DigestKey &&
         line.substr(line.size() - 2) == "\"}";
}

// One line checked on its own: its form, its digest and its members.
struct LineCheck {
  bool Good = false;
  std::string Problem;
  int64_t Number = 0;
  std::string Prev;
  std::optional<int64_t> Torn;
  std::string Digest;
  Json Record;
};

// The checks run from cheapest to dearest, and the first that fails sets Problem and leaves Good
// false: shape, hex digest, hash over the line up to the digest key, JSON parse, then a numeric
// "record" and a "prev" that is itself a digest.
LineCheck CheckLine(std::string_view line) {
  LineCheck check;
  // The extra 2 require at least two characters before the digest key, the first of them '{'.
  if (line.size() < SuffixSize + 2 || line.front() != '{' || !EndsInDigest(line)) {
    check.Problem = "not a record (it does not end in its digest)";
    return check;
  }
  check.Digest = std::string(line.substr(line.size() - 2 - DigestSize, DigestSize));
  if (!IsDigest(check.Digest)) {
    check.Problem = "not a record (its digest is not a digest)";
    return check;
  }
  // The hashed part is exactly the body that AppendJournalRecord hashed: the serialised record
  // without its closing brace.
  if (Sha256Hex(line.substr(0, line.size() - SuffixSize)) != check.Digest) {
    check.Problem = "its content does not match its digest (changed)";
    return check;
  }
  try {
    // Parsing comes after the hash check, and it covers the whole line, digest member included.
    check.Record = Json::Parse(line);
  } catch (const EJsonFormat& error) {
    check.Problem = std::string("not a record (") + error.what() + ")";
    return check;
  }
  const Json* number = check.Record.Find("record");
  const Json* prev = check.Record.Find("prev");
  if (!number || number->Kind() != Json::Type::Number || !prev || prev->Kind() != Json::Type::String ||
      !IsDigest(prev->AsString())) {
    check.Problem = "not a record (its number or the previous digest is missing)";
    return check;
  }
  check.Number = number->AsNumber();
  check.Prev = prev->AsString();
  // A "torn" of any other kind is ignored, as if absent.
  if (const Json* torn = check.Record.Find("torn"); torn && torn->Kind() == Json::Type::Number)
    check.Torn = torn->AsNumber();
  check.Good = true;
  return check;
}

// The beginning every record numbered number after previous has.
std::string RecordHead(int64_t number, const std::string& previous) {
  return "{\"record\":" + std::to_string(number) + ",\"prev\":\"" + previous + "\"";
}

// A line a stopped program cut short: the beginning of the record that was
// due, and no more than a record's beginning (no digest at its end).
bool IsCutRecord(std::string_view line, int64_t number, const std::string& previous) {
  // Only the length both share is compared. A line shorter than the head passes if it is a
  // beginning of the head; a longer one must start with the whole head. An empty line never
  // passes.
  const std::string head = RecordHead(number, previous);
  const size_t common = std::min(head.size(), line.size());
  if (line.empty() || line.substr(0, common) != std::string_view(head).substr(0, common)) return false;
  return !EndsInDigest(line);
}

// The journal's text split into lines; the last one has no "\n" after it.
std::vector<std::string_view> SplitLines(std::string_view text, bool& lastComplete) {
  // An empty text gives no lines and lastComplete true. "a\nb" gives ["a", "b"] with lastComplete
  // false; "a\n" gives ["a"] with lastComplete true, and no empty last line.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      lastComplete = false;
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lastComplete = true;
  return lines;
}

// A journal that does not exist reads as empty text, which checks as no records and no break. One
// that exists but cannot be opened or read throws EJournalError.
std::string ReadJournalFile(const std::string& path) {
  WinFile file;
  if (!file.TryOpen(path, FileOpen::Read)) {
    // A directory at the path is reported as an error rather than read as an empty journal.
    if (!FileExists(path) && !DirectoryExists(path)) return {};
    throw EJournalError("Cannot open " + path + ": " + SysErrorMessage(GetLastError()));
  }
  std::string text;
  char block[65536];
  for (;;) {
    const int64_t got = file.Read(block, sizeof block);
    if (got < 0) throw EJournalError("Cannot read " + path + ": " + SysErrorMessage(GetLastError()));
    if (got == 0) return text;
    text.append(block, static_cast<size_t>(got));
  }
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, so the leap day falls last. For 1970-01-01: the year becomes
  // 1969, era 4, yearOfEra 369, dayOfYear (153·10+2)/5 = 306, dayOfEra 134685+92−3+306 = 135080,
  // and 4·146097 + 135080 − 719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

std::string UtcText(std::time_t time) {
  const int64_t seconds = static_cast<int64_t>(time);
  // Floor division, so a time before 1970 still leaves ofDay within 0..86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t ofDay = seconds - days * 86400;
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The inverse of DaysFromCivil: the day count is shifted to an era starting in March of year 0,
  // then split back into year, month and day.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
  return text;
}

std::string LocalText(std::time_t time) {
  const std::tm local = LocalTime(time);
  const int64_t asUtc = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday)) * 86400 +
                        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // The local wall clock is read as if it were UTC and the real time is subtracted. A local 10:00
  // at 08:00 UTC gives 7200 s, which is 120 minutes and is written "+02:00"; −330 minutes is
  // written "-05:30".
  const int64_t offset = (asUtc - static_cast<int64_t>(time)) / 60;  // minutes east of UTC
  const int64_t size = offset < 0 ? -offset : offset;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                static_cast<int>(size / 60), static_cast<int>(size % 60));
  return text;
}

}  // namespace

std::string JournalPath(const std::string& productDir) {
  return IncludeTrailingBackslash(productDir) + "Registro\\Registro.jsonl";
}

Json NewJournalRecord(const std::string& step) {
  // One std::time call feeds both texts, so "utc" and "local" name the same second.
  const std::time_t now = std::time(nullptr);
  Json record = Json::Object();
  record.Set("utc", UtcText(now))
      .Set("local", LocalText(now))
      .Set("user", UserName())
      .Set("computer", ComputerName())
      .Set("version", VORN_PROGRAM_VERSION)
      .Set("step", step);
  return record;
}

// Lines must number 1, 2, 3… and each "prev" must equal the digest of the good record before it.
// At the first break, BrokenLine, BrokenRecord and Problem are set, and Records holds only the
// good records before it.
JournalCheck CheckJournalText(const std::string& text) {
  JournalCheck result;
  bool lastComplete = true;
  const std::vector<std::string_view> lines = SplitLines(text, lastComplete);
  int64_t expected = 1;
  std::string previous = NoDigest;
  bool afterCut = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t lineNumber = i + 1;
    const LineCheck check = CheckLine(lines[i]);
    if (!check.Good) {
      if (IsCutRecord(lines[i], expected, previous)) {
        const bool last = i + 1 == lines.size();
        // Cut at the end, or cut and followed by the record that says so.
        if (last && !lastComplete) {
          result.IncompleteLines.push_back(lineNumber);
          return result;
        }
        if (!last) {
          const LineCheck next = CheckLine(lines[i + 1]);
          // The next record must give the cut line's exact byte length as "torn", the value
          // AppendJournalRecord writes. The cut line does not advance expected or previous.
          if (next.Good && next.Torn == static_cast<int64_t>(lines[i].size())) {
            result.IncompleteLines.push_back(lineNumber);
            afterCut = true;
            continue;
          }
        }
      }
      result.BrokenLine = lineNumber;
      result.BrokenRecord = expected;
      result.Problem = check.Problem;
      return result;
    }
    // This catches lines that are each sound on their own but were removed, reordered or copied
    // from elsewhere in the chain.
    if (check.Number != expected || check.Prev != previous) {
      result.BrokenLine = lineNumber;
      result.BrokenRecord = expected;
      result.Problem = "record " + std::to_string(check.Number) + " does not follow " +
                       (expected == 1 ? std::string("the start of the journal")
                                      : "record " + std::to_string(expected - 1)) +
                       " (a record was removed, reordered or changed)";
      return result;
    }
    // "torn" is allowed on the record right after a tolerated cut line, is required there, and is
    // allowed nowhere else.
    if (check.Torn.has_value() != afterCut) {
      result.BrokenLine = lineNumber;
      result.BrokenRecord = expected;
      result.Problem = afterCut ? "a cut line before it is not accounted for"
                                : "it says a cut line comes before it, and none does";
      return result;
    }
    afterCut = false;
    result.Records.push_back(JournalEntry{check.Number, lineNumber, check.Record});
    previous = check.Digest;
    ++expected;
  }
  return result;
}

JournalCheck CheckJournal(const std::string& path) { return CheckJournalText(ReadJournalFile(path)); }

int64_t AppendJournalRecord(const std::string& path, const Json& record) {
  const std::string folder = ExtractFilePath(path);
  // The folder and the journal are the installing user's and the
  // administrators' to change, whatever the umask or the parent's rights.
  if (!folder.empty() && !DirectoryExists(folder)) {
    if (!ForceDirectories(folder))
      throw EJournalError("Cannot create " + folder + ": " + SysErrorMessage(GetLastError()));
    // Rights are set only on the last folder of the path; parents that ForceDirectories made keep
    // what they inherit.
    SetProductRights(ExcludeTrailingBackslash(folder), ProductItem::Folder);
  }
  WinFile file;
  // The second ReadWrite try covers a journal created by someone else between the first two tries.
  // Rights are set only on a file this call created.
  if (!file.TryOpen(path, FileOpen::ReadWrite)) {
    if (file.TryOpen(path, FileOpen::CreateNew)) {
      SetProductRights(path, ProductItem::Setting);
    } else if (!file.TryOpen(path, FileOpen::ReadWrite)) {
      throw EJournalError("Cannot open " + path + ": " + SysErrorMessage(GetLastError()));
    }
  }
  std::string text;
  try {
    char block[65536];
    for (int64_t got; (got = file.Read(block, sizeof block)) != 0;) {
      if (got < 0) throw EJournalError("Cannot read " + path + ": " + SysErrorMessage(GetLastError()));
      text.append(block, static_cast<size_t>(got));
    }
  } catch (const FileError& error) {
    throw EJournalError(error.what());
  }

  // Carries on from the last record that is whole in itself, even in a
  // journal broken before it.
  bool lastComplete = true;
  const std::vector<std::string_view> lines = SplitLines(text, lastComplete);
  int64_t number = 1;
  std::string previous = NoDigest;
  // The search runs backwards for the last good line, without checking the chain before it. With
  // no good line, numbering starts again at 1 with NoDigest, even in a file that is not empty.
  for (size_t i = lines.size(); i-- > 0;) {
    const LineCheck check = CheckLine(lines[i]);
    if (check.Good) {
      number = check.Number + 1;
      previous = check.Digest;
      break;
    }
  }
  std::string prefix;
  std::optional<int64_t> torn;
  // A file not ending in "\n" gets one first, so the new record starts its own line. If that last
  // line is not a good record, its length goes in "torn": a 40-byte fragment gives "torn":40.
  if (!lastComplete) {
    prefix = "\n";
    if (!CheckLine(lines.back()).Good) torn = static_cast<int64_t>(lines.back().size());
  }

  Json full = Json::Object();
  // "record", "prev" and "torn" are set before the caller's members, and the caller's members with
  // these names or "digest" are skipped, so they can neither replace them nor appear twice.
  full.Set("record", number).Set("prev", previous);
  if (torn) full.Set("torn", *torn);
  for (const auto& [key, value] : record.Members()) {
    if (key != "record" && key != "prev" && key != "torn" && key != "digest") full.Set(key, value);
  }
  std::string body = full.Dump();
  body.pop_back();  // the closing brace: the digest comes before it
  // The hash is taken over the body without its brace, the same span CheckLine later hashes with
  // substr(0, size − SuffixSize).
  const std::string line = prefix + body + std::string(DigestKey) + Sha256Hex(body) + "\"}\n";
  try {
    // Appending happens only after the whole file was read. A write that stops partway leaves a
    // line with no final "\n", which the next append marks with "torn" and the check tolerates.
    file.Seek(0, SeekOrigin::End);
    file.Write(line.data(), line.size());
    file.Flush();
  } catch (const FileError& error) {
    throw EJournalError("Cannot write " + path + ": " + error.what());
  }
  return number;
}

}  // namespace vorn
