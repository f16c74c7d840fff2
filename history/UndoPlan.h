#pragma once
// What the undo of a unit's newest recorded split would do, read without writing: the reserve
// rows it would put back and the rows and units it would remove, with their values, so that the
// user is asked, or shown a dry run, with the whole account before anything changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/Lineage.h"
#include "host/zelDataMod70.h"

namespace history {

struct UndoPlan {
    std::string splitRecordId;
    std::string sourceUnitId;
    std::vector<ReserveRow> restoredRows;   // the rows the split deleted, every year
    std::vector<ReserveRow> removedRows;    // the new units' AJCL43GA rows as they stand now
    std::vector<std::string> removedUnits;  // the new units whose AJCL41A rows go
};

// The plan of undoing the newest standing split of sourceUnitId; nullopt when there is none (or
// the database keeps no split history). Raises with the database's failure.
std::optional<UndoPlan> ReadUndoPlan(Tdm_Data& host, std::int32_t contextNo,
                                     const std::string& sourceUnitId);

// The plan in lines for a terminal or a question: the rows restored and removed with their
// quantities and sums, the units removed.
std::string UndoPlanText(const UndoPlan& plan);

}  // namespace history
