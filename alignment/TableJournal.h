// One table's entry in the installation journal.
#pragma once

#include "alignment/ArchiveAlignment.h"
#include "journal/Json.h"

namespace vorn {

// {"table", "outcome" (unchanged, aligned, failed, copied, ended), the
// fields before and after ("NAME TYPE" each), the statement, the records
// before and after, and the engine's message}: names and counts only.
Json TableJournalEntry(const TableOutcome& outcome);

}  // namespace vorn
