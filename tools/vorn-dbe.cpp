// The database engine's tool for support staff and for building template
// tables. A FOLDER is an alias name or a folder (a Windows path, or a host
// path starting with "/").
//
//   vorn-dbe [--config FILE] create FOLDER TABLE NAME:TYPE[:SIZE]...
//   vorn-dbe [--config FILE] describe FOLDER TABLE
//   vorn-dbe [--config FILE] rows FOLDER TABLE
//   vorn-dbe [--config FILE] insert FOLDER TABLE VALUE...
//   vorn-dbe [--config FILE] import FOLDER TABLE FILE|-
//   vorn-dbe [--config FILE] sql FOLDER STATEMENT...   (ALTER TABLE keeps the
//       values of a field dropped and added again, converted, as the
//       alignment's statements do; see the --help text)
//   vorn-dbe [--config FILE] tables FOLDER
//   vorn-dbe [--config FILE] aliases
//   vorn-dbe [--config FILE] add-alias NAME PATH [DRIVER]
//   vorn-dbe [--config FILE] delete-alias NAME
//   vorn-dbe [--config FILE] config
//
// Types are the clause names: CHAR:40, NUMERIC, BOOLEAN, DATE, TIME,
// TIMESTAMP, SMALLINT, INTEGER, WORD, MONEY, BCD:2, BYTES:8, VARBYTES:8,
// AUTOINC, BLOB:10,1 (or a whole clause such as "BLOB(10,1)"); MEMO, BINARY,
// FMTMEMO, OLE and GRAPHIC stand for BLOB subtypes 1 to 5. Records are text,
// one value per field; in "rows" and "import" a record is one line of
// tab-separated values in which \t, \n, \r and \\ stand for themselves.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "engine/DatabaseError.h"
#include "engine/LocalSql.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/Text.h"
#include "platform/Process.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {
namespace {

// Thrown for wrong usage of the tool; main reports it with exit status 2, while any other
// exception gives status 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An alias name stays as it is; anything with a path separator or drive is
// a folder.
std::string DatabaseOf(const std::string& folder) {
  // A slash, a backslash or a drive letter's colon in second place marks a folder: "C:\Data" and
  // "/srv/db" are converted into a Windows path ending in a backslash, while "SALES" is passed on
  // untouched as an alias name.
  if (folder.find('/') != std::string::npos || folder.find('\\') != std::string::npos ||
      (folder.size() >= 2 && folder[1] == ':')) {
    return IncludeTrailingBackslash(WinPathFromUser(folder));
  }
  return folder;
}

// Accepts only digits and commas, so a BLOB's "10,1" counts as one size part while a type name
// such as "CHAR" does not.
bool IsSize(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != ',') return false;
  }
  return true;
}

// Splits the argument at every colon and takes the parts from the end: an optional size, then the
// type, and whatever is left, joined again with colons, is the field name. "Code:char:40" becomes
// name "Code" with clause "CHAR(40)", "A:B:MEMO" becomes name "A:B" with "BLOB(0,1)", and
// "Notes:MEMO:10" gives "BLOB(10,1)".
TFieldDef ParseFieldArgument(const std::string& argument) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t colon = argument.find(':', start);
    // For the last part colon is npos, and substr takes the rest of the string.
    parts.push_back(argument.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2) throw UsageError("field \"" + argument + "\" is not NAME:TYPE[:SIZE]");
  std::string size;
  // A size is looked for only when there are at least three parts, so in "Total:40" the "40" is
  // read as the type and rejected later.
  if (parts.size() >= 3 && IsSize(parts.back())) {
    size = parts.back();
    parts.pop_back();
  }
  // Only the type is uppercased, so "char" works while the field name keeps its case.
  std::string type = dbtext::ToUpperAscii(parts.back());
  parts.pop_back();
  std::string name = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) name += ":" + parts[i];
  static const std::vector<std::pair<std::string, std::string>> kBlobNames = {
      {"MEMO", "1"}, {"BINARY", "2"}, {"FMTMEMO", "3"}, {"OLE", "4"}, {"GRAPHIC", "5"}};
  std::string clause = type;
  for (const auto& [blobName, subtype] : kBlobNames) {
    if (type == blobName) clause = "BLOB(" + (size.empty() ? "0" : size) + "," + subtype + ")";
  }
  // The clause still equals the type only when no BLOB name matched, so a size is added once; a
  // whole clause such as "BLOB(10,1)" with no size passes unchanged.
  if (clause == type && !size.empty()) clause += "(" + size + ")";
  // A clause the engine cannot parse is a usage error (exit 2), not an engine error.
  std::optional<TFieldDef> field = ParseTypeClause(clause);
  if (!field) throw UsageError("field \"" + argument + "\": unknown type or size " + clause);
  field->FieldName = name;
  return *field;
}

