#pragma once
// The working set: the source unit's reserve rows (with those of units split from it earlier),
// followed by one row per new unit copied from the first of them with its reserves cleared.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "database/ReservesCatalogue.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"

namespace split {

// The columns the old-value edits show: the five unit attributes, then the nine quantities.
inline constexpr int kFirstQuantity = static_cast<int>(database::kUnitAttributes.size());
inline constexpr int kOldValueCount = kFirstQuantity + static_cast<int>(database::kQuantityCount);
const std::array<const char*, kOldValueCount>& OldValueColumns();

// What the working set was prepared from, kept for the commit: the source unit, the statistics
// year its rows were ordered by, and the source rows exactly as the database gave them.
struct SourceSnapshot {
    std::string sourceUnitId;
    std::string year;
    std::string packet;
    bool Taken() const { return !packet.empty(); }
    // The unit whose row comes first, the row the old values and every share come from.
    std::string FirstRowUnitId() const;
};

// Closes cdsnew and loads the source rows (the source unit's own row of year first) into the
// working set, open on its first row, and keeps them in snapshot. Returns false, leaving the
// working set and snapshot as they were, when the host gave no answer.
bool LoadWorkingSet(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                    platform::ClientDataSet& workingSet, const std::string& sourceUnitId,
                    const std::string& year, SourceSnapshot& snapshot);

// Appends one row per new unit (splitCountText converted again; nothing for 0 or less): a copy
// of the first source row, JSDY_ID set to newUnitId(k) for k = 0.., the quantities null. The last
// row stays a pending insert.
void AppendNewUnitRows(platform::ClientDataSet& workingSet, std::string_view splitCountText,
                       const std::function<std::string(int)>& newUnitId);

}  // namespace split
