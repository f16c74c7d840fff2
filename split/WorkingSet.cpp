#include "WorkingSet.h"

#include "HostQuery.h"
#include "RowTexts.h"
#include "Statements.h"
#include "platform/Conversions.h"

namespace split {

const std::array<const char*, kOldValueCount>& OldValueColumns() {
    static const std::array<const char*, kOldValueCount> columns = [] {
        std::array<const char*, kOldValueCount> names{};
        std::size_t i = 0;
        for (const database::CatalogueColumn& attribute : database::kUnitAttributes)
            names[i++] = attribute.name;
        for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
            names[i++] = quantity.name;
        return names;
    }();
    return columns;
}

std::string SourceSnapshot::FirstRowUnitId() const {
    const std::vector<RowTexts> rows = RowsOfPacket(packet);
    return rows.empty() ? std::string() : rows.front().front();
}

bool LoadWorkingSet(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                    platform::ClientDataSet& workingSet, const std::string& sourceUnitId,
                    const std::string& year, SourceSnapshot& snapshot) {
    cdsnew.Close();
    if (!LoadQuery(host, contextNo, SourceRowsQuery(sourceUnitId, year), workingSet)) return false;
    snapshot = {sourceUnitId, year, workingSet.GetXMLData()};
    return true;
}

void AppendNewUnitRows(platform::ClientDataSet& workingSet, std::string_view splitCountText,
                       const std::function<std::string(int)>& newUnitId) {
    // The snapshot never moves: its current row is the first source row throughout. Being a
    // local, it is freed however the loop ends.
    platform::ClientDataSet snapshot("snapshot");
    snapshot.SetXMLData(workingSet.GetXMLData());
    const std::int32_t splitCount = platform::StrToInt(splitCountText);
    // The bound edits show the last appended row once, not every value of every row on the way.
    platform::ControlsDisabled quiet(workingSet);
    for (std::int32_t k = 1; k <= splitCount; ++k) {
        workingSet.Append();
        for (int i = 0; i < snapshot.FieldCount(); ++i)
            workingSet.Fields(i).SetAsVariant(snapshot.Fields(i).AsVariant());
        workingSet.FieldByName("JSDY_ID").SetAsString(newUnitId(k - 1));
        for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
            workingSet.FieldByName(quantity.name).Clear();
    }
}

}  // namespace split
