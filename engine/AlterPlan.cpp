// Reading an ALTER TABLE statement as a whole: see AlterPlan.h.
#include "engine/AlterPlan.h"

#include <algorithm>

#include "engine/DatabaseError.h"
#include "engine/Text.h"

namespace vorn {
namespace {

// One slot of the table's changing field list; slots keep their position as items are applied, so
// a vacancy can be refilled in place.
struct Entry {
  enum State { Kept, Vacant, Added };
  TFieldDef Field;
  State Now = Kept;
  int Original = -1;  // Kept and Vacant: the current field it stands for
  int Source = -1;    // Added: the current field whose values it takes
};

// Applies drop and add items in order to a list that starts as one Kept entry per current field;
// claimed_ marks the current fields whose values an Added entry has taken over.
class Planner {
 public:
  Planner(const TFieldDefs& current, std::string table)
      : current_(current), table_(std::move(table)), claimed_(current.size(), false) {
    for (size_t i = 0; i < current.size(); ++i) entries_.push_back({current[i], Entry::Kept, static_cast<int>(i), -1});
  }

  // A kept field of the name is vacated first; only when none is left does the drop remove a field
  // this statement added, releasing its source so a later add may claim it again.
  void Drop(const std::string& name) {
    auto kept = Find(Entry::Kept, name);
    if (kept != entries_.end()) {
      kept->Now = Entry::Vacant;
      lastVacancy_ = static_cast<int>(kept - entries_.begin());
      return;
    }
    // A field this statement added: gone again, its place free for its name.
    auto added = Find(Entry::Added, name);
    if (added != entries_.end()) {
      if (added->Source >= 0) claimed_[static_cast<size_t>(added->Source)] = false;
      added->Now = Entry::Vacant;
      added->Original = -1;
      lastVacancy_ = static_cast<int>(added - entries_.begin());
      return;
    }
    throw EDBEngineError("Cannot drop field " + name + ": table " + table_ + " has no such field");
  }

  // Adding a name that is still kept takes that field's values: with fields A, B, C, ADD A claims
  // A and appends the new A, so Result leaves the old one out and gives B, C, A.
  void Add(const TFieldDef& field) {
    auto added = Find(Entry::Added, field.FieldName);
    if (added != entries_.end()) {
      throw EDBEngineError("Cannot add field " + field.FieldName + ": table " + table_ + " already has a field " +
                           added->Field.FieldName);
    }
    CheckFieldName(field.FieldName);
    TypeClause(field.DataType, field.Size);
    int source = -1;
    // The last unclaimed current field of the same name becomes the source; when there is none,
    // the new field starts empty.
    for (size_t i = 0; i < current_.size(); ++i) {
      if (!claimed_[i] && dbtext::SameName(current_[i].FieldName, field.FieldName)) source = static_cast<int>(i);
    }
    Entry entry{field, Entry::Added, -1, source};
    // A vacancy of the same name is refilled, so DROP B, ADD B redefines B in its place with its
    // values; otherwise an add with a source takes the vacancy just left: with A, B, C, the items
    // DROP B, ADD C put the new C where B was, giving A, C.
    auto place = Find(Entry::Vacant, field.FieldName);
    if (place == entries_.end() && source >= 0 && lastVacancy_ >= 0 &&
        entries_[static_cast<size_t>(lastVacancy_)].Now == Entry::Vacant) {
      place = entries_.begin() + lastVacancy_;
    }
    if (place != entries_.end()) {
      *place = entry;
    } else {
      entries_.push_back(entry);
    }
    if (source >= 0) claimed_[static_cast<size_t>(source)] = true;
    // A vacancy is offered only to the add that comes right after its drop.
    lastVacancy_ = -1;
  }

