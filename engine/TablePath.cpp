// Table names to files. The only place in the engine where a table's
// Windows path gets the name SQLite opens.
#include "engine/TablePath.h"

#include "engine/DatabaseError.h"
#include "engine/LocalSql.h"
#include "engine/Session.h"
#include "platform/WinPath.h"

namespace vorn {

TTablePath TablePathOf(const std::string& fileName) {
  TTablePath path;
  path.FileName = fileName;
  std::optional<std::string> host = HostFileName(fileName);
  std::optional<std::string> key = FileKey(fileName);
  if (!host || !key) throw EDBEngineError("Table file not found: " + fileName + " (no such drive)");
  path.HostName = *host;
  path.Key = *key;
  return path;
}

TTablePath ResolveTablePath(TSession& session, const std::string& databaseName, const std::string& tableName) {
  std::string name = CheckedTableName(tableName);
  return TablePathOf(session.DatabaseDirectory(databaseName) + name + ".db");
}

}  // namespace vorn
