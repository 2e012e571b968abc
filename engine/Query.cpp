// Queries: one local-SQL statement against a database's folder.
#include "engine/Query.h"

#include "engine/DBEngine.h"
#include "engine/DatabaseError.h"
#include "engine/LocalSql.h"
#include "engine/Session.h"
#include "engine/TableFile.h"
#include "engine/TablePath.h"

namespace vorn {

TQuery::TQuery(TSession& session) : session_(session) {}

TQuery::TQuery() : TQuery(DefaultSession()) {}

namespace {

// Each line gets a '\n', the last included, so {"ALTER TABLE ...", "DROP X"} becomes one two-line
// text.
std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The table file an ALTER TABLE names, opened for writing or reading.
TTableFile OpenAltered(TSession& session, const std::string& databaseName, const TAlterTable& alter, bool writable) {
  TTablePath path = ResolveTablePath(session, databaseName, alter.TableName);
  // Only tables of this engine count as open here. A table another program is changing is met
  // through the busy timeout given to TTableFile.
  if (session.Engine().IsTableOpen(path.FileName)) {
    throw EDBEngineError("Table in use: " + path.FileName + " is open; close it before changing it");
  }
  return TTableFile(path, writable, session.Engine().BusyTimeoutMs());
}

}  // namespace

void TQuery::ExecSQL() {
  // Cleared first, so a statement that fails to parse, open or apply leaves no outcome from an
  // earlier run.
  lastOutcome_.reset();
  TLocalStatement statement = ParseLocalSql(JoinedLines(SQL));
  if (const auto* alter = std::get_if<TAlterTable>(&statement)) {
    lastOutcome_ = OpenAltered(session_, databaseName_, *alter, true).Alter(alter->Items);
    return;
  }
  // Any statement that is not an ALTER TABLE is taken as a CREATE TABLE.
  const auto& create = std::get<TCreateTable>(statement);
  TTablePath path = ResolveTablePath(session_, databaseName_, create.TableName);
  TTableFile::Create(path, create.Fields);
}

TAlterOutcome TQuery::PlanSQL() {
  TLocalStatement statement = ParseLocalSql(JoinedLines(SQL));
  const auto* alter = std::get_if<TAlterTable>(&statement);
  if (!alter) throw EDBEngineError("Only an ALTER TABLE can be planned");
  // Opened with writable false, so planning counts on the file without changing it.
  return OpenAltered(session_, databaseName_, *alter, false).PlanAlter(alter->Items);
}

}  // namespace vorn
