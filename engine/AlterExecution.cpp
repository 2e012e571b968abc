// Counting, checking and copying the records of a change: see
// AlterExecution.h. The values pass through two SQL functions of the
// connection, registered only while the change runs: vorn_scan counts a
// value (and whether it converts) and vorn_value counts and converts it on
// its way into the new form, so that checking and copying are one read of
// the rows each.
#include "engine/AlterExecution.h"

#include <sqlite3.h>

#include <unordered_set>

#include "engine/DatabaseError.h"
#include "engine/ValueConversion.h"

namespace vorn {
namespace {

TStoredValue ReadValue(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return TStoredValue::OfInteger(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
      return TStoredValue::OfReal(sqlite3_value_double(value));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      return TStoredValue::OfText(std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
      return TStoredValue::OfBlob(std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_value_bytes(value))));
    }
    default:
      return {};
  }
}

void ReturnValue(sqlite3_context* context, const TStoredValue& value) {
  switch (value.Type) {
    case TStoredValue::Integer:
      sqlite3_result_int64(context, value.IntegerValue);
      return;
    case TStoredValue::Real:
      sqlite3_result_double(context, value.RealValue);
      return;
    case TStoredValue::Text:
      sqlite3_result_text(context, value.Bytes.data(), static_cast<int>(value.Bytes.size()), SQLITE_TRANSIENT);
      return;
    case TStoredValue::Blob:
      sqlite3_result_blob(context, value.Bytes.data(), static_cast<int>(value.Bytes.size()), SQLITE_TRANSIENT);
      return;
    case TStoredValue::Null:
      sqlite3_result_null(context);
      return;
  }
}

// The outcome's fields, counted as the rows go by.
class ValueTally {
 public:
  explicit ValueTally(std::vector<TFieldOutcome>& fields) : fields_(fields), seen_(fields.size()) {}

  // Counts the value; returns it converted, or nothing when it does not convert.
  std::optional<TStoredValue> Take(size_t index, sqlite3_value* raw) {
    TFieldOutcome& field = fields_[index];
    if (sqlite3_value_type(raw) == SQLITE_NULL) return TStoredValue{};
    ++field.Values;
    if (!field.Converted()) return std::nullopt;  // the caller keeps the raw value
    std::optional<TStoredValue> converted = ConvertValue(*field.Before, *field.After, ReadValue(raw));
    if (converted && field.After->DataType == ftAutoInc && !seen_[index].insert(converted->IntegerValue).second) {
      converted.reset();
    }
    if (!converted) ++field.NotConverted;
    return converted;
  }

  static void Scan(sqlite3_context* context, int, sqlite3_value** args) {
    auto* tally = static_cast<ValueTally*>(sqlite3_user_data(context));
    tally->Take(static_cast<size_t>(sqlite3_value_int64(args[1])), args[0]);
    sqlite3_result_int(context, 1);
  }

  static void Value(sqlite3_context* context, int, sqlite3_value** args) {
    auto* tally = static_cast<ValueTally*>(sqlite3_user_data(context));
    size_t index = static_cast<size_t>(sqlite3_value_int64(args[1]));
    std::optional<TStoredValue> value = tally->Take(index, args[0]);
    if (!tally->fields_[index].Converted()) {
      sqlite3_result_value(context, args[0]);
    } else if (value) {
      ReturnValue(context, *value);
    } else {
      sqlite3_result_null(context);
    }
  }

 private:
  std::vector<TFieldOutcome>& fields_;
  std::vector<std::unordered_set<int64_t>> seen_;
};

