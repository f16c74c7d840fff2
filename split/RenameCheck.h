#pragma once
// A new unit's ID typed by the user: refused before the list or the working set change when no one
// could see or type it again (blanks around it, control, format or other invisible characters),
// when it is longer than a unit ID column holds, or when it equals, ignoring letter case, an ID
// listed for another new unit or stored in AJCL41A; put to the user when its length differs from
// the source unit's ID.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/zelDataMod70.h"

namespace split {

// The most a unit ID holds: the width of the JSDY_ID column, in bytes of UTF-8 (the 8-bit code
// page the packets declare their widths in): 14 ASCII characters, or 4 Chinese ones and 2 more.
int MaxUnitIdBytes();

// What is wrong with id as a unit ID, as the start of a sentence ("新单元编号……"), to which the
// caller adds what was not done; nothing when it is a sound ID. The rule for every new unit,
// whichever way its ID reached the list.
std::optional<std::string> UnitIdFault(std::string_view id);

// id with its letters case-folded: two IDs that differ only in letter case fold to the same text.
std::string CaseFoldedId(std::string_view id);

// otherListedIds: the list's items other than the unit being renamed; sourceUnitId: the unit being
// split. Raises Refusal for an ID that breaks the rule or is taken ignoring letter case; a stored
// ID is looked up through the primary key, one lookup per letter-case spelling. When the length
// differs from the source unit's ID, confirm is asked (default no). Returns false when the user
// answered no or the host gave no answer: nothing is to change.
bool CheckRename(Tdm_Data& host, std::int32_t contextNo, const std::string& newId,
                 const std::vector<std::string>& otherListedIds, const std::string& sourceUnitId,
                 const std::function<bool(const std::string& question)>& confirm);

}  // namespace split
