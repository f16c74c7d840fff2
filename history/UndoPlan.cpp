// The undo's plan, read in one batch after the split it concerns is found.
#include "history/UndoPlan.h"

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "history/QueryRows.h"
#include "history/RecordStatements.h"
#include "history/UndoSplit.h"
#include "platform/Conversions.h"

namespace history {
namespace {

// Columns are read by name, so one reader serves both the split's copied rows and the rows now in
// AJCL43GA, whose queries answer the same reserve columns. A quantity without a number stays empty
// here and is not turned into 0.
std::vector<ReserveRow> RowsOf(const QueryRows& rows) {
    std::vector<ReserveRow> read;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        ReserveRow& row = read.emplace_back();
        row.unitId = rows.Text(i, "JSDY_ID");
        row.year = rows.Text(i, "TJND");
        row.sourceUnitId = rows.Text(i, "BDQ_ID");
        for (std::size_t q = 0; q < database::kQuantityCount; ++q)
            row.quantities[q] = rows.Number(i, database::kReserveQuantities[q].name);
    }
    return read;
}

// Captions follow the order of kReserveQuantities, the order in which RowsOf filled the values, so
// index q means the same quantity in both. An empty value is written as （空）, which the user can
// tell from a stored 0.
std::string Quantities(const QuantityNumbers& values) {
    std::string text;
    for (std::size_t q = 0; q < values.size(); ++q)
        text += std::string(q ? "，" : "") + database::kReserveQuantities[q].caption + " " +
                (values[q] ? platform::FloatToStr(*values[q]) : std::string("（空）"));
    return text;
}

// An empty list gives empty text and no sum line, so in UndoPlanText a count of 0 is followed
// directly by the next heading.
std::string RowLines(const std::vector<ReserveRow>& rows) {
    std::string text;
    for (const ReserveRow& row : rows)
        text += "    " + row.unitId + "  统计年度 " + row.year + "：" + Quantities(row.quantities) +
                "\n";
    if (!rows.empty()) text += "    合计：" + Quantities(SumOf(rows)) + "\n";
    return text;
}

}  // namespace

std::optional<UndoPlan> ReadUndoPlan(Tdm_Data& host, std::int32_t contextNo,
                                     const std::string& sourceUnitId) {
    const std::string splitId = NewestStandingSplit(host, contextNo, sourceUnitId);
    // An empty number means either that the database keeps no split history or that no split of
    // this unit still stands; both end here, before the plan's own queries.
    if (splitId.empty()) return std::nullopt;
    QueryReader reader(
        host, contextNo,
        database::UnansweredQuery("读取撤销拆分的内容", database::NoAnswerWords::TryAgain));
    // The answers are used by position: 0 the rows to restore, 1 the new units' rows as they stand
    // now, 2 the new units. Reordering the queries means reordering the indexes below. No
    // transaction is opened here, so the plan can be out of date by the time of the undo;
    // UndoSplit reads everything again and can be given splitRecordId as the record it must find.
    const std::vector<QueryRows> answers =
        reader.LoadTogether({CopiedReserveRowsQuery(splitId, database::kDeletedRow),
                             CurrentReserveRowsOfNewUnitsQuery(splitId), NewUnitsQuery(splitId)});
    UndoPlan plan;
    plan.splitRecordId = splitId;
    plan.sourceUnitId = sourceUnitId;
    plan.restoredRows = RowsOf(answers[0]);
    plan.removedRows = RowsOf(answers[1]);
    for (std::size_t i = 0; i < answers[2].Size(); ++i)
        plan.removedUnits.push_back(answers[2].Text(i, "JSDY_ID"));
    return plan;
}

std::string UndoPlanText(const UndoPlan& plan) {
    std::string text = "撤销这次拆分（拆分记录 " + plan.splitRecordId + "，源单元 " +
                       plan.sourceUnitId + "）将：\n  恢复 " +
                       std::to_string(plan.restoredRows.size()) +
                       " 条储量记录（拆分时删除的各统计年度）：\n" + RowLines(plan.restoredRows) +
                       "  删除 " + std::to_string(plan.removedRows.size()) +
                       " 条新单元的储量记录：\n" + RowLines(plan.removedRows) + "  删除 " +
                       std::to_string(plan.removedUnits.size()) + " 个新单元（AJCL41A）：";
    for (std::size_t i = 0; i < plan.removedUnits.size(); ++i)
        text += (i ? "、" : "") + plan.removedUnits[i];
    return text + "\n";
}

}  // namespace history
