/*
 * Apportions reserves for the working set's current row: each quantity column gets its old value
 * times the percentage, and the columns before kFirstQuantity are copied as they are. Old values
 * are fetched through the caller's callback one column at a time, so an error part way leaves the
 * earlier quantities replaced and the attributes untouched. The row is put into edit state and not
 * posted here. ShareText gives the same product for a single value.
 */
#include "ShareComputation.h"

#include "Refusal.h"
#include "WorkingSet.h"
#include "database/ReservesCatalogue.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/QuotedName.h"

namespace split {
namespace {

using platform::Quoted;

// For 30 the result is the double nearest 0.3, about 0.299999999999999989; widening it back to
// long double does not restore the lost digits.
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
                  const std::function<std::string(int)>& oldValue,
                  std::string_view oldValuesUnitId) {
    if (!workingSet.Active())
        throw Refusal(
            "请先生成新单元：输入拆分数后按拆分数旁的“|”按钮，"
            "再按占百分量旁的“|”按钮计算所占储量。");
    workingSet.Edit();
    // Parsed outside the try blocks, so a bad percentage raises before a field is set and without
    // a unit or quantity name in its message.
    const std::int32_t percent = platform::StrToInt(percentText);
    const long double fraction = ShareFraction(percent);
    const auto& columns = OldValueColumns();
    const std::string newUnitId = workingSet.FieldByName("JSDY_ID").AsString();
    for (int i = kFirstQuantity; i < kOldValueCount; ++i) {
        const std::string caption = database::CaptionOf(columns[i]);
        const std::string old = oldValue(i);
        long double oldNumber = 0;
        try {
            oldNumber = platform::StrToFloat(old);
        } catch (const platform::EConvertError& e) {
            const std::string owner =
                oldValuesUnitId.empty() ? "" : "计算单元" + Quoted(oldValuesUnitId) + "的";
            throw platform::EConvertError(owner + caption + "原值不能计算所占储量：" + e.what());
        }
        // Must stay the same formula as ShareText, or a value worked out there would differ from
        // the one stored.
        const std::string text = platform::FloatToStr(oldNumber * fraction);
        try {
            workingSet.FieldByName(columns[i]).SetAsString(text);
        } catch (const platform::EConvertError&) {
            throw platform::EConvertError("新单元" + Quoted(newUnitId) + "按占百分量算出的" + caption +
                                          Quoted(text) + "超出了能存储的数值范围。");
        }
    }
    for (int i = 0; i < kFirstQuantity; ++i)
        workingSet.FieldByName(columns[i]).SetAsString(oldValue(i));
}

}  // namespace split