// Escapes exactly the characters that ParseLine decodes, so a value written by "rows" stays on one
// line and reads back the same through "import".
std::string Escape(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// The loop runs one step past the end so the last value is stored too: "a\t\tb" gives three values
// with a null in the middle, and an empty line gives one null value. An empty value is always
// stored as null. A backslash before any other character keeps that character, and a backslash at
// the very end of the line is kept as it is.
TRecord ParseLine(const std::string& line) {
  TRecord record;
  std::string value;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      record.push_back(value.empty() ? std::nullopt : std::optional<std::string>(value));
      value.clear();
    } else if (line[i] == '\\' && i + 1 < line.size()) {
      char next = line[++i];
      value += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      value += line[i];
    }
  }
  return record;
}

// The database and table names are set before Open, which needs both.
void OpenTable(TTable& table, const std::string& folder, const std::string& name) {
  table.SetDatabaseName(DatabaseOf(folder));
  table.SetTableName(name);
  table.Open();
}

// Checks only the minimum count; extra arguments are ignored by commands that read a fixed number.
void Need(const std::vector<std::string>& args, size_t count, const char* usage) {
  if (args.size() < count) throw UsageError(std::string("usage: vorn-dbe ") + usage);
}

// Returns 0 on success and 1 only when delete-alias finds no such alias; every other failure
// leaves as an exception that main turns into an exit status.
int Run(const std::string& command, const std::vector<std::string>& args, TSession& session) {
  if (command == "create") {
    Need(args, 3, "create FOLDER TABLE NAME:TYPE[:SIZE]...");
    TFieldDefs fields;
    // Fields start after FOLDER and TABLE; Need(3) guarantees at least one.
    for (size_t i = 2; i < args.size(); ++i) fields.push_back(ParseFieldArgument(args[i]));
    TTable table(session);
    table.SetDatabaseName(DatabaseOf(args[0]));
    table.SetTableName(args[1]);
    table.CreateTable(fields);
    std::printf("Created %s with %zu fields.\n", table.FileName().c_str(), fields.size());
  } else if (command == "describe") {
    Need(args, 2, "describe FOLDER TABLE");
    TTable table(session);
    OpenTable(table, args[0], args[1]);
    std::printf("Table %s\n", table.FileName().c_str());
    int position = 0;
    for (const TFieldDef& field : table.Fields()) {
      std::printf("%3d  %-25s %-14s %-12s %d\n", ++position, field.FieldName.c_str(),
                  std::string(FieldTypeName(field.DataType)).c_str(), TypeClause(field.DataType, field.Size).c_str(),
                  field.Size);
    }
    std::printf("Records: %lld\n", static_cast<long long>(table.RecordCount()));
  } else if (command == "rows") {
    Need(args, 2, "rows FOLDER TABLE");
    TTable table(session);
    OpenTable(table, args[0], args[1]);
    for (const TRecord& record : table.ReadRecords()) {
      std::string line;
      for (size_t i = 0; i < record.size(); ++i) {
        // A tab goes before every field but the first even when the value is null, so each line
        // keeps the field count and a null reads back as null.
        if (i > 0) line += '\t';
        if (record[i]) line += Escape(*record[i]);
      }
      std::printf("%s\n", line.c_str());
    }
  } else if (command == "insert") {
    Need(args, 3, "insert FOLDER TABLE VALUE...");
    TTable table(session);
    OpenTable(table, args[0], args[1]);
    TRecord record;
    for (size_t i = 2; i < args.size(); ++i) {
      // An empty argument stores null, as an empty value does in import.
      record.push_back(args[i].empty() ? std::nullopt : std::optional<std::string>(args[i]));
    }
    table.AppendRecord(record);
    std::printf("1 record added to %s.\n", table.FileName().c_str());
  } else if (command == "import") {
    Need(args, 3, "import FOLDER TABLE FILE|-");
    std::string text;
    if (args[2] == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      WinFile file;
      if (!file.TryOpen(WinPathFromUser(args[2]), FileOpen::Read)) throw UsageError("cannot read " + args[2]);
      char buffer[65536];
      // Reads 64 KiB at a time until Read returns 0; a negative result is reported as a usage
      // error, so it exits with 2.
      for (int64_t read; (read = file.Read(buffer, sizeof buffer)) != 0;) {
        if (read < 0) throw UsageError("cannot read " + args[2]);
        text.append(buffer, static_cast<size_t>(read));
      }
    }
    std::vector<TRecord> records;
    // Splits the text at line feeds and drops a carriage return before them, so CRLF files work. A
    // final line feed does not add a record, because the loop stops when start reaches the end; a
    // blank line in the middle adds one null value.
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      records.push_back(ParseLine(line));
      start = end + 1;
    }
    // The table is opened only after the whole input is read and parsed, and all records go to
    // AppendRecords in one call.
    TTable table(session);
    OpenTable(table, args[0], args[1]);
    table.AppendRecords(records);
    std::printf("%zu record%s added to %s.\n", records.size(), records.size() == 1 ? "" : "s",
                table.FileName().c_str());
  } else if (command == "sql") {
    Need(args, 2, "sql FOLDER STATEMENT...");
    TQuery query(session);
    query.SetDatabaseName(DatabaseOf(args[0]));
    std::string text;
    // The words after FOLDER are joined with single spaces, so a statement the shell split apart,
    // such as sql DATA ALTER TABLE t DROP F, becomes one line "ALTER TABLE t DROP F".
    for (size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
    query.SQL.push_back(text);
    query.ExecSQL();
    std::printf("Done.\n");
  } else if (command == "tables") {
    Need(args, 1, "tables FOLDER");
    std::vector<std::string> names;
    session.GetTableNames(DatabaseOf(args[0]), names);
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
  } else if (command == "aliases") {
    std::vector<std::string> names;
    session.GetAliasNames(names);
    for (const std::string& name : names) {
      std::vector<std::string> params;
      session.GetAliasParams(name, params);
      std::string line = name;
      for (const std::string& param : params) line += "  " + param;
      std::printf("%s\n", line.c_str());
    }
  } else if (command == "add-alias") {
    Need(args, 2, "add-alias NAME PATH [DRIVER]");
    // Persistent mode is set before the alias is added, so SaveConfigFile writes it to the
    // configuration file; the driver defaults to NATIVE.
    session.SetConfigMode({cfmPersistent});
    session.AddStandardAlias(args[0], DatabaseOf(args[1]), args.size() > 2 ? args[2] : "NATIVE");
    session.SaveConfigFile();
    std::printf("Alias %s added.\n", args[0].c_str());
  } else if (command == "delete-alias") {
    Need(args, 1, "delete-alias NAME");
    // A missing alias is reported here with exit status 1, not passed on as an exception.
    if (!session.IsAlias(args[0])) {
      std::fprintf(stderr, "vorn-dbe: there is no alias %s\n", args[0].c_str());
      return 1;
    }
    session.DeleteAlias(args[0]);
    session.SaveConfigFile();
    std::printf("Alias %s deleted.\n", args[0].c_str());
  } else if (command == "config") {
    std::vector<std::string> list;
    session.GetConfigParams(TConfigFile::SystemInitNode, "", list);
    std::printf("Configuration %s\n%s\n", session.Engine().ConfigFileName().c_str(), TConfigFile::SystemInitNode);
    for (const std::string& line : list) std::printf("  %s\n", line.c_str());
    std::vector<std::string> names;
    session.GetAliasNames(names);
    std::printf("Aliases: %zu\n", names.size());
  } else {
    throw UsageError("unknown command \"" + command + "\" (create, describe, rows, insert, import, sql, tables, "
                     "aliases, add-alias, delete-alias, config)");
  }
  return 0;
}

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  vorn::CommandLine commandLine(argc, argv);  // UTF-8 arguments and output on every host
  argc = commandLine.Argc();
  argv = commandLine.Argv();
  using namespace vorn;
  // --config is recognised only as the first two arguments; a lone "--config" reaches Run as an
  // unknown command.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string configFile = TDBEngine::DefaultConfigFile;
  if (args.size() >= 2 && args[0] == "--config") {
    configFile = WinPathFromUser(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  // With no arguments the help goes to stderr and exits 2; an explicit --help goes to stdout and
  // exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fprintf(args.empty() ? stderr : stdout,
                 "usage: vorn-dbe [--config FILE] COMMAND ...\n"
                 "  create FOLDER TABLE NAME:TYPE[:SIZE]...   describe FOLDER TABLE   rows FOLDER TABLE\n"
                 "  insert FOLDER TABLE VALUE...   import FOLDER TABLE FILE|-   sql FOLDER STATEMENT...\n"
                 "  tables FOLDER   aliases   add-alias NAME PATH [DRIVER]   delete-alias NAME   config\n"
                 "sql runs one ALTER TABLE or CREATE TABLE, as the alignment does. An ALTER TABLE is\n"
                 "read as a whole: a field it drops and adds again (\"Drop F, ADD F Char(10)\") keeps\n"
                 "its values, converted exactly into the new type, and one it adds while the table\n"
                 "holds it is moved with its values (\"Drop E, ADD T ...\" puts T where E was). When\n"
                 "a value would not convert the change is refused and nothing changes. Fields\n"
                 "dropped and not added again lose their values, erased from the file.\n"
                 "Exit status: 0 done, 1 an engine or file error, 2 wrong usage.\n");
    return args.empty() ? 2 : 0;
  }
  try {
    // The engine is built inside the try, so a configuration file that fails to load gives exit
    // status 1.
    TDBEngine engine(configFile);
    std::string command = args[0];
    args.erase(args.begin());
    return Run(command, args, engine.DefaultSession());
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vorn-dbe: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-dbe: %s\n", e.what());
    return 1;
  }
}
