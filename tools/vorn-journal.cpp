// vorn-journal: reads and checks the installation journal of a product
// folder ("Registro\Registro.jsonl" in it).
//
//   vorn-journal show [FOLDER] [--since DATE] [--until DATE]
//       Prints the records as readable text, the oldest first; DATE is
//       YYYY-MM-DD, compared with each record's local date (both ends kept).
//       Exit status 0, or 1 when the journal is broken (the records before
//       the break are printed, then the break).
//
//   vorn-journal verify [FOLDER]
//       Checks every record's digest and the chain that links each record to
//       the one before. Exit status 0 when intact (a record cut short by a
//       stopped program is named, and is no break), 1 when broken, naming
//       the first broken record.
//
// FOLDER is the product folder, "C:\VornZAV\" by default, a Windows path or
// a host path ("/..."). Wrong usage or an unreadable journal: exit status 2.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "platform/Process.h"
#include "platform/WinPath.h"

namespace {

using namespace vorn;

constexpr char DefaultFolder[] = "C:\\VornZAV\\";

constexpr char UsageText[] =
    "usage: vorn-journal show [FOLDER] [--since YYYY-MM-DD] [--until YYYY-MM-DD]\n"
    "       vorn-journal verify [FOLDER]\n"
    "FOLDER: the product folder (default C:\\VornZAV\\), a Windows path or a host path (/...).\n"
    "Exit status: 0 intact, 1 broken, 2 wrong usage or unreadable journal.\n";

int Usage() {
  std::fputs(UsageText, stderr);
  return 2;
}

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string Scalar(const Json& value) {
  switch (value.Kind()) {
    case Json::Type::Null: return "-";
    case Json::Type::Bool: return value.AsBool() ? "yes" : "no";
    case Json::Type::Number: return std::to_string(value.AsNumber());
    case Json::Type::String: return value.AsString();
    default: return {};
  }
}

bool IsScalar(const Json& value) {
  return value.Kind() != Json::Type::Array && value.Kind() != Json::Type::Object;
}

void PrintMember(const std::string& key, const Json& value, size_t indent);

void PrintMembers(const Json& object, size_t indent) {
  for (const auto& [key, value] : object.Members()) PrintMember(key, value, indent);
}

void PrintMember(const std::string& key, const Json& value, size_t indent) {
  const std::string pad(indent, ' ');
  if (IsScalar(value)) {
    std::printf("%s%s: %s\n", pad.c_str(), key.c_str(), Scalar(value).c_str());
    return;
  }
  if (value.Kind() == Json::Type::Object) {
    std::printf("%s%s:\n", pad.c_str(), key.c_str());
    PrintMembers(value, indent + 2);
    return;
  }
  bool allScalars = true;
  for (const Json& item : value.Items()) allScalars = allScalars && IsScalar(item);
  if (allScalars) {
    std::string joined;
    for (const Json& item : value.Items()) joined += (joined.empty() ? "" : ", ") + Scalar(item);
    std::printf("%s%s: %s\n", pad.c_str(), key.c_str(), joined.empty() ? "-" : joined.c_str());
    return;
  }
  std::printf("%s%s:\n", pad.c_str(), key.c_str());
  for (const Json& item : value.Items()) {
    std::printf("%s  -\n", pad.c_str());
    if (item.Kind() == Json::Type::Object) {
      PrintMembers(item, indent + 4);
    } else {
      PrintMember("value", item, indent + 4);
    }
  }
}

std::string Text(const Json& record, const char* key) {
  const Json* value = record.Find(key);
  return value && value->Kind() == Json::Type::String ? value->AsString() : std::string();
}

void PrintRecord(const JournalEntry& entry) {
  const Json& record = entry.Record;
  std::printf("Record %lld  %s (UTC %s)  %s on %s  version %s\n", static_cast<long long>(entry.Number),
              Text(record, "local").c_str(), Text(record, "utc").c_str(), Text(record, "user").c_str(),
              Text(record, "computer").c_str(), Text(record, "version").c_str());
  for (const auto& [key, value] : record.Members()) {
    if (key == "record" || key == "prev" || key == "torn" || key == "digest" || key == "utc" || key == "local" ||
        key == "user" || key == "computer" || key == "version")
      continue;
    PrintMember(key, value, 2);
  }
  std::printf("  digest: %s\n\n", Text(record, "digest").c_str());
}

void PrintIncomplete(const JournalCheck& check) {
  for (size_t line : check.IncompleteLines)
    std::printf("line %zu: a record cut short (the program was stopped while writing it)\n", line);
}

int PrintBreak(const JournalCheck& check) {
  std::printf("broken at record %lld (line %zu): %s\n", static_cast<long long>(check.BrokenRecord),
              *check.BrokenLine, check.Problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine(argc, argv);  // UTF-8 arguments and output on every host
  std::vector<std::string> args(commandLine.Argv() + 1, commandLine.Argv() + commandLine.Argc());
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (args.empty() || (args[0] != "show" && args[0] != "verify")) return Usage();
  const bool show = args[0] == "show";
  std::string folder = DefaultFolder;
  std::string since;
  std::string until;
  bool folderGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (show && (args[i] == "--since" || args[i] == "--until")) {
      if (i + 1 >= args.size() || !IsDate(args[i + 1])) return Usage();
      (args[i] == "--since" ? since : until) = args[i + 1];
      ++i;
    } else if (!folderGiven && !args[i].starts_with("--")) {
      folder = WinPathFromUser(args[i]);
      folderGiven = true;
    } else {
      return Usage();
    }
  }

  const std::string path = JournalPath(folder);
  JournalCheck check;
  try {
    check = CheckJournal(path);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn-journal: %s\n", error.what());
    return 2;
  }

  if (show) {
    for (const JournalEntry& entry : check.Records) {
      const std::string date = Text(entry.Record, "local").substr(0, 10);
      if ((!since.empty() && date < since) || (!until.empty() && date > until)) continue;
      PrintRecord(entry);
    }
    PrintIncomplete(check);
    return check.Intact() ? 0 : PrintBreak(check);
  }

  PrintIncomplete(check);
  if (!check.Intact()) return PrintBreak(check);
  if (check.Records.empty()) {
    std::printf("intact: no records in %s\n", path.c_str());
  } else {
    std::printf("intact: %zu records in %s, the last %s\n", check.Records.size(), path.c_str(),
                Text(check.Records.back().Record, "digest").c_str());
  }
  return 0;
}
