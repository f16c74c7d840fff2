#pragma once
// Inside the commit's transaction, before anything is written: the source unit's reserve rows (and
// those of units split from it) must still be the rows the working set was loaded from, or the
// split would apportion reserves that another user has split or changed meanwhile.
#include <string>

#include "WorkingSet.h"

namespace split {

// The statement that loaded the rows, to read them again (in the first batch of the transaction).
std::string SourceRereadQuery(const SourceSnapshot& snapshot);

// Raises Refusal when packet, the answer to SourceRereadQuery, holds other rows than the snapshot
// or the host gave no answer (empty text).
void CheckSourceUnchanged(const std::string& packet, const SourceSnapshot& snapshot);

}  // namespace split
