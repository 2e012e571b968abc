// Table files on SQLite. The file is trusted only after its header, its
// schema and every declared type have been checked, and every change is one
// transaction that is verified before it is committed, so a failure of any
// kind leaves the file exactly as it was (SQLite's rollback journal restores
// each page and the file's length).
#include "engine/TableFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

#include "engine/AlterExecution.h"
#include "engine/DatabaseError.h"
#include "engine/Text.h"
#include "engine/ValueText.h"
#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {
namespace {

constexpr const char* kTableName = "Records";
constexpr const char* kRebuildName = "Records_rebuild";
constexpr int kHeaderSize = 100;

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The last part of a Windows path, for messages that name a table.
std::string ExtractName(const std::string& fileName) {
  size_t slash = fileName.find_last_of('\\');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::optional<std::string> BytesOfHex(std::string_view hex) {
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

}  // namespace

TTableFile::TTableFile(const TTablePath& path, bool writable, int busyTimeoutMs) : fileName_(path.FileName) {
  CheckHeader(path, busyTimeoutMs);
  db_ = SqliteDb(path.HostName, fileName_, writable, false, busyTimeoutMs);
  // One read transaction for all the checks: one lock and one look for a
  // journal instead of one per query.
  int64_t pageCount = 0;
  int64_t pageSize = 0;
  try {
    db_.Exec("BEGIN");
    fields_ = ReadSchema();
    // The page count SQLite works with (after any recovery), against the
    // file's real length: pages cut off would read as nothing.
    pageCount = db_.QueryInt("PRAGMA page_count");
    pageSize = db_.QueryInt("PRAGMA page_size");
    db_.Exec("COMMIT");
  } catch (...) {
    db_.RollbackQuietly();
    throw;
  }
  FileInfo info;
  if (GetFileInfo(path.FileName, info) && static_cast<uint64_t>(pageCount * pageSize) > info.Size) {
    throw EDBEngineError(fileName_ + " is damaged: the file is truncated");
  }
}

void TTableFile::CheckHeader(const TTablePath& path, int busyTimeoutMs) {
  if (!FileExists(path.FileName)) throw EDBEngineError("Table file not found: " + fileName_);
  std::array<unsigned char, kHeaderSize> header{};
  uint64_t size = 0;
  auto readHeader = [&] {
    WinFile in;
    if (!in.TryOpen(path.FileName, FileOpen::Read)) throw EDBEngineError("Cannot read the table file " + fileName_);
    size = in.Info().Size;
    if (size == 0) throw EDBEngineError(fileName_ + " is not a table file: it is empty");
    size_t got = 0;
    while (got < header.size()) {
      const int64_t read = in.Read(header.data() + got, header.size() - got);
      if (read < 0) throw EDBEngineError("Cannot read the table file " + fileName_);
      if (read == 0) throw EDBEngineError(fileName_ + " is not a table file: it is too short");
      got += static_cast<size_t>(read);
    }
    if (std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
      throw EDBEngineError(fileName_ + " is not a table file of this engine");
    }
  };
  readHeader();
  // SQLite's journal lies beside the file as "NAME.db-journal", found in
  // any letter case as the file itself is.
  const std::string journal = path.FileName + "-journal";
  if (GetFileAttributes(journal) != INVALID_FILE_ATTRIBUTES) {
    // A journal left by a program that stopped in the middle of a change:
    // the first read of a writing connection puts the file back as it was.
    // While another program's change is still under way the journal is not
    // left over, and the read changes nothing.
    SqliteDb recovery(path.HostName, fileName_, true, false, busyTimeoutMs);
    recovery.QueryInt("SELECT count(*) FROM sqlite_schema");
    // A journal that is still there was not played back: either another
    // program is writing, or a program stopped before its first change
    // reached the file (the journal's header not yet marked valid). With
    // the write lock taken, no one is writing, and such a journal only
    // stands in the way.
    sqlite3_busy_timeout(recovery.Handle(), 0);
    if (GetFileAttributes(journal) != INVALID_FILE_ATTRIBUTES &&
        sqlite3_exec(recovery.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
      DeleteFile(journal);
      recovery.RollbackQuietly();
    }
    recovery.Close();
    readHeader();
  }
  bool liveJournal = GetFileAttributes(journal) != INVALID_FILE_ATTRIBUTES;
  uint32_t pageSize = (uint32_t{header[16]} << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) throw EDBEngineError(fileName_ + " is damaged: bad page size");
  if (header[18] != 1 || header[19] != 1) {
    throw EDBEngineError(fileName_ + " is not a table file of this engine (write-ahead log mode)");
  }
  // The header and the length are only settled when no change is under way.
  if (liveJournal) return;
  // A file cut short loses its last pages: the header's page count, when
  // current, says how long the file must be.
  uint32_t pageCount = BigEndian32(&header[28]);
  bool countValid = pageCount != 0 && BigEndian32(&header[24]) == BigEndian32(&header[92]);
  if (countValid && uint64_t{pageCount} * pageSize > size) {
    throw EDBEngineError(fileName_ + " is damaged: the file is truncated");
  }
  if (size % pageSize != 0) {
    throw EDBEngineError(fileName_ + " is damaged: its length is not a whole number of pages");
  }
  if (BigEndian32(&header[68]) != static_cast<uint32_t>(ApplicationId)) {
    throw EDBEngineError(fileName_ + " is not a table file of this engine");
  }
}

TFieldDefs TTableFile::ReadSchema() {
  if (db_.QueryInt("PRAGMA application_id") != ApplicationId) {
    throw EDBEngineError(fileName_ + " is not a table file of this engine");
  }
  int64_t version = db_.QueryInt("PRAGMA user_version");
  if (version != FormatVersion) {
    throw EDBEngineError(fileName_ + " is a table file of an unknown version (" + std::to_string(version) + ")");
  }
  {
    SqliteStatement objects = db_.Prepare("SELECT type, name FROM sqlite_schema");
    int count = 0;
    bool table = false;
    while (objects.Step()) {
      ++count;
      table = objects.ColumnText(0) == "table" && objects.ColumnText(1) == kTableName;
    }
    if (count != 1 || !table) throw EDBEngineError(fileName_ + " is not a table file of this engine (its schema differs)");
  }
  TFieldDefs fields;
  // table_xinfo also lists hidden (generated) columns, which our tables never have.
  SqliteStatement columns = db_.Prepare(std::string("PRAGMA table_xinfo(") + QuoteIdentifier(kTableName) + ")");
  while (columns.Step()) {
    std::string name = columns.ColumnText(1);
    std::string declared = columns.ColumnText(2);
    std::optional<TFieldDef> field = ParseTypeClause(declared);
    if (!field) {
      throw EDBEngineError(fileName_ + " is damaged: field " + name + " has an unknown type \"" + declared + "\"");
    }
    if (columns.ColumnInt(3) != 0 || columns.ColumnInt(5) != 0 || columns.ColumnInt(6) != 0) {
      throw EDBEngineError(fileName_ + " is not a table file of this engine (field " + name +
                           " has a constraint or is generated)");
    }
    field->FieldName = name;
    fields.push_back(*field);
  }
  try {
    CheckFieldDefs(fields);
  } catch (const EDBEngineError& e) {
    throw EDBEngineError(fileName_ + " is damaged: " + e.what());
  }
  return fields;
}

void TTableFile::Create(const TTablePath& path, const TFieldDefs& fields) {
  CheckFieldDefs(fields);
  const std::string& fileName = path.FileName;
  const std::string journal = fileName + "-journal";
  if (GetFileAttributes(fileName) != INVALID_FILE_ATTRIBUTES || GetFileAttributes(journal) != INVALID_FILE_ATTRIBUTES) {
    throw EDBEngineError("Cannot create table " + fileName + ": the file exists");
  }
  if (!DirectoryExists(ExtractFilePath(FullWinPath(fileName)))) {
    throw EDBEngineError("Cannot create table " + fileName + ": its folder does not exist");
  }
  try {
    SqliteDb db(path.HostName, fileName, true, true, 0);
    db.Exec("PRAGMA journal_mode=DELETE");
    db.Exec("BEGIN IMMEDIATE");
    db.Exec("PRAGMA application_id=" + std::to_string(ApplicationId));
    db.Exec("PRAGMA user_version=" + std::to_string(FormatVersion));
    db.Exec(CreateTableSql(kTableName, fields));
    db.Exec("COMMIT");
  } catch (...) {
    DeleteFile(fileName);
    DeleteFile(journal);
    throw;
  }
}

int64_t TTableFile::RecordCount() {
  return db_.QueryInt(std::string("SELECT count(*) FROM ") + QuoteIdentifier(kTableName));
}

std::vector<TRecord> TTableFile::ReadRecords() {
  std::vector<TRecord> records;
  SqliteStatement rows = db_.Prepare(std::string("SELECT * FROM ") + QuoteIdentifier(kTableName) + " ORDER BY rowid");
  while (rows.Step()) {
    TRecord record;
    for (size_t i = 0; i < fields_.size(); ++i) record.push_back(FormatValue(fields_[i], rows, static_cast<int>(i)));
    records.push_back(std::move(record));
  }
  return records;
}

void TTableFile::AppendRecords(const std::vector<TRecord>& records) {
  std::string names;
  std::string marks;
  for (const TFieldDef& field : fields_) {
    names += (names.empty() ? "" : ", ") + QuoteIdentifier(field.FieldName);
    marks += marks.empty() ? "?" : ", ?";
  }
  const std::string table = QuoteIdentifier(kTableName);
  // The numbers each AutoInc field holds, read once inside the transaction
  // and kept as rows go in: a look-up per row would read the whole table.
  struct Numbers {
    std::set<int64_t> Used;
    int64_t Highest = 0;
  };
  std::map<size_t, Numbers> autoInc;
  try {
    db_.Exec("BEGIN IMMEDIATE");
    SqliteStatement insert = db_.Prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].DataType != ftAutoInc) continue;
      Numbers& numbers = autoInc[i];
      SqliteStatement used = db_.Prepare("SELECT " + QuoteIdentifier(fields_[i].FieldName) + " FROM " + table + " WHERE " +
                                         QuoteIdentifier(fields_[i].FieldName) + " IS NOT NULL");
      while (used.Step()) {
        const int64_t value = used.ColumnInt(0);
        numbers.Used.insert(value);
        numbers.Highest = std::max(numbers.Highest, value);
      }
    }
    size_t number = 0;
    for (const TRecord& values : records) {
      ++number;
      if (values.size() != fields_.size()) {
        throw EDBEngineError("Table " + ExtractName(fileName_) + " has " + std::to_string(fields_.size()) +
                             " fields, record " + std::to_string(number) + " " + std::to_string(values.size()) +
                             " values");
      }
      insert.Reset();
      for (size_t i = 0; i < fields_.size(); ++i) {
        const TFieldDef& field = fields_[i];
        std::optional<std::string> value = values[i];
        if (field.DataType == ftAutoInc) {
          Numbers& numbers = autoInc[i];
          if (!value || value->empty()) {
            value = std::to_string(numbers.Highest + 1);
          } else if (std::optional<int64_t> given = ParseInteger(*value)) {
            if (numbers.Used.contains(*given)) {
              throw EDBEngineError("Field " + field.FieldName + ": the number " + *value + " is already used");
            }
          }
        }
        BindValue(field, value, insert, static_cast<int>(i + 1));
        if (field.DataType == ftAutoInc) {
          Numbers& numbers = autoInc[i];
          const int64_t stored = *ParseInteger(*value);  // BindValue took it as an integer
          numbers.Used.insert(stored);
          numbers.Highest = std::max(numbers.Highest, stored);
        }
      }
      insert.Step();
    }
    db_.Exec("COMMIT");
  } catch (...) {
    db_.RollbackQuietly();
    throw;
  }
}

