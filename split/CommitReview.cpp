#include "CommitReview.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Refusal.h"
#include "RowTexts.h"
#include "platform/Conversions.h"
#include "platform/QuotedName.h"

namespace split {
namespace {

using platform::Quoted;

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// Quoted IDs joined by "、" admit no line break (no break is allowed beside a quotation mark), so
// a long list would run past a message box's edge: a few go on each line.
std::string JoinedInLines(const std::vector<std::string>& items) {
    constexpr std::size_t kPerLine = 3;
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i % kPerLine == 0 ? "、\n  " : "、";
        text += items[i];
    }
    return text;
}

bool HasShare(const QuantityValues& quantities) {
    return std::any_of(quantities.begin(), quantities.end(),
                       [](const std::string& q) { return !q.empty(); });
}

// Sums of number texts (15 digits each) may differ from the source in the last bits only.
bool SameTotal(long double a, long double b) {
    return std::fabs(a - b) <= 1e-12L * std::max(std::fabs(a), std::fabs(b));
}

constexpr int kFirstQuantityColumn = 1 + static_cast<int>(database::kUnitAttributes.size());

using Quantities = std::array<long double, database::kQuantityCount>;

// A share as a percentage: whole when it is one but for the last digits of the number texts.
std::string PercentText(long double ratio) {
    const long double percent = ratio * 100.0L;
    const long double whole = std::round(percent);
    const bool isWhole = std::fabs(percent - whole) <= 1e-9L * std::max(1.0L, std::fabs(whole));
    return platform::FloatToStr(isWhole ? whole : std::round(percent * 100.0L) / 100.0L) + "%";
}

// Where a unit's quantities lie outside 0 % to 100 % of the source's, how far: the share of the
// quantity farthest outside, or a quantity the unit has where the source has none. Each quantity
// is judged on its own, so a source quantity of 0 hides nothing the others show.
std::optional<std::string> ShareOutside(const Quantities& quantities, const Quantities& source) {
    std::optional<long double> farthest;
    long double farthestBy = 0;
    std::optional<std::size_t> fromNothing;
    long double fromNothingValue = 0;
    for (std::size_t i = 0; i < database::kQuantityCount; ++i) {
        const long double value = quantities[i];
        if (value == 0) continue;
        if (source[i] == 0) {
            if (!fromNothing) {
                fromNothing = i;
                fromNothingValue = value;
            }
            continue;
        }
        const long double ratio = value / source[i];
        // How far outside 0 to 1; a 100 % share may differ from the source in the last digits its
        // number text keeps.
        long double by = 0;
        if (ratio < 0) {
            by = -ratio;
        } else if (ratio > 1 && !SameTotal(std::fabs(value), std::fabs(source[i]))) {
            by = ratio - 1;
        }
        if (by > farthestBy) {
            farthestBy = by;
            farthest = ratio;
        }
    }
    if (farthest) return PercentText(*farthest);
    if (fromNothing)
        return "（" + std::string(database::kReserveQuantities[*fromNothing].caption) + " " +
               platform::FloatToStr(fromNothingValue) + "，而源单元为 0）";
    return std::nullopt;
}

}  // namespace

bool CommitReview::NeedsConfirmation() const {
    return !unitsWithoutShare.empty() || !sharesOutOfRange.empty() || totalsDiffer ||
           noUnitPicked || !oldValuesFromSplitUnit.empty();
}

