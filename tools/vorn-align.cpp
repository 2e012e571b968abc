// vorn-align: the archive alignment from the command line, for support staff
// and the benchmark.
//
//   vorn-align run [--program DIR] [--archive DIR] [--config FILE] [--statements FILE] [--journal DIR]
//       Runs the alignment exactly as the alias step does on an update: the
//       templates in DIR\ArchiviVuoti (DIR defaults to this program's folder)
//       against the archive of the alias "ZAV". With --archive the alias is
//       that folder for this run only (a private engine configuration is
//       used, the installed one is not touched). Prints the log as the window
//       shows it, the executed statements to FILE when asked, and last the
//       line "alignment seconds <s>". Exit status 0 when the run ended with
//       the success line, 1 when a table failed, 2 on an error that ended it.
//       The run is recorded in the installation journal of the product
//       folder DIR (C:\VornZAV\ unless given).
//
//   vorn-align plan [--program DIR] [--archive DIR] [--config FILE]
//       What "run" would do with the same folders, changing no byte: per
//       table the statement it would execute and its effect (fields added,
//       moved, converted and refused with their counts of values, dropped
//       with their count of non-empty values), or that the table would be
//       copied, or that nothing is to be done. Exit status 0 when the run
//       would succeed for every table, 1 otherwise, 2 on an error.
//
//   vorn-align exec --archive DIR --statements FILE
//       Runs the statements of FILE (one a line) through the engine alone
//       against DIR, and prints "engine seconds <s>" and the failures.
//
//   vorn-align make-bench --dir DIR [--tables N] [--fields N] [--rows N] [--changed-every N]
//       Makes DIR\ArchiviVuoti (N templates of N fields) and DIR\Archivi (the
//       same tables with rows; every N-th of them in an older structure).
//
// Folders are Windows paths ("C:\...") or host paths ("/tmp/...").
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment/AlignmentPlan.h"
#include "alignment/ArchiveAlignment.h"
#include "alignment/TableJournal.h"
#include "alignment/TableList.h"
#include "engine/ConfigFile.h"
#include "engine/DBEngine.h"
#include "engine/Database.h"
#include "engine/DatabaseError.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "journal/Journal.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace {

using namespace vorn;
using Clock = std::chrono::steady_clock;

// The window as a terminal: log lines with their time, boxes on stderr.
class ConsoleBar : public IProgressBar {
 public:
  void SetMax(int32_t max) override {
    if (max < 0) throw EInvalidOperation("Property value out of range");
    max_ = max;
  }
  int32_t Max() const override { return max_; }
  void SetPosition(int32_t position) override { position_ = position; }
  int32_t Position() const override { return position_; }
  void StepIt() override { ++position_; }
  void SetBusy() override {}
  bool Busy() const override { return false; }

 private:
  int32_t max_ = 100;
  int32_t position_ = 0;
};

class ConsoleUserInterface : public IUserInterface {
 public:
  void AddLogLine(const std::string& text) override {
    const std::time_t now = std::time(nullptr);
    const std::tm local = LocalTime(now);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H.%M.%S", &local);
    // The log pane breaks a line at its carriage returns.
    std::string shown = text;
    for (char& c : shown) {
      if (c == '\r') c = '\n';
    }
    std::printf("%s%s\n", stamp, shown.c_str());
  }
  IProgressBar& Barrazza() override { return barrazza_; }
  IProgressBar& BarrazzaTotale() override { return barrazzaTotale_; }
  void SetStatusPanel(int, const std::string&) override {}
  std::string StatusPanel(int) const override { return {}; }
  void ShowMessageBox(MessageBoxKind kind, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", kind == MessageBoxKind::Error ? "Error" : "Information", text.c_str());
  }
  void ProcessMessages() override { std::fflush(stdout); }
  void SetHourglass(bool) override {}

 private:
  ConsoleBar barrazza_;
  ConsoleBar barrazzaTotale_;
};

struct Options {
  std::string command;
  std::map<std::string, std::string> values;

