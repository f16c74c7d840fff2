#pragma once
// A new unit's ID typed by the user: refused before the list or the working set change when it is
// empty, already listed for another new unit, or already stored in AJCL41A.
#include <cstdint>
#include <string>
#include <vector>

#include "host/zelDataMod70.h"

namespace split {

// otherListedIds: the list's items other than the unit being renamed. Raises Refusal.
void CheckRename(Tdm_Data& host, std::int32_t contextNo, const std::string& newId,
                 const std::vector<std::string>& otherListedIds);

}  // namespace split
