// A period's report as lines, CSV and a terminal table.
#include "history/PeriodReportText.h"

#include <algorithm>

#include "history/LineageText.h"
#include "history/ProposalsWithDecisions.h"

#include "platform/Conversions.h"
#include "platform/CsvCell.h"
#include "platform/TerminalColumns.h"

namespace history {
namespace {

using Row = std::vector<std::string>;

// An absent quantity becomes an empty cell, so it stays apart from a stored zero, which is written
// as a number.
std::string NumberText(const std::optional<double>& value) {
    return value ? platform::FloatToStr(*value) : std::string();
}

// Holds each quantity against an absent one with SameTotal, so the same test that compares two
// sums in Differ also decides what counts as nothing here.
bool AnyNonZero(const QuantityNumbers& values) {
    for (const std::optional<double>& value : values)
        if (!SameTotal(value, std::nullopt)) return true;
    return false;
}

// One quantity that SameTotal does not accept is enough, so the answer holds for a whole line and
// does not say which column differs.
bool Differ(const QuantityNumbers& a, const QuantityNumbers& b) {
    for (std::size_t q = 0; q < a.size(); ++q)
        if (!SameTotal(a[q], b[q])) return true;
    return false;
}

// Without a comparison the line's last cell stays blank, which suits sums that have nothing to be
// compared with.
AccountLine Line(const char* kind, const QuantityNumbers& values, std::string comparison = {}) {
    AccountLine line;
    line.kind = kind;
    line.quantities = values;
    line.comparison = std::move(comparison);
    return line;
}

const char* EntryKind(const PeriodEntry& entry) {
    return entry.undo ? "撤销拆分" : "拆分";
}

// Thirteen fixed columns (0 to 12), then one for each reserve quantity, then the comparison.
// PeriodReportCsv fills its rows by these positions, so a column added or moved here must be moved
// there too.
Row CsvHeader() {
    Row header = {"油气田ID", "行",         "标记",           "记录号",       "时间",
                  "源单元",   "统计年度",   "撤销的拆分记录", "有记录的拆分", "无记录的拆分",
                  "撤销",     "移除的单元", "新建的单元"};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header.push_back(quantity.caption);
    header.push_back("合计比较");
    return header;
}

// The ten cells stand in the order of the header in EntryRows, and PeriodReportCsv picks them by
// index, so both depend on this order. An unrecorded split shows "不明" for the units removed,
// because its zero means unknown and would otherwise read as a count.
Row EntryCells(const PeriodEntry& entry) {
    return {entry.recorded ? "有记录" : "无记录",
            entry.split.recordId,
            EntryKind(entry),
            entry.split.when,
            entry.fieldId,
            entry.split.sourceUnitId,
            entry.split.year,
            entry.recorded ? std::to_string(entry.unitsRemoved) : std::string("不明"),
            std::to_string(entry.unitsCreated),
            entry.undoneRecordId};
}

// Nothing where the period has no proposals, so that such a report reads as it always has.
std::string ProposalsTable(const PeriodReport& report) {
    if (report.proposals.empty()) return {};
    return "\n" + ProposalCountsText(report) + "：\n" + AlignedRows(ProposalRows(report));
}

}  // namespace

// A side left open is put in words: from 2026-01-01 with no end gives "2026-01-01 至 最近". Only when
// both sides are open does the text become "全部时间".
std::string PeriodText(const Period& period) {
    std::string when;
    if (period.from.empty() && period.to.empty())
        when = "全部时间";
    else
        when = (period.from.empty() ? std::string("最早") : period.from) + " 至 " +
               (period.to.empty() ? std::string("最近") : period.to);
    return when + "，" +
           (period.field.empty() ? std::string("全部油气田") : "油气田 " + period.field);
}

// Entries without a field ID are still summed as a field, so an empty ID gets a placeholder to
// keep the sentence readable.
std::string FieldCountsText(const FieldSums& sums) {
    return "油气田 " + (sums.fieldId.empty() ? std::string("（未填）") : sums.fieldId) +
           "：有记录的拆分 " + std::to_string(sums.recordedSplits) + " 次，无记录的拆分 " +
           std::to_string(sums.unrecordedSplits) + " 次，撤销 " + std::to_string(sums.undos) +
           " 次；移除的单元 " + std::to_string(sums.unitsRemoved) + " 个，新建的单元 " +
           std::to_string(sums.unitsCreated) + " 个";
}

// Each group of lines depends on its own count, so a field with undos alone gives just the two
// undo lines and no row of empty split sums.
std::vector<AccountLine> FieldSumLines(const FieldSums& sums) {
    std::vector<AccountLine> lines;
    if (sums.recordedSplits > 0) {
        // The verdicts come from comparing the sums, not from the printed differences. With new
        // units 100, base 100 and stored rows 90, the new units read "一致", while the base line
        // shows 10 and "与存储的行不同".
        const bool newDiffers = Differ(sums.newUnits, sums.baseUsed);
        const bool baseDiffers = Differ(sums.baseUsed, sums.apportioned);
        lines.push_back(Line(kBeforeTotals, sums.before));
        lines.push_back(Line(kApportionedTotals, sums.apportioned));
        lines.push_back(Line(kBaseUsed, sums.baseUsed));
        lines.push_back(Line(kNewTotals, sums.newUnits, newDiffers ? "有差异" : "一致"));
        lines.push_back(
            Line(kNewLessBase, Less(sums.newUnits, sums.baseUsed), newDiffers ? "有差异" : "一致"));
        lines.push_back(Line(kBaseDifference, Less(sums.baseUsed, sums.apportioned),
                             baseDiffers ? "与存储的行不同" : "一致"));
        // This line stays even when nothing was removed without a successor; only its remark then
        // falls away.
        lines.push_back(Line(kRemovedTotals, sums.removedWithoutSuccessor,
                             AnyNonZero(sums.removedWithoutSuccessor) ? "无新单元承接" : ""));
    }
    // For these splits only the new units' rows are summed, so there is no base or earlier total
    // to set them against, and the comparison cell says so instead.
    if (sums.unrecordedSplits > 0)
        lines.push_back(Line(kUnrecordedNewTotals, sums.unrecordedNewUnits, "无记录"));
    if (sums.undos > 0) {
        lines.push_back(Line(kUndoRestoredTotals, sums.undoRestored));
        lines.push_back(Line(kUndoRemovedTotals, sums.undoRemoved));
    }
    return lines;
}

// The header must keep the order of the cells that EntryCells returns, since the rows are taken
// over unchanged.
std::vector<std::vector<std::string>> EntryRows(const PeriodReport& report) {
    std::vector<Row> rows = {{"标记", "记录号", "类型", "时间", "油气田ID", "源单元", "统计年度",
                              "移除的单元", "新建的单元", "撤销的拆分记录"}};
    for (const PeriodEntry& entry : report.entries) rows.push_back(EntryCells(entry));
    return rows;
}

// The total is the length of the list, while ProposalsIn counts each state separately; the state
// names come from StateText, so they match the state column of ProposalRows.
std::string ProposalCountsText(const PeriodReport& report) {
    return "期间内的拆分申请和撤销申请 " + std::to_string(report.proposals.size()) + " 个：" +
           StateText(ProposalState::Waiting) + " " +
           std::to_string(report.ProposalsIn(ProposalState::Waiting)) + " 个，" +
           StateText(ProposalState::Approved) + " " +
           std::to_string(report.ProposalsIn(ProposalState::Approved)) + " 个，" +
           StateText(ProposalState::Rejected) + " " +
           std::to_string(report.ProposalsIn(ProposalState::Rejected)) + " 个";
}

// Fourteen columns: ten for the proposal and four for its decision.
std::vector<std::vector<std::string>> ProposalRows(const PeriodReport& report) {
    std::vector<Row> rows = {{"申请号", "类型", "状态", "时间", "申请人", "源单元", "统计年度",
                              "撤销的拆分记录", "新单元", "申请理由", "审核记录号", "审核人",
                              "审核时间", "审核理由"}};
    for (const Proposal& proposal : report.proposals) {
        // All the new units share one cell, joined by "、"; an undo proposal without new units
        // leaves it empty.
        std::string units;
        for (const std::string& unit : proposal.newUnits)
            units += (units.empty() ? "" : "、") + unit;
        Row row = {proposal.id,
                   proposal.IsUndo() ? "撤销申请" : "拆分申请",
                   StateText(proposal.State()),
                   proposal.when,
                   ProposerText(proposal),
                   proposal.sourceUnitId,
                   proposal.year,
                   proposal.undoneId,
                   units,
                   proposal.reason};
        // A decision adds the last four cells. Without one the row is widened from ten cells to
        // the header's fourteen with empty ones, so all rows keep the same width. The loop takes
        // each cell by value because the elements of a braced list are const and could not be
        // moved from.
        if (const std::optional<Decision>& decision = proposal.decision)
            for (std::string cell :
                 {decision->recordId, DeciderText(*decision), decision->when, decision->reason})
                row.push_back(std::move(cell));
        else
            row.resize(rows.front().size());
        rows.push_back(std::move(row));
    }
    return rows;
}

// Entries are written only beneath the field whose ID they carry, so report.fields must have an
// element for every field ID found in report.entries; otherwise those entries would not appear in
// the CSV.
std::string PeriodReportCsv(const PeriodReport& report) {
    std::vector<Row> rows = {CsvHeader()};
    // Each row of this block starts with the header's full width and has just its own cells
    // filled, so a column that does not apply stays empty and the later ones do not shift.
    const std::size_t width = rows.front().size();
    for (const FieldSums& sums : report.fields) {
        Row counts(width);
        counts[0] = sums.fieldId;
        counts[1] = "油气田合计";
        counts[8] = std::to_string(sums.recordedSplits);
        counts[9] = std::to_string(sums.unrecordedSplits);
        counts[10] = std::to_string(sums.undos);
        counts[11] = std::to_string(sums.unitsRemoved);
        counts[12] = std::to_string(sums.unitsCreated);
        rows.push_back(std::move(counts));
        // Quantity q goes to column 13 + q, just after the fixed columns: the first to 13, the
        // second to 14. The quantities must be in the order of kReserveQuantities for the captions
        // to fit.
        for (const AccountLine& line : FieldSumLines(sums)) {
            Row row(width);
            row[0] = sums.fieldId;
            row[1] = line.kind;
            for (std::size_t q = 0; q < line.quantities.size(); ++q)
                row[13 + q] = NumberText(line.quantities[q]);
            row.back() = line.comparison;
            rows.push_back(std::move(row));
        }
        // The whole list is gone through once per field, which keeps the report's order of entries
        // within each field.
        for (const PeriodEntry& entry : report.entries) {
            if (entry.fieldId != sums.fieldId) continue;
            // Reuses the cells of the terminal list but places them under the CSV's columns: cell
            // 7, the units removed, goes to column 11, and cell 9, the undone record, to column 7.
            const Row cells = EntryCells(entry);
            Row row(width);
            row[0] = entry.fieldId;
            row[1] = cells[2];
            row[2] = cells[0];
            row[3] = cells[1];
            row[4] = cells[3];
            row[5] = cells[5];
            row[6] = cells[6];
            row[7] = cells[9];
            row[11] = cells[7];
            row[12] = cells[8];
            rows.push_back(std::move(row));
        }
    }
    // The byte-order mark lets spreadsheet programs recognise the text as UTF-8; without it the
    // Chinese captions may be read in a local code page.
    std::string csv = "\xEF\xBB\xBF";
    // Used for both blocks, so that they share the same cell quoting and the CRLF line ends usual
    // for CSV.
    const auto write = [&csv](const std::vector<Row>& lines) {
        for (const Row& row : lines) {
            for (std::size_t i = 0; i < row.size(); ++i)
                csv += (i ? "," : "") + platform::CsvCell(row[i]);
            csv += "\r\n";
        }
    };
    write(rows);
    // The proposals have columns of their own: a block of their own, after an empty line.
    if (!report.proposals.empty()) {
        csv += "\r\n";
        write(ProposalRows(report));
    }
    return csv;
}

// The notes on missing records come before the figures, because they limit what the counts can be
// taken to mean.
std::string PeriodReportTable(const PeriodReport& report) {
    std::string text = "拆分汇总：" + PeriodText(report.period) + "\n";
    if (!report.keepsHistory)
        text += "（这个数据库早于拆分记录，没有拆分记录表：只有由 BDQ_ID 推得的拆分。）\n";
    text += std::string(kUnrecordedNote) + "\n";
    // Proposals do not count as entries, so a period with nothing carried out may still have some,
    // and they are added before this early return.
    if (report.entries.empty()) return text + "（期间内没有拆分或撤销）\n" + ProposalsTable(report);
    for (const FieldSums& sums : report.fields) {
        text += "\n" + FieldCountsText(sums) + "：\n";
        std::vector<Row> rows;
        Row header = {"行"};
        for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
            header.push_back(quantity.caption);
        header.push_back("合计比较");
        rows.push_back(std::move(header));
        // Each row has the line's label, its quantities and the comparison, as many cells as the
        // header built above.
        for (const AccountLine& line : FieldSumLines(sums)) {
            Row row = {line.kind};
            for (const auto& value : line.quantities) row.push_back(NumberText(value));
            row.push_back(line.comparison);
            rows.push_back(std::move(row));
        }
        text += AlignedRows(rows);
    }
    text += "\n拆分和撤销：\n" + AlignedRows(EntryRows(report));
    return text + ProposalsTable(report);
}

}  // namespace history