TAlterOutcome TTableFile::Alter(const std::vector<TAlterItem>& items) {
  // Refuse a faulty statement before the file is touched at all.
  const std::string table = ExtractName(fileName_);
  TAlterPlan plan = MakeAlterPlan(fields_, items, table);
  // The change reads every page, some twice (the copy, then the freeing):
  // mapped, they cost no system call each. Only while this program holds
  // the write lock, so that no other writer can shorten the file under the
  // mapping. A page cache of 8 MB spills changed pages (each spill syncs
  // the journal) a few times per 50 MB instead of at every 2 MB; much
  // larger, it costs more in fresh memory than the syncs it saves.
  struct MappedWhileWriting {
    sqlite3* db;
    explicit MappedWhileWriting(sqlite3* d) : db(d) {
      sqlite3_exec(db, "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
    }
    ~MappedWhileWriting() {
      sqlite3_exec(db, "PRAGMA mmap_size=0; PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
    }
  } mapped(db_.Handle());
  try {
    db_.Exec("BEGIN IMMEDIATE");
    // Another program may have changed the table since it was opened.
    TFieldDefs current = ReadSchema();
    if (current != fields_) {
      fields_ = current;
      plan = MakeAlterPlan(fields_, items, table);
    }
    TAlterOutcome outcome = ApplyChange({db_, kTableName, kRebuildName, fileName_, table}, fields_, plan);
    TFieldDefs after = ReadSchema();
    if (after != plan.Final) {
      throw EDBEngineError("The change of " + fileName_ + " did not come out as expected and was undone");
    }
    db_.Exec("COMMIT");
    fields_ = after;
    return outcome;
  } catch (...) {
    db_.RollbackQuietly();
    throw;
  }
}

TAlterOutcome TTableFile::PlanAlter(const std::vector<TAlterItem>& items) {
  const std::string table = ExtractName(fileName_);
  TAlterOutcome outcome;
  outcome.TableName = table;
  try {
    db_.Exec("BEGIN");
    fields_ = ReadSchema();
    try {
      outcome = CountChange({db_, kTableName, kRebuildName, fileName_, table}, fields_, MakeAlterPlan(fields_, items, table));
    } catch (const EDBEngineError& error) {
      outcome.Refusal = error.what();
    }
    db_.Exec("COMMIT");
  } catch (...) {
    db_.RollbackQuietly();
    throw;
  }
  return outcome;
}

std::optional<std::string> FormatValue(const TFieldDef& field, const SqliteStatement& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      if (field.DataType == ftBoolean) return row.ColumnInt(column) != 0 ? "TRUE" : "FALSE";
      if (field.DataType == ftBCD) break;
      return std::to_string(row.ColumnInt(column));
    case SQLITE_FLOAT:
      break;
    case SQLITE_BLOB:
      return HexOf(row.ColumnBlob(column));
    default:
      return row.ColumnText(column);
  }
  double value = row.ColumnDouble(column);
  return field.DataType == ftBCD ? BcdText(value, field.Size) : NumberText(value);
}

void BindValue(const TFieldDef& field, const std::optional<std::string>& text, SqliteStatement& statement,
               int parameter) {
  sqlite3_stmt* stmt = statement.Handle();
  if (!text || text->empty()) {
    sqlite3_bind_null(stmt, parameter);
    return;
  }
  const std::string& value = *text;
  auto bad = [&](const std::string& why) {
    return EDBEngineError("Value \"" + value.substr(0, 60) + "\" does not fit field " + field.FieldName + ": " + why);
  };
  auto bindInteger = [&](int64_t low, int64_t high) {
    std::optional<int64_t> number = ParseInteger(value);
    if (!number) throw bad("not an integer");
    if (*number < low || *number > high) {
      throw bad("out of range " + std::to_string(low) + " to " + std::to_string(high));
    }
    sqlite3_bind_int64(stmt, parameter, *number);
  };
  auto bindText = [&](const std::string& normal) {
    sqlite3_bind_text(stmt, parameter, normal.data(), static_cast<int>(normal.size()), SQLITE_TRANSIENT);
  };
  auto bindBytes = [&](size_t maxSize) {
    std::optional<std::string> bytes = BytesOfHex(value);
    if (!bytes) throw bad("not hexadecimal digits");
    if (bytes->size() > maxSize) throw bad("longer than " + std::to_string(maxSize) + " bytes");
    sqlite3_bind_blob(stmt, parameter, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
  };
  switch (field.DataType) {
    case ftString:
      if (!ValidUtf8(value)) throw bad("not UTF-8 text");
      if (Utf8Length(value) > static_cast<size_t>(field.Size)) {
        throw bad("longer than " + std::to_string(field.Size) + " characters");
      }
      bindText(value);
      return;
    case ftMemo:
    case ftFmtMemo:
      if (!ValidUtf8(value)) throw bad("not UTF-8 text");
      bindText(value);
      return;
    case ftSmallint:
      bindInteger(-32768, 32767);
      return;
    case ftInteger:
      bindInteger(INT32_MIN, INT32_MAX);
      return;
    case ftWord:
      bindInteger(0, 65535);
      return;
    case ftAutoInc:
      bindInteger(1, INT32_MAX);
      return;
    case ftBoolean: {
      std::string upper = dbtext::ToUpperAscii(value);
      if (upper == "TRUE" || upper == "T" || upper == "1" || upper == "YES") {
        sqlite3_bind_int(stmt, parameter, 1);
      } else if (upper == "FALSE" || upper == "F" || upper == "0" || upper == "NO") {
        sqlite3_bind_int(stmt, parameter, 0);
      } else {
        throw bad("not TRUE or FALSE");
      }
      return;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      std::optional<double> number = ParseNumber(value);
      if (!number) throw bad("not a number");
      sqlite3_bind_double(stmt, parameter, *number);
      return;
    }
    case ftDate:
      if (!ValidDate(value)) throw bad("not a date YYYY-MM-DD");
      bindText(value);
      return;
    case ftTime: {
      std::optional<std::string> time = NormalTime(value);
      if (!time) throw bad("not a time HH:MM:SS");
      bindText(*time);
      return;
    }
    case ftDateTime: {
      std::optional<std::string> time;
      if (value.size() > 11 && (value[10] == ' ' || value[10] == 'T') && ValidDate(value.substr(0, 10))) {
        time = NormalTime(std::string_view(value).substr(11));
      }
      if (!time) throw bad("not a timestamp YYYY-MM-DD HH:MM:SS");
      bindText(value.substr(0, 10) + " " + *time);
      return;
    }
    case ftBytes:
    case ftVarBytes:
      bindBytes(static_cast<size_t>(field.Size));
      return;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      bindBytes(SIZE_MAX);
      return;
    case ftUnknown:
      break;
  }
  throw bad("the field's type takes no values");
}

}  // namespace vorn
