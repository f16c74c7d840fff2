#include "ShareComputation.h"

#include "WorkingSet.h"
#include "platform/Conversions.h"

namespace split {
namespace {

long double ShareFraction(std::int32_t percent) {
    // Divided in extended precision, then rounded once to double before any multiplication.
    const double fraction = static_cast<double>(static_cast<long double>(percent) / 100.0L);
    return static_cast<long double>(fraction);
}

}  // namespace

std::string ShareText(std::int32_t percent, std::string_view oldValueText) {
    return platform::FloatToStr(platform::StrToFloat(oldValueText) * ShareFraction(percent));
}

void ComputeShare(platform::ClientDataSet& workingSet, std::string_view percentText,
                  const std::function<std::string(int)>& oldValue) {
    workingSet.Edit();
    const std::int32_t percent = platform::StrToInt(percentText);
    const auto& columns = OldValueColumns();
    for (int i = kFirstQuantity; i < kOldValueCount; ++i)
        workingSet.FieldByName(columns[i]).SetAsString(ShareText(percent, oldValue(i)));
    for (int i = 0; i < kFirstQuantity; ++i)
        workingSet.FieldByName(columns[i]).SetAsString(oldValue(i));
}

}  // namespace split
