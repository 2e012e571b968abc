// Where a table of a database lies: its Windows file name, the name SQLite
// opens it by, and the key of the open-table list.
#pragma once

#include <string>

namespace vorn {

class TSession;

struct TTablePath {
  std::string FileName;  // "C:\VornZAV\Archivi\TAB1.db"
  std::string HostName;  // the same file as the host names it, UTF-8, for SQLite
  std::string Key;       // the platform's FileKey, for the open-table list
};

// Resolves a database name of the session and a table name (".db"
// optional). Raises EDatabaseError for an unknown database and
// EDBEngineError for a bad table name or a path on no drive.
TTablePath ResolveTablePath(TSession& session, const std::string& databaseName, const std::string& tableName);
// The same for a table file's Windows path.
TTablePath TablePathOf(const std::string& fileName);

}  // namespace vorn