std::string CommitReview::Question() const {
    std::string text = "入库前请确认：\n";
    if (!unitsWithoutShare.empty())
        text +=
            "· 以下新单元没有算出所占储量，将以空储量入库：" + Joined(unitsWithoutShare, "、") + "。\n";
    if (!sharesOutOfRange.empty()) {
        std::vector<std::string> units;
        for (const ShareOutOfRange& unit : sharesOutOfRange)
            units.push_back(Quoted(unit.unitId) + unit.share);
        text += "· 以下新单元的占百分量不在 0% 到 100% 之间，入库后其储量为负数或多于源单元：" +
                JoinedInLines(units) + "。\n";
    }
    if (totalsDiffer) text += "· 新单元的储量合计与源单元不符（占百分量合计不是 100%）。\n";
    if (noUnitPicked)
        text += "· 没有在单元树中选中计算单元：源单元" + Quoted(sourceUnitId) +
                "的储量记录不会删除，将与新单元的储量重复计算。\n";
    if (!oldValuesFromSplitUnit.empty())
        text += "· 源单元" + Quoted(sourceUnitId) + "没有自己的储量记录，原值取自从它拆出的" +
                "计算单元" + Quoted(oldValuesFromSplitUnit) + "：这些储量将被重复计算。\n";
    if (noUnitPicked || deletedRows == 0) {
        text += "入库不删除任何储量记录";
    } else {
        text += "入库将删除计算单元" + Quoted(sourceUnitId) + "的 " + std::to_string(deletedRows) +
                " 条储量记录（统计年度 " + Joined(deletedYears, "、") + "）";
    }
    text += "，新单元的储量记录写入统计年度 " + year + "。\n";
    text += "各项储量合计（源单元 / 新单元）：\n";
    for (std::size_t i = 0; i < database::kQuantityCount; ++i) {
        text += std::string(database::kReserveQuantities[i].caption) + "：" +
                platform::FloatToStr(sourceTotals[i]) + " / " + platform::FloatToStr(newTotals[i]);
        if (!SameTotal(sourceTotals[i], newTotals[i])) text += "（不符）";
        text += "\n";
    }
    text += "是否仍要入库？";
    return text;
}

CommitReview ReviewCommit(const SourceSnapshot& snapshot, const std::vector<NewUnitRow>& newUnits,
                          const std::string& pickedUnitId,
                          const std::vector<std::string>& pickedYears) {
    CommitReview review;
    review.sourceUnitId = snapshot.sourceUnitId;
    review.year = snapshot.year;
    review.noUnitPicked = pickedUnitId.empty();

    // Each unit's quantities read once, for the totals and for the range of its share; a unit
    // without a share has none (empty text counts as 0).
    std::vector<Quantities> numbers(newUnits.size(), Quantities{});
    for (std::size_t u = 0; u < newUnits.size(); ++u) {
        const NewUnitRow& unit = newUnits[u];
        if (!HasShare(unit.quantities)) {
            review.unitsWithoutShare.push_back(unit.unitId);
            continue;
        }
        for (std::size_t i = 0; i < database::kQuantityCount; ++i) {
            numbers[u][i] = QuantityNumber(unit.quantities[i]);
            review.newTotals[i] += numbers[u][i];
        }
    }
    if (review.unitsWithoutShare.size() == newUnits.size())
        throw Refusal(
            "没有一个新单元算出所占储量：入库将删除源单元的储量而不写入任何储量，未入库。"
            "请先为每个新单元输入占百分量并按计算按钮。");

    const std::vector<RowTexts> rows = RowsOfPacket(snapshot.packet);
    if (!rows.empty()) {
        const RowTexts& first = rows.front();
        for (std::size_t i = 0; i < database::kQuantityCount; ++i)
            review.sourceTotals[i] = QuantityNumber(first[kFirstQuantityColumn + i]);
        if (first.front() != snapshot.sourceUnitId) review.oldValuesFromSplitUnit = first.front();
        review.apportionedRow = first;
    }
    for (std::size_t u = 0; u < newUnits.size(); ++u)
        if (std::optional<std::string> share = ShareOutside(numbers[u], review.sourceTotals))
            review.sharesOutOfRange.push_back({newUnits[u].unitId, std::move(*share)});
    for (std::size_t i = 0; i < database::kQuantityCount; ++i)
        if (!SameTotal(review.sourceTotals[i], review.newTotals[i])) review.totalsDiffer = true;

    if (!review.noUnitPicked) {
        review.deletedRows =
            static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const RowTexts& row) {
                return row.front() == pickedUnitId;
            }));
        review.deletedYears = pickedYears;
    }
    return review;
}

}  // namespace split
