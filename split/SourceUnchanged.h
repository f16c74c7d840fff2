#pragma once
// Inside the commit's transaction, before anything is written: the source unit's reserve rows (and
// those of units split from it) must still be the rows the working set was loaded from, or the
// split would apportion reserves that another user has split or changed meanwhile.
#include <cstdint>

#include "WorkingSet.h"
#include "host/zelDataMod70.h"

namespace split {

// Reads the rows again through the host with the statement that loaded them; raises Refusal
// when they differ or the host gives no answer.
void CheckSourceUnchanged(Tdm_Data& host, std::int32_t contextNo, const SourceSnapshot& snapshot);

}  // namespace split
