// Tables of a session. An open table keeps its file open for reading and is
// listed with the engine, so that statements leave it alone until it is
// closed.
#include "engine/Table.h"

#include "engine/DBEngine.h"
#include "engine/DatabaseError.h"
#include "engine/Session.h"
#include "engine/TableFile.h"
#include "engine/TablePath.h"
#include "engine/Text.h"

namespace vorn {

TTable::TTable(TSession& session) : session_(session) {}

// Uses the session returned by DefaultSession().
TTable::TTable() : TTable(DefaultSession()) {}

TTable::~TTable() { Close(); }

void TTable::SetDatabaseName(const std::string& databaseName) {
  if (Active()) throw EDatabaseError("Cannot change the database of the open table " + tableName_);
  databaseName_ = databaseName;
}

void TTable::SetTableName(const std::string& tableName) {
  if (Active()) throw EDatabaseError("Cannot rename the open table " + tableName_);
  tableName_ = tableName;
  // A name given as "Orders.db" is kept as "Orders": the last three characters are cut off once
  // the name ends with ".db" as tested by EndsWithName.
  if (dbtext::EndsWithName(tableName_, ".db")) tableName_.resize(tableName_.size() - 3);
}

void TTable::SetTableType(TTableType tableType) {
  if (Active()) throw EDatabaseError("Cannot change the type of the open table " + tableName_);
  tableType_ = tableType;
}

void TTable::Open() {
  if (Active()) return;
  TTablePath path = ResolveTablePath(session_, databaseName_, tableName_);
  fileName_ = path.FileName;
  // The file is opened and checked before any member changes: if the constructor throws, file_,
  // fields_ and openKey_ stay as they were and nothing is registered with the engine.
  auto file = std::make_unique<TTableFile>(path, false, session_.Engine().BusyTimeoutMs());
  fields_ = file->Fields();
  file_ = std::move(file);
  openKey_ = path.Key;
  session_.Engine().RegisterOpenTable(openKey_);
}

// Undoes Open in reverse: the connection goes first, then the key saved by Open is unregistered
// and cleared.
void TTable::Close() {
  if (!Active()) return;
  file_.reset();
  fields_.clear();
  session_.Engine().UnregisterOpenTable(openKey_);
  openKey_.clear();
}

// Returns the first field whose name matches by SameName, or nullptr; the pointer points into
// fields_ and is left dangling by Close.
const TFieldDef* TTable::FindField(const std::string& fieldName) const {
  for (const TFieldDef& field : fields_) {
    if (dbtext::SameName(field.FieldName, fieldName)) return &field;
  }
  return nullptr;
}

TTableFile& TTable::OpenFile() {
  if (!Active()) throw EDatabaseError("Table " + tableName_ + " is not open");
  return *file_;
}

int64_t TTable::RecordCount() { return OpenFile().RecordCount(); }

std::vector<TRecord> TTable::ReadRecords() { return OpenFile().ReadRecords(); }

void TTable::AppendRecords(const std::vector<TRecord>& records) {
  // Called only for its check that the table is open; the file it returns is not used.
  OpenFile();
  // The reading connection cannot write; a short-lived writing one does.
  TTablePath path = ResolveTablePath(session_, databaseName_, tableName_);
  TTableFile writer(path, true, session_.Engine().BusyTimeoutMs());
  writer.AppendRecords(records);
}

void TTable::CreateTable(const TFieldDefs& fields) {
  if (Active()) throw EDatabaseError("Cannot create the open table " + tableName_);
  TTablePath path = ResolveTablePath(session_, databaseName_, tableName_);
  // Makes the file without opening the table; fileName_ changes only after Create succeeds.
  TTableFile::Create(path, fields);
  fileName_ = path.FileName;
}

}  // namespace vorn
