#include "Numbering.h"

#include "HostQuery.h"
#include "Statements.h"

namespace split {

bool NumberNewUnits(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                    const std::string& sourceUnitId, const std::function<std::string()>& year,
                    std::int32_t splitCount,
                    const std::function<void(const std::string&)>& addToList) {
    for (std::int32_t counter = 1; counter <= splitCount; ++counter) {
        const std::string counterText = std::to_string(counter);
        if (!LoadQuery(host, contextNo, NumberingQuery(sourceUnitId, year(), counterText), cdsnew))
            return false;
        if (cdsnew.FieldByName("JG").AsString().empty()) {
            if (!LoadQuery(host, contextNo, FallbackQuery(sourceUnitId, year(), counterText),
                           cdsnew))
                return false;
        }
        addToList(cdsnew.FieldByName("JG").AsString());
    }
    return true;
}

}  // namespace split
