#pragma once
// The commit of a prepared split: one unit insert per new unit, one reserves insert per new unit,
// the delete of the picked unit's reserve rows, all in one transaction of the host data module.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"

namespace split {

enum class CommitOutcome {
    Written,   // every statement went through and the transaction is committed
    NoAnswer,  // the master row query gave no answer; nothing was sent
};

// Refuses, before anything is sent, a commit that would remove reserves and write none: an empty
// list, an item without a working-set row, a source unit without its AJCL41A row. Any failure
// while writing rolls the whole commit back and raises "入库失败，已撤销本次写入：" + the cause.
CommitOutcome CommitSplit(Tdm_Data& host, std::int32_t contextNo,
                          platform::ClientDataSet& cdsmaindata, platform::ClientDataSet& workingSet,
                          const std::string& sourceUnitId,
                          const std::vector<std::string>& newUnitIds,
                          const std::function<std::string()>& year,
                          const std::string& pickedUnitId);

}  // namespace split