// The two functions on the connection while a tally lives.
class RegisteredTally {
 public:
  RegisteredTally(sqlite3* db, ValueTally& tally) : db_(db) {
    sqlite3_create_function_v2(db, "vorn_scan", 2, SQLITE_UTF8, &tally, &ValueTally::Scan, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vorn_value", 2, SQLITE_UTF8, &tally, &ValueTally::Value, nullptr, nullptr,
                               nullptr);
  }
  ~RegisteredTally() {
    sqlite3_create_function_v2(db_, "vorn_scan", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "vorn_value", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  RegisteredTally(const RegisteredTally&) = delete;
  RegisteredTally& operator=(const RegisteredTally&) = delete;

 private:
  sqlite3* db_;
};

std::string ScanTerm(const std::string& column, size_t index) {
  return "vorn_scan(" + QuoteIdentifier(column) + ", " + std::to_string(index) + ")";
}

// Reads the rows once, counting the fields whose indices are given; the
// number of records.
int64_t Scan(const TAlterTarget& target, ValueTally& tally, const std::vector<TFieldOutcome>& fields,
             const std::vector<size_t>& indices) {
  std::string where;
  for (size_t index : indices) {
    where += (where.empty() ? " WHERE " : " AND ") + ScanTerm(fields[index].Before->FieldName, index);
  }
  RegisteredTally registered(target.Db.Handle(), tally);
  return target.Db.QueryInt("SELECT count(*) FROM " + QuoteIdentifier(target.Table) + where);
}

std::vector<TFieldOutcome> StartOutcome(const TFieldDefs& current, const TAlterPlan& plan) {
  std::vector<TFieldOutcome> fields = PlannedFields(current, plan);
  for (TFieldOutcome& field : fields) {
    if (field.Before) field.Values = 0;
  }
  return fields;
}

// Numbers the empty values of an AUTOINC field after its highest, in record
// order: all of them for a new field.
void NumberAutoInc(const TAlterTarget& target, const std::string& fieldName) {
  const std::string table = QuoteIdentifier(target.Table);
  const std::string column = QuoteIdentifier(fieldName);
  target.Db.Exec("UPDATE " + table + " SET " + column + " = numbered.n FROM (SELECT rowid AS r, (SELECT coalesce(max(" +
                 column + "), 0) FROM " + table + ") + row_number() OVER (ORDER BY rowid) AS n FROM " + table +
                 " WHERE " + column + " IS NULL) AS numbered WHERE " + table + ".rowid = numbered.r");
}

}  // namespace

std::string CreateTableSql(const std::string& table, const TFieldDefs& fields) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(table) + " (";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(fields[i].FieldName) + " " + TypeClause(fields[i].DataType, fields[i].Size);
  }
  return sql + ")";
}

TAlterOutcome CountChange(const TAlterTarget& target, const TFieldDefs& current, const TAlterPlan& plan) {
  TAlterOutcome outcome;
  outcome.TableName = target.ShortName;
  outcome.Fields = StartOutcome(current, plan);
  std::vector<size_t> all;
  for (size_t i = 0; i < outcome.Fields.size(); ++i) {
    if (outcome.Fields[i].Before) all.push_back(i);
  }
  ValueTally tally(outcome.Fields);
  outcome.RecordsBefore = Scan(target, tally, outcome.Fields, all);
  outcome.RecordsAfter = outcome.RecordsBefore;
  outcome.Refusal = ConversionRefusal(target.ShortName, outcome.Fields);
  return outcome;
}