  std::optional<std::string> Get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  int Number(const std::string& name, int fallback) const {
    auto value = Get(name);
    return value ? std::atoi(value->c_str()) : fallback;
  }
};

int Usage(std::FILE* out = stderr, int status = 2) {
  std::fputs("usage: vorn-align run [--program DIR] [--archive DIR] [--config FILE] [--statements FILE] [--journal DIR]\n"
             "       vorn-align plan [--program DIR] [--archive DIR] [--config FILE]\n"
             "       vorn-align exec --archive DIR --statements FILE\n"
             "       vorn-align make-bench --dir DIR [--tables N] [--fields N] [--rows N] [--changed-every N]\n"
             "Folders are Windows paths (C:\\...) or host paths (/...).\n"
             "Exit status: 0 done (run: ended with the success line; plan: run would succeed for every\n"
             "table), 1 a table or statement failed (or would fail),\n"
             "2 an error ended the run, or wrong usage.\n",
             out);
  return status;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// An engine whose configuration is a private file holding only the alias
// "ZAV" on the given folder; the file goes with the object.
class PrivateEngine {
 public:
  explicit PrivateEngine(const std::string& archive) {
    configFile_ = GetTempFolder() + "vorn-align-" + std::to_string(GetCurrentProcessId()) + ".cfg";
    TConfigFile config = TConfigFile::Defaults();
    config.SetAlias({"ZAV", ExcludeTrailingBackslash(archive), "NATIVE"});
    config.Save(configFile_);
    engine_ = std::make_unique<TDBEngine>(configFile_);
  }
  ~PrivateEngine() {
    engine_.reset();
    DeleteFile(configFile_);
  }
  TDBEngine& Engine() { return *engine_; }

 private:
  std::string configFile_;
  std::unique_ptr<TDBEngine> engine_;
};

std::vector<std::string> ReadLines(const std::string& path) {
  TableListReader reader;
  reader.Open(path);
  std::vector<std::string> lines;
  while (!reader.Eof()) {
    std::string line = reader.ReadLine();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  ReplaceFileContent(path, text);
}

// The error box of the window: the message and a full stop.
int ReportError(const std::string& message) {
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  std::fprintf(stderr, "VORN - Zavario: %s\n", text.c_str());
  return 2;
}

// The engine of "run" and "plan": the archive folder given, the
// configuration given, or the installed one.
class ChosenEngine {
 public:
  explicit ChosenEngine(const Options& options) {
    if (auto archive = options.Get("archive")) {
      privateEngine_ = std::make_unique<PrivateEngine>(WinPathFromUser(*archive));
      engine_ = &privateEngine_->Engine();
    } else if (auto config = options.Get("config")) {
      installedEngine_ = std::make_unique<TDBEngine>(WinPathFromUser(*config));
      engine_ = installedEngine_.get();
    } else {
      engine_ = &DefaultEngine();
    }
  }
  TDBEngine& Engine() { return *engine_; }

 private:
  std::unique_ptr<PrivateEngine> privateEngine_;
  std::unique_ptr<TDBEngine> installedEngine_;
  TDBEngine* engine_ = nullptr;
};

std::string ProgramFolder(const Options& options) {
  return options.Get("program") ? WinPathFromUser(*options.Get("program")) : GetProgramFolder();
}

int Run(const Options& options) {
  const std::string program = ProgramFolder(options);
  ChosenEngine engine(options);

  ConsoleUserInterface ui;
  TSession sessionVORN("SessionVORN_1", engine.Engine());
  sessionVORN.SetPrivateDir("C:\\");
  TDatabase principale(sessionVORN);
  principale.SetDatabaseName("Calanco");
  TQuery sql(sessionVORN);
  ArchiveAlignment alignment(ui, sessionVORN, principale, sql, program);
  std::vector<std::string> statements;
  alignment.OnStatement = [&](const std::string& statement) { statements.push_back(statement); };
  Json tables = Json::Array();
  alignment.OnTable = [&](const TableOutcome& outcome) { tables.Push(TableJournalEntry(outcome)); };
  // The run's record in the journal, however it ends.
  const std::string journal =
      JournalPath(options.Get("journal") ? WinPathFromUser(*options.Get("journal")) : std::string("C:\\VornZAV\\"));
  auto record = [&](const std::string& ended) {
    Json entry = NewJournalRecord("vorn-align run");
    entry.Set("program folder", program).Set("tables", tables).Set("ended", ended);
    try {
      AppendJournalRecord(journal, entry);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn-align: journal not written: %s\n", error.what());
    }
  };

  const Clock::time_point start = Clock::now();
  try {
    alignment.AllineaVersioneClick();
  } catch (const std::exception& error) {
    record(std::string("error: ") + error.what());
    return ReportError(error.what());
  }
  const double elapsed = Seconds(start);
  record(alignment.AlignmentFailed() ? "some tables not aligned" : "done");
  if (auto file = options.Get("statements")) WriteLines(WinPathFromUser(*file), statements);
  std::printf("statements %zu\n", statements.size());
  std::printf("alignment seconds %.3f\n", elapsed);
  return alignment.AlignmentFailed() ? 1 : 0;
}

// Prints what "run" would do, table by table, changing nothing.
int Plan(const Options& options) {
  const std::string templates = IncludeTrailingBackslash(ProgramFolder(options)) + "ArchiviVuoti\\";
  ChosenEngine engine(options);
  TSession session("SessionVORN_1", engine.Engine());
  int failing = 0;
  const std::vector<TablePlan> plans = PlanAlignment(session, templates);
  for (const TablePlan& plan : plans) {
    for (const std::string& line : DescribeTablePlan(plan)) std::printf("%s\n", line.c_str());
    if (!plan.WouldSucceed()) ++failing;
  }
  std::printf("plan: %zu tables, %d would fail\n", plans.size(), failing);
  return failing ? 1 : 0;
}

int Exec(const Options& options) {
  auto archive = options.Get("archive");
  auto file = options.Get("statements");
  if (!archive || !file) return Usage();
  const std::vector<std::string> statements = ReadLines(WinPathFromUser(*file));
  PrivateEngine engine(WinPathFromUser(*archive));
  TSession session("Exec", engine.Engine());
  TQuery query(session);
  query.SetDatabaseName("ZAV");
  int failures = 0;
  const Clock::time_point start = Clock::now();
  for (const std::string& statement : statements) {
    query.SQL = {statement};
    try {
      query.ExecSQL();
    } catch (const EDatabaseError& error) {
      ++failures;
      std::printf("failed %s: %s\n", statement.c_str(), error.what());
    }
  }
  std::printf("engine seconds %.3f\n", Seconds(start));
  return failures ? 1 : 0;
}

// The fields of a benchmark template: an AutoInc key and a mix of the types
// the module's tables hold.
TFieldDefs BenchFields(int count) {
  const TFieldDefs kinds = {{"", ftString, 40}, {"", ftFloat, 0},  {"", ftDate, 0},  {"", ftString, 10},
                            {"", ftBoolean, 0}, {"", ftMemo, 10},  {"", ftTime, 0},  {"", ftFloat, 0}};
  TFieldDefs fields = {{"Id", ftAutoInc, 0}};
  for (int i = 1; i < count; ++i) {
    TFieldDef field = kinds[static_cast<size_t>(i) % kinds.size()];
    field.FieldName = "Campo" + std::to_string(i);
    fields.push_back(field);
  }
  return fields;
}

// An older structure: the last three fields missing, a text field a number
// field in the older one (its values become text), one text field shorter
// (which needs no change), and in the third place a field since removed
// from the template, which the change moves after the template's fields with
// its values (each holds the field's name, for a byte search) while every
// field after it moves up.
TFieldDefs OlderFields(TFieldDefs fields) {
  if (fields.size() > 4) fields.resize(fields.size() - 3);
  if (fields.size() > 3 && fields[3].DataType == ftString) fields[3] = {fields[3].FieldName, ftFloat, 0};
  for (TFieldDef& field : fields) {
    if (field.DataType == ftString && field.Size == 40) {
      field.Size = 30;
      break;
    }
  }
  if (fields.size() > 2) fields.insert(fields.begin() + 2, TFieldDef{"Vecchio", ftString, 20});
  return fields;
}

// The rows of a benchmark table, appended through the engine in one
// transaction.
void FillRows(TTable& table, const TFieldDefs& fields, int rows) {
  std::vector<TRecord> records;
  records.reserve(static_cast<size_t>(rows));
  for (int row = 1; row <= rows; ++row) {
    TRecord record;
    for (size_t i = 0; i < fields.size(); ++i) {
      const TFieldDef& field = fields[i];
      std::string text;
      switch (field.DataType) {
        case ftAutoInc: text = std::to_string(row); break;
        case ftBoolean: text = row % 2 ? "TRUE" : "FALSE"; break;
        case ftFloat: {
          char number[32];
          const auto written = std::to_chars(number, number + sizeof number, row * 1.25 + static_cast<double>(i));
          text.assign(number, written.ptr);
          break;
        }
        case ftDate: text = "2023-05-" + std::to_string(10 + row % 20); break;
        case ftTime: text = "10:" + std::to_string(10 + row % 50) + ":00"; break;
        case ftMemo: text = "Referto " + std::to_string(row) + ": nessuna anomalia rilevata."; break;
        default:
          // The field's name first: a byte search finds its values.
          text = field.FieldName + ":" + std::to_string(row);
          if (text.size() > static_cast<size_t>(field.Size)) text.resize(static_cast<size_t>(field.Size));
      }
      record.push_back(std::move(text));
    }
    records.push_back(std::move(record));
  }
  table.Open();
  table.AppendRecords(records);
  table.Close();
}

int MakeBench(const Options& options) {
  auto dir = options.Get("dir");
  if (!dir) return Usage();
  const std::string base = IncludeTrailingBackslash(WinPathFromUser(*dir));
  const int tables = options.Number("tables", 300);
  const int fieldCount = options.Number("fields", 20);
  const int rows = options.Number("rows", 5000);
  const int changedEvery = options.Number("changed-every", 3);
  const std::string templates = base + "ArchiviVuoti";
  const std::string archive = base + "Archivi";
  if (!ForceDirectories(templates) || !ForceDirectories(archive)) {
    // ForceDirectories is false for folders that exist already: check again.
    if (!DirectoryExists(templates) || !DirectoryExists(archive)) return ReportError("cannot make " + base);
  }
  PrivateEngine engine(archive);
  TSession& session = engine.Engine().DefaultSession();
  const TFieldDefs fields = BenchFields(fieldCount);
  for (int t = 0; t < tables; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "TAB%03d", t);
    TTable templ(session);
    templ.SetDatabaseName(templates);
    templ.SetTableName(name);
    templ.CreateTable(fields);
    const TFieldDefs archiveFields = changedEvery > 0 && t % changedEvery == 0 ? OlderFields(fields) : fields;
    TTable table(session);
    table.SetDatabaseName(archive);
    table.SetTableName(name);
    table.CreateTable(archiveFields);
    FillRows(table, archiveFields, rows);
  }
  std::printf("made %d templates and %d archive tables of %d rows in %s\n", tables, tables, rows, base.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine(argc, argv);  // UTF-8 arguments and output on every host
  argc = commandLine.Argc();
  argv = commandLine.Argv();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(stdout, 0);
  }
  if (argc < 2) return Usage();
  Options options;
  options.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) return Usage();
    options.values[arg.substr(2)] = argv[++i];
  }
  try {
    if (options.command == "run") return Run(options);
    if (options.command == "plan") return Plan(options);
    if (options.command == "exec") return Exec(options);
    if (options.command == "make-bench") return MakeBench(options);
  } catch (const std::exception& error) {
    return ReportError(error.what());
  }
  return Usage();
}
