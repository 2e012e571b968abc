// The alignment's plan: see AlignmentPlan.h.
#include "alignment/AlignmentPlan.h"

#include <algorithm>

#include "alignment/ArchiveAlignment.h"
#include "alignment/TableList.h"
#include "alignment/TableStructure.h"
#include "engine/DBEngine.h"
#include "engine/DatabaseError.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/FileSystem.h"

namespace vorn {
namespace {

// Opens the table through the session and returns its field definitions; a database error from
// Open passes to PlanAlignment's catch. The templates are reached by their folder path used as the
// database name, the archive by the alias "ZAV".
TFieldDefs FieldsOf(TSession& session, const std::string& databaseName, const std::string& tableName) {
  TTable table(session);
  table.SetDatabaseName(databaseName);
  table.SetTableName(tableName);
  table.SetTableType(ttDefault);
  table.Open();
  return table.Fields();
}

// Singular only for exactly one: Count(1) gives "1 value", Count(0) gives "0 values".
std::string Count(int64_t values) { return std::to_string(values) + (values == 1 ? " value" : " values"); }

std::string Clause(const TFieldDef& field) { return TypeClause(field.DataType, field.Size); }

}  // namespace

// Files come sorted without regard to case, so for "ANAG.db" and "ANAG.old.db" the first sorts
// ahead ('d' before 'o' after the dot) and is planned, and the second, also named "ANAG", is
// skipped.
std::vector<TablePlan> PlanAlignment(TSession& session, const std::string& templateDir) {
  const std::string module = ArchiveAlignment::ModuleAlias;
  const std::string archiveDir = session.AliasPath(module);
  std::vector<TablePlan> plans;
  for (const std::string& file : FindTableFiles(templateDir)) {
    if (!IsListedTableFile(file)) continue;
    TablePlan plan;
    // The name ends at the first dot, so every name after it is dropped along with ".db".
    plan.TableName = file.substr(0, file.find('.'));
    if (std::any_of(plans.begin(), plans.end(), [&](const TablePlan& p) { return p.TableName == plan.TableName; })) {
      continue;
    }
    try {
      const TFieldDefs templateFields = FieldsOf(session, templateDir, plan.TableName);
      // No archive file under the alias's folder means the run copies the template, so there is no
      // statement to compare.
      if (!FileExists(archiveDir + plan.TableName + ".db")) {
        plan.CopiedFromTemplate = true;
      } else {
        const TFieldDefs archiveFields = FieldsOf(session, module, plan.TableName);
        const std::string tableFileName = plan.TableName + ".db";
        // The finder reads the archive's fields only on its first lookup, through the engine's
        // default session, and matches names exactly.
        TableFieldFinder finder(session.Engine().DefaultSession(), module, tableFileName);
        plan.Statement = BuildAlterStatement(tableFileName, templateFields, archiveFields, [&](const std::string& name) {
          return finder.Find(name).has_value();
        });
      }
    } catch (const EDatabaseError& error) {
      // A failure reading either table or building the statement leaves Statement empty, so no
      // engine plan is asked and only the error is reported.
      plan.Error = error.what();
    }
    // PlanSQL asks the engine what the statement would do without changing the table.
    if (plan.Statement) {
      TQuery query(session);
      query.SetDatabaseName(module);
      query.SQL = {*plan.Statement};
      try {
        plan.Outcome = query.PlanSQL();
      } catch (const EDatabaseError& error) {
        // A statement the engine cannot read fails when run, like one it refuses.
        plan.Outcome = TAlterOutcome{plan.TableName + ".db", 0, 0, {}, error.what()};
      }
    }
    // Every listed table gets a plan, including one that failed, so the result keeps the run's
    // order.
    plans.push_back(std::move(plan));
  }
  return plans;
}

// The checks run in the order error, copied, nothing to do; only a table with a statement gets
// field lines.
std::vector<std::string> DescribeTablePlan(const TablePlan& plan) {
  std::vector<std::string> lines;
  if (!plan.Error.empty()) {
    lines.push_back(plan.TableName + ": error, the run would stop here: " + plan.Error);
    return lines;
  }
  if (plan.CopiedFromTemplate) return {plan.TableName + ": missing, copied from the template"};
  if (!plan.Statement) return {plan.TableName + ": nothing to do"};
  lines.push_back(plan.TableName + ": " + *plan.Statement);
  // PlanAlignment always sets Outcome alongside Statement, either from PlanSQL or from the caught
  // error.
  const TAlterOutcome& outcome = *plan.Outcome;
  // A refused statement changes no records, so the count is shown only when it would apply.
  if (outcome.Refusal.empty()) lines.push_back("  records " + std::to_string(outcome.RecordsBefore));
  // Each field gets at most one line, chosen in this order; a field kept in place with the same
  // type gets none.
  for (const TFieldOutcome& field : outcome.Fields) {
    if (field.Added()) {
      lines.push_back("  added " + field.FieldName + " " + Clause(*field.After));
    } else if (field.Dropped()) {
      // A dropped field with three values reads "dropped NAME: 3 values".
      lines.push_back("  dropped " + field.FieldName + ": " + Count(field.Values));
    } else if (field.NotConverted > 0) {
      // A field with 2 of 5 values that would not convert ends ": 2 of 5 values would not
      // convert".
      lines.push_back("  refused " + field.FieldName + " " + Clause(*field.Before) + " to " + Clause(*field.After) +
                      ": " + std::to_string(field.NotConverted) + " of " + Count(field.Values) +
                      " would not convert");
    } else if (field.Converted()) {
      lines.push_back(std::string(field.Moved ? "  moved and converted " : "  converted ") + field.FieldName + " " +
                      Clause(*field.Before) + " to " + Clause(*field.After) + ": " + Count(field.Values));
    } else if (field.Moved) {
      lines.push_back("  moved " + field.FieldName + ": " + Count(field.Values));
    }
  }
  // A refusal no field line tells (a statement the engine cannot apply).
  const bool told = std::any_of(outcome.Fields.begin(), outcome.Fields.end(),
                                [](const TFieldOutcome& field) { return field.NotConverted > 0; });
  // A refusal already told by a refused field's line is not repeated.
  if (!outcome.Refusal.empty() && !told) lines.push_back("  fails: " + outcome.Refusal);
  return lines;
}

}  // namespace vorn
