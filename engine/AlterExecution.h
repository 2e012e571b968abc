// The records' side of an ALTER TABLE on a table file: counting what a
// change does to the values, checking that every converted value converts
// before anything is written, and copying the rows into the table's final
// form. Runs inside the table file's transaction (TableFile.cpp).
#pragma once

#include <string>

#include "engine/AlterPlan.h"
#include "engine/Sqlite.h"

namespace vorn {

struct TAlterTarget {
  SqliteDb& Db;
  std::string Table;         // the records' table in the file
  std::string RebuildTable;  // the name the new form is built under
  std::string FileName;      // for messages
  std::string ShortName;     // "Pazienti.db", for messages
};

// The statement that makes a records' table with these fields; the
// declared types are the fields' type clauses.
std::string CreateTableSql(const std::string& table, const TFieldDefs& fields);

// Reads every record once and counts: records, the non-empty values of every
// field of the table, and the values that would not convert. Writes nothing.
TAlterOutcome CountChange(const TAlterTarget& target, const TFieldDefs& current, const TAlterPlan& plan);

// Makes the change inside the open write transaction: refuses it (with
// EDBEngineError, before any write) when a value would not convert, else
// copies the rows once into the final form (or only adds new fields at the
// end) and returns what it did.
TAlterOutcome ApplyChange(const TAlterTarget& target, const TFieldDefs& current, const TAlterPlan& plan);

}  // namespace vorn
