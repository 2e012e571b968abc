// What an alignment run would do, worked out without changing a byte: for
// every template table, the statement the run would execute and its effect
// on the archive table (fields added, moved, converted, refused, dropped,
// with their counts of values), or that the table would be copied from the
// template, or that nothing is to be done.
//
// The plan compares the tables exactly as the run does (TableStructure.h)
// and asks the engine what each statement would do (TQuery::PlanSQL). It
// writes no list file, registers no alias, deletes and copies nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/AlterPlan.h"

namespace vorn {

class TSession;

struct TablePlan {
  std::string TableName;  // "Referti"
  bool CopiedFromTemplate = false;
  std::optional<std::string> Statement;
  // What the statement would do; its Refusal says why it would fail.
  std::optional<TAlterOutcome> Outcome;
  // A database error that would end the run's table loop at this table.
  std::string Error;

  bool WouldSucceed() const { return Error.empty() && (!Outcome || Outcome->Refusal.empty()); }
};

// The templates of templateDir (ending with "\") against the module's
// database "ZAV" of the session, in the run's order. A table name met a
// second time (a template "ANAG.old.db") is planned once.
std::vector<TablePlan> PlanAlignment(TSession& session, const std::string& templateDir);

// The plan of one table as lines of text, the first naming the table.
std::vector<std::string> DescribeTablePlan(const TablePlan& plan);

}  // namespace vorn