TAlterOutcome ApplyChange(const TAlterTarget& target, const TFieldDefs& current, const TAlterPlan& plan) {
  TAlterOutcome outcome;
  outcome.TableName = target.ShortName;
  outcome.Fields = PlannedFields(current, plan);
  SqliteDb& db = target.Db;
  const std::string table = QuoteIdentifier(target.Table);
  if (!plan.CopiesRows) {
    // Only new fields at the end: no row is copied.
    for (size_t i = current.size(); i < plan.Final.size(); ++i) {
      const TFieldDef& field = plan.Final[i];
      db.Exec("ALTER TABLE " + table + " ADD COLUMN " + QuoteIdentifier(field.FieldName) + " " +
              TypeClause(field.DataType, field.Size));
    }
    for (size_t i = current.size(); i < plan.Final.size(); ++i) {
      if (plan.Final[i].DataType == ftAutoInc) NumberAutoInc(target, plan.Final[i].FieldName);
    }
    outcome.RecordsBefore = outcome.RecordsAfter = db.QueryInt("SELECT count(*) FROM " + table);
    return outcome;
  }

  // The values the change touches are counted on their way; the untouched
  // ones are copied as they are.
  for (TFieldOutcome& field : outcome.Fields) {
    if (field.Before && (field.Moved || field.Converted() || field.Dropped())) field.Values = 0;
  }
  ValueTally tally(outcome.Fields);

  // Values that may not convert are looked at before anything is written.
  std::vector<size_t> checked;
  for (size_t i = 0; i < outcome.Fields.size(); ++i) {
    const TFieldOutcome& field = outcome.Fields[i];
    if (field.Converted() && (!AlwaysConverts(*field.Before, *field.After) || field.After->DataType == ftAutoInc)) {
      checked.push_back(i);
    }
  }
  if (!checked.empty()) {
    std::vector<TFieldOutcome> check = outcome.Fields;
    ValueTally checking(check);
    Scan(target, checking, check, checked);
    std::string refusal = ConversionRefusal(target.ShortName, check);
    if (!refusal.empty()) throw EDBEngineError(refusal);
  }

  const int64_t records = db.QueryInt("SELECT count(*) FROM " + table);
  db.Exec(CreateTableSql(target.RebuildTable, plan.Final));
  // Kept fields take their values (converted where their type changes), an
  // added AutoInc numbers the records in their order, other added fields
  // stay empty (left out of the copy).
  std::string into = "rowid";
  std::string from = "rowid";
  for (size_t i = 0; i < plan.Final.size(); ++i) {
    const TFieldOutcome& field = outcome.Fields[i];
    if (field.Before) {
      into += ", " + QuoteIdentifier(field.FieldName);
      from += ", ";
      from += field.Values < 0 ? QuoteIdentifier(field.Before->FieldName)
                               : "vorn_value(" + QuoteIdentifier(field.Before->FieldName) + ", " + std::to_string(i) + ")";
    } else if (plan.Final[i].DataType == ftAutoInc) {
      into += ", " + QuoteIdentifier(plan.Final[i].FieldName);
      from += ", row_number() OVER (ORDER BY rowid)";
    }
  }
  std::string where;
  for (size_t i = plan.Final.size(); i < outcome.Fields.size(); ++i) {
    where += (where.empty() ? " WHERE " : " AND ") + ScanTerm(outcome.Fields[i].FieldName, i);
  }
  {
    RegisteredTally registered(db.Handle(), tally);
    db.Exec("INSERT INTO " + QuoteIdentifier(target.RebuildTable) + " (" + into + ") SELECT " + from + " FROM " +
            table + where + " ORDER BY rowid");
  }
  if (sqlite3_changes64(db.Handle()) != records) {
    throw EDBEngineError("The copy of " + target.FileName + " lost records and was undone");
  }
  for (const TFieldOutcome& field : outcome.Fields) {
    if (field.NotConverted != 0) throw EDBEngineError(ConversionRefusal(target.ShortName, outcome.Fields));
  }
  // The old table's pages become free pages, zeroed as they are freed (the
  // connection's secure delete), so no byte of a dropped value stays in the
  // file; their content goes only to the rollback journal, which the commit
  // deletes. Later writes reuse the free pages.
  db.Exec("DROP TABLE " + table);
  db.Exec("ALTER TABLE " + QuoteIdentifier(target.RebuildTable) + " RENAME TO " + table);
  for (const TFieldOutcome& field : outcome.Fields) {
    if (field.Converted() && field.After->DataType == ftAutoInc) NumberAutoInc(target, field.FieldName);
  }
  outcome.RecordsBefore = outcome.RecordsAfter = records;
  return outcome;
}

}  // namespace vorn
