// See TableJournal.h.
#include "alignment/TableJournal.h"

namespace vorn {

namespace {

// These are the "outcome" values of the entry; the empty string comes back only for a value
// outside the enum.
const char* ResultName(TableOutcome::TResult result) {
  switch (result) {
    case TableOutcome::TResult::Unchanged: return "unchanged";
    case TableOutcome::TResult::Aligned: return "aligned";
    case TableOutcome::TResult::Failed: return "failed";
    case TableOutcome::TResult::Copied: return "copied";
    case TableOutcome::TResult::Ended: return "ended";
  }
  return "";
}

// Each field becomes one string of its name and type clause, in the table's order.
Json Fields(const TFieldDefs& fields) {
  Json list = Json::Array();
  for (const TFieldDef& field : fields) list.Push(field.FieldName + " " + TypeClause(field.DataType, field.Size));
  return list;
}

}  // namespace

Json TableJournalEntry(const TableOutcome& outcome) {
  Json entry = Json::Object();
  entry.Set("table", outcome.Name).Set("outcome", ResultName(outcome.Result));
  // Copied and Ended entries carry no field lists: Before leaves them empty for a copied table and
  // the loop's end report never fills them.
  if (outcome.Result != TableOutcome::TResult::Copied && outcome.Result != TableOutcome::TResult::Ended) {
    entry.Set("fields before", Fields(outcome.FieldsBefore));
    entry.Set("fields after", Fields(outcome.FieldsAfter));
  }
  if (outcome.Statement) entry.Set("statement", *outcome.Statement);
  // -1 marks a count that could not be read, and its key is left out.
  if (outcome.RecordsBefore >= 0) entry.Set("records before", outcome.RecordsBefore);
  if (outcome.RecordsAfter >= 0) entry.Set("records after", outcome.RecordsAfter);
  if (!outcome.FieldValues.empty()) {
    // Per field how many non-empty values it kept, converted or dropped.
    Json values = Json::Array();
    for (const TFieldOutcome& field : outcome.FieldValues) {
      Json item = Json::Object();
      item.Set("field", field.FieldName);
      if (field.Added()) {
        item.Set("added", true);
      } else if (field.Values < 0) {
        item.Set("not counted", true);
      } else {
        // A field dropped with 4 values gives {"field": NAME, "dropped": 4}, and one neither
        // dropped nor converted is "kept".
        item.Set(field.Dropped() ? "dropped" : field.Converted() ? "converted" : "kept", field.Values);
      }
      values.Push(std::move(item));
    }
    entry.Set("values", std::move(values));
  }
  if (!outcome.Message.empty()) entry.Set("message", outcome.Message);
  return entry;
}

}  // namespace vorn