  TAlterPlan Result() const {
    TAlterPlan plan;
    for (const Entry& entry : entries_) {
      if (entry.Now == Entry::Vacant) continue;
      // A kept field whose values an added entry took is left out here; the added entry stands for
      // it.
      if (entry.Now == Entry::Kept && claimed_[static_cast<size_t>(entry.Original)]) continue;  // moved away
      int source = entry.Now == Entry::Kept ? entry.Original : entry.Source;
      plan.Final.push_back(entry.Field);
      plan.Source.push_back(source);
    }
    // Moved: out of the order the table's fields had among themselves
    // (fields only shifted by a drop or an insertion before them are not).
    std::vector<int> sources;
    for (int source : plan.Source) {
      if (source >= 0) sources.push_back(source);
    }
    std::vector<int> ordered = sources;
    std::sort(ordered.begin(), ordered.end());
    // rank counts only the fields that take values, so each is compared with the source it would
    // have in ascending order: sources 2, 0, 1 against 0, 1, 2 mark all three moved, while 0, new,
    // 1 marks none.
    size_t rank = 0;
    for (int source : plan.Source) {
      plan.Moved.push_back(source >= 0 && ordered[rank] != sources[rank]);
      if (source >= 0) ++rank;
    }
    if (plan.Final.empty()) throw EDBEngineError("Table " + table_ + " would be left without any field");
    // Dropped lists each current field that no final field takes values from.
    for (size_t i = 0; i < current_.size(); ++i) {
      if (std::find(plan.Source.begin(), plan.Source.end(), static_cast<int>(i)) == plan.Source.end()) {
        plan.Dropped.push_back(static_cast<int>(i));
      }
    }
    CheckFieldDefs(plan.Final);
    // Rows stay as they are only when every field keeps its place and type
    // and new fields follow.
    bool inPlace = plan.Final.size() >= current_.size();
    for (size_t i = 0; inPlace && i < current_.size(); ++i) {
      inPlace = plan.Source[i] == static_cast<int>(i) && plan.Final[i] == current_[i];
    }
    for (size_t i = current_.size(); inPlace && i < plan.Final.size(); ++i) inPlace = plan.Source[i] < 0;
    plan.CopiesRows = !inPlace;
    return plan;
  }

 private:
  std::vector<Entry>::iterator Find(Entry::State state, const std::string& name) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.Now == state && dbtext::SameName(e.Field.FieldName, name);
    });
  }

  const TFieldDefs& current_;
  std::string table_;
  std::vector<Entry> entries_;
  std::vector<bool> claimed_;
  int lastVacancy_ = -1;
};

}  // namespace

// Items apply in statement order, which decides the result: with A, B, C, ADD A alone moves A to
// the end, while DROP A then ADD A redefines it in its place.
TAlterPlan MakeAlterPlan(const TFieldDefs& current, const std::vector<TAlterItem>& items,
                         const std::string& tableName) {
  Planner planner(current, tableName);
  for (const TAlterItem& item : items) {
    if (item.Action == TAlterItem::Drop) {
      planner.Drop(item.Field.FieldName);
    } else {
      planner.Add(item.Field);
    }
  }
  return planner.Result();
}

// One outcome per final field in order, with Before set when it takes a current field's values and
// Values zeroed for a new one, then one per dropped field with no After; ApplyChange treats the
// entries from Final's size on as the dropped ones.
std::vector<TFieldOutcome> PlannedFields(const TFieldDefs& current, const TAlterPlan& plan) {
  std::vector<TFieldOutcome> fields;
  for (size_t i = 0; i < plan.Final.size(); ++i) {
    TFieldOutcome field;
    field.FieldName = plan.Final[i].FieldName;
    if (plan.Source[i] >= 0) field.Before = current[static_cast<size_t>(plan.Source[i])];
    field.After = plan.Final[i];
    field.Moved = plan.Moved[i];
    if (!field.Before) field.Values = 0;
    fields.push_back(field);
  }
  for (int index : plan.Dropped) {
    TFieldOutcome field;
    field.FieldName = current[static_cast<size_t>(index)].FieldName;
    field.Before = current[static_cast<size_t>(index)];
    fields.push_back(field);
  }
  return fields;
}

// Joins a sentence for each field that has an After and unconverted values, separated by "; ",
// counting "1 value" or "2 values"; an empty result means nothing refuses.
std::string ConversionRefusal(const std::string& tableName, const std::vector<TFieldOutcome>& fields) {
  std::string message;
  for (const TFieldOutcome& field : fields) {
    if (field.NotConverted == 0 || !field.After) continue;
    message += message.empty() ? "" : "; ";
    message += "Cannot change field " + field.FieldName + " of table " + tableName + " to " +
               TypeClause(field.After->DataType, field.After->Size) + ": " + std::to_string(field.NotConverted) +
               (field.NotConverted == 1 ? " value" : " values") + " would not convert exactly";
  }
  return message;
}

}  // namespace vorn
