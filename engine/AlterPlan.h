// What an ALTER TABLE does to a table's fields, worked out from the whole
// statement before the file is touched, and what it did (or would do) to
// the records, counted.
//
// The statement is read as a whole:
//   - a field the statement drops and adds again (under its name, letter
//     case aside) keeps its values, converted into the added type when that
//     differs (ValueConversion.h); a field the statement adds while the
//     table holds it is moved, keeping its values the same way;
//   - an added field takes the place of the dropped field of its name while
//     that place is free; else a field the table holds takes the place of
//     the field dropped by the item just before it (the pair "Drop E, ADD
//     T" puts T where E was); else it goes at the end;
//   - a dropped field that no item adds again loses its values; fields the
//     statement does not name keep their places and values.
// A statement of new fields only adds them at the end and copies no row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/LocalSql.h"

namespace vorn {

struct TAlterPlan {
  TFieldDefs Final;
  // Per final field: the index (in the table's current fields) of the
  // field whose values it takes, or -1 for a new field.
  std::vector<int> Source;
  // Per final field: out of the order the table's fields had among
  // themselves.
  std::vector<bool> Moved;
  // Indices of the current fields whose values go.
  std::vector<int> Dropped;
  // False when the change only adds new fields at the end.
  bool CopiesRows = false;
};

// Raises EDBEngineError naming the table (tableName, "Pazienti.db") for a
// statement that cannot apply: a field dropped that is not there or twice,
// one added twice, a bad name or type, no field left.
TAlterPlan MakeAlterPlan(const TFieldDefs& current, const std::vector<TAlterItem>& items,
                         const std::string& tableName);

// One field of a change, counted. Values hold no patient data: counts only.
struct TFieldOutcome {
  std::string FieldName;            // as the table writes it after the change (a dropped one: before)
  std::optional<TFieldDef> Before;  // the field whose values it holds; none for a new field
  std::optional<TFieldDef> After;   // none for a dropped field
  bool Moved = false;
  // Non-empty values of Before; -1 when not counted (a field the change
  // leaves as it is, in a change that copies no row).
  int64_t Values = -1;
  int64_t NotConverted = 0;  // values that would not convert exactly (or, AUTOINC, not be distinct)

  bool Added() const { return !Before; }
  bool Dropped() const { return !After; }
  bool Converted() const {
    return Before && After && (Before->DataType != After->DataType || Before->Size != After->Size);
  }
  bool operator==(const TFieldOutcome&) const = default;
};

struct TAlterOutcome {
  std::string TableName;  // "Pazienti.db"
  int64_t RecordsBefore = 0;
  int64_t RecordsAfter = 0;
  // The fields in their final order, then the dropped ones.
  std::vector<TFieldOutcome> Fields;
  // Why the change cannot be made (it was not); empty when it can.
  std::string Refusal;
  bool operator==(const TAlterOutcome&) const = default;
};

// The outcome's fields for a plan, counts not yet filled in.
std::vector<TFieldOutcome> PlannedFields(const TFieldDefs& current, const TAlterPlan& plan);

// The refusal message for values that would not convert; empty when all do.
std::string ConversionRefusal(const std::string& tableName, const std::vector<TFieldOutcome>& fields);

}  // namespace vorn
