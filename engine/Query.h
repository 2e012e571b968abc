// A local-SQL statement of a session, run against one database's folder.
//
// The statements are those of LocalSql.h: ALTER TABLE and CREATE TABLE on
// table files named by their file names in double quotes. They return no
// rows; ExecSQL runs the text of SQL (its lines joined) as one statement.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/AlterPlan.h"

namespace vorn {

class TSession;

class TQuery {
 public:
  explicit TQuery(TSession& session);
  // In the process's default session.
  TQuery();

  TSession& Session() { return session_; }

  // The statement's text, one line per element.
  std::vector<std::string> SQL;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& databaseName) { databaseName_ = databaseName; }

  // Runs the statement. Raises EDatabaseError when the database cannot be
  // found and EDBEngineError when the statement fails; a failed statement
  // changes nothing.
  void ExecSQL();
  // What ExecSQL would do with an ALTER TABLE, counted, writing nothing (a
  // change that cannot be made is told in the outcome's Refusal). Raises
  // like ExecSQL for a statement that cannot be read, another statement,
  // a missing table or one in use.
  TAlterOutcome PlanSQL();
  // What the last ALTER TABLE that ExecSQL ran did, counted (nothing after
  // a CREATE TABLE or a failure).
  const std::optional<TAlterOutcome>& LastOutcome() const { return lastOutcome_; }
  // Nothing stays open after ExecSQL; kept so callers can close before
  // changing SQL.
  void Close() {}
  bool Active() const { return false; }

 private:
  TSession& session_;
  std::string databaseName_;
  std::optional<TAlterOutcome> lastOutcome_;
};

}  // namespace vorn
