// The lineage as rows, CSV and a terminal table.
#include "history/LineageText.h"

#include <algorithm>

#include "history/ProposalsWithDecisions.h"
#include "platform/Conversions.h"
#include "platform/CsvCell.h"
#include "platform/TerminalColumns.h"

namespace history {
namespace {

using Row = std::vector<std::string>;

// A quantity as the window shows it: 15 significant digits under the user's decimal separator.
std::string NumberText(const std::optional<double>& value) {
    // A quantity without a value gives an empty cell while a stored 0 is written as a number, so
    // the two stay distinguishable in both the table and the CSV.
    return value ? platform::FloatToStr(*value) : std::string();
}

// An unrecorded split answers at once, before DecisionState is asked. For a recorded one the undo
// comes first and the proposals follow after "，": a split undone through an approved proposal
// reads "已撤销（…），撤销申请 5 已批准".
std::string State(const LineageSplit& split) {
    if (!split.recorded) return "无记录";
    const std::string decided = DecisionState(split);
    const std::string state =
        split.Undone() ? "已撤销（撤销记录 " + split.undoRecordId + "，" + split.undoneWhen + "）"
                       : std::string("有记录");
    return decided.empty() ? state : state + "，" + decided;
}

// A proposal as lines of an account, each sentence in the comparison's column.
std::vector<AccountLine> ProposalLines(const Proposal& proposal) {
    // Sentence 0 is read unchecked, so ProposalSentences must give at least one sentence for every
    // proposal. A second one, where there is one, is the decision and becomes a line of its own.
    std::vector<AccountLine> lines;
    const std::vector<std::string> sentences = ProposalSentences(proposal);
    lines.push_back(
        {proposal.IsUndo() ? kUndoProposalLine : kSplitProposalLine, "", "", "", {}, sentences[0]});
    // Only Rejected is told apart here; any other state is labelled as an approval. That holds as
    // long as a waiting proposal has no second sentence.
    if (sentences.size() > 1)
        lines.push_back(
            {proposal.State() == ProposalState::Rejected ? kRejectionLine : kApprovalLine,
             "",
             "",
             "",
             {},
             sentences[1]});
    return lines;
}

// One approved proposal among several is enough; waiting and rejected ones do not count.
// AppendSplit and AccountSentences both ask this to decide whether undoReason gets a line of its
// own.
bool UndoApproved(const LineageSplit& split) {
    for (const Proposal& proposal : split.undoProposals)
        if (proposal.State() == ProposalState::Approved) return true;
    return false;
}

// A split's or a manual change's database roles, as the record keeps them.
template <class Record>
std::string Roles(const Record& record) {
    // Equal roles are written once and differing ones as session/current: "login" and "owner" give
    // "login/owner". Both empty give an empty text, which the blocks below test to leave out the
    // bracket.
    if (record.sessionRole.empty() && record.currentRole.empty()) return {};
    if (record.sessionRole == record.currentRole) return record.sessionRole;
    return record.sessionRole + "/" + record.currentRole;
}

// The column order is a contract with the rows: the first eight cells come from the common row of
// each Append function, the next four from AppendLines, then one per entry of kReserveQuantities,
// then the comparison. A column added here must be added in those places too.
Row Header() {
    Row header = {"关系", "记录号", "状态", "时间", "操作系统用户", "主机", "数据库角色",
                  "源单元", "统计年度", "行", "计算单元", "占百分量%"};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header.push_back(quantity.caption);
    header.push_back("合计比较");
    return header;
}

// Each line of an account as a row: the record's cells, then the line's.
void AppendLines(std::vector<Row>& rows, const Row& common, const std::vector<AccountLine>& lines) {
    // The common row must hold exactly eight cells, or the cells pushed here slide under the wrong
    // captions. The year goes before the kind, unlike in AccountTable. A line without quantities
    // still gives an empty cell per quantity, which keeps the comparison in the last column.
    for (const AccountLine& line : lines) {
        Row cells = common;
        cells.push_back(line.year);
        cells.push_back(line.kind);
        cells.push_back(line.unitId);
        cells.push_back(line.percent);
        for (const std::optional<double>& value : line.quantities)
            cells.push_back(NumberText(value));
        cells.push_back(line.comparison);
        rows.push_back(std::move(cells));
    }
}

void AppendSplit(std::vector<Row>& rows, const std::string& relation, const LineageSplit& split) {
    // These cells are repeated on each line of the split, so a row in a spreadsheet can be sorted
    // or filtered without losing the split it belongs to.
    const Row common = {relation,     split.recordId, State(split), split.when,
                        split.osUser, split.hostName, Roles(split), split.sourceUnitId};
    std::vector<AccountLine> lines = SplitAccount(split);
    // The reasons given, each on a line of its own, the text in the comparison's column; where
    // the split or its undo was approved, the reason is the approver's and its proposal's line
    // says it beside the proposer's.
    if (split.proposal)
        for (AccountLine& line : ProposalLines(*split.proposal)) lines.push_back(std::move(line));
    else if (!split.reason.empty())
        lines.push_back({"理由", "", "", "", {}, split.reason});
    if (!split.undoReason.empty() && !UndoApproved(split))
        lines.push_back({"撤销理由", "", "", "", {}, split.undoReason});
    // Undo proposals are listed whatever their state, so one that was rejected stays visible
    // beside the one that was approved later.
    for (const Proposal& proposal : split.undoProposals)
        for (AccountLine& line : ProposalLines(proposal)) lines.push_back(std::move(line));
    AppendLines(rows, common, lines);
}

// A split proposal no split applied: what it would make, who proposed it and its decision.
void AppendProposal(std::vector<Row>& rows, const Proposal& proposal) {
    // The cells follow the first eight captions of Header: the proposal's number stands where a
    // split has its record number, its state where a split has its own, and the host's cell is
    // left empty.
    const Row common = {kSplitProposalLine,   proposal.id,          StateText(proposal.State()),
                        proposal.when,        proposal.osUser,      "",
                        proposal.sessionRole, proposal.sourceUnitId};
    // No split was applied, so the new units carry only their name and the proposal's year; the
    // percentage and the quantities stay empty.
    std::vector<AccountLine> lines;
    for (const std::string& unit : proposal.newUnits)
        lines.push_back({kNewUnit, unit, proposal.year, "", {}, ""});
    for (AccountLine& line : ProposalLines(proposal)) lines.push_back(std::move(line));
    AppendLines(rows, common, lines);
}

void AppendManualChange(std::vector<Row>& rows, const ManualChange& change) {
    // The same word fills the relation and the state, since a manual change has no undo or
    // decision to report. The source unit's cell stays empty because each line names its own unit.
    const Row common = {kManualChange, change.recordId, kManualChange, change.when,
                        change.osUser, change.hostName, Roles(change),  ""};
    AppendLines(rows, common, ManualChangeAccount(change));
}

// The quantities that differ between a and b, by their captions.
std::string DifferingCaptions(const QuantityNumbers& a, const QuantityNumbers& b) {
    // Index i must mean the same quantity in a, b and kReserveQuantities. SameTotal decides what
    // counts as different, the same test ManualChangeAccount uses, so no caption is listed for a
    // pair it takes as equal.
    std::string names;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameTotal(a[i], b[i])) {
            if (!names.empty()) names += "、";
            names += database::kReserveQuantities[i].caption;
        }
    return names;
}

// Gives a less b. A value missing on one side counts as 0, so nothing less 5 gives -5, while a
// quantity missing on both sides stays without a value. The subtraction is done in long double and
// rounded to double once, at the end.
QuantityNumbers Difference(const QuantityNumbers& a, const QuantityNumbers& b) {
    QuantityNumbers difference{};
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] || b[i])
            difference[i] =
                static_cast<double>(static_cast<long double>(a[i].value_or(0)) - b[i].value_or(0));
    return difference;
}


// An account's lines in columns under their header.
std::string AccountTable(const std::vector<AccountLine>& lines) {
    // The columns run kind, unit, year, percentage here, which differs from the order of Header.
    // This header and the cells pushed in the loop below have to be changed together.
    std::vector<Row> rows;
    Row header = {"行", "计算单元", "统计年度", "占百分量%"};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header.push_back(quantity.caption);
    header.push_back("合计比较");
    rows.push_back(header);
    for (const AccountLine& line : lines) {
        Row row = {line.kind, line.unitId, line.year, line.percent};
        for (const auto& value : line.quantities) row.push_back(NumberText(value));
        row.push_back(line.comparison);
        rows.push_back(std::move(row));
    }
    return AlignedRows(rows);
}

// One split as a block: its head in a line, then its units and totals in columns.
std::string SplitBlock(const LineageSplit& split) {
    std::string head = split.recorded ? "拆分记录 " + split.recordId : std::string("无记录的拆分");
    head += "：源单元 " + split.sourceUnitId + "，统计年度 " + split.year;
    // The time, the user, the host and the roles come from the split's record, so an unrecorded
    // split stops at its source unit and year.
    if (split.recorded) {
        head += "，" + split.when + "，" + split.osUser + "@" + split.hostName;
        if (!Roles(split).empty()) head += "（数据库角色 " + Roles(split) + "）";
    }
    // An ordinary recorded split shows no state; it is added only when there is an undo or a
    // proposal to tell of.
    if (split.Undone() || !DecisionState(split).empty()) head += "，" + State(split);
    std::string sentences;
    for (const std::string& sentence : AccountSentences(split)) sentences += "  " + sentence + "\n";
    return "  " + head + "\n" + AccountTable(SplitAccount(split)) + sentences;
}

// One manual change as a block: who made it and when, then the rows before and after.
std::string ManualChangeBlock(const ManualChange& change) {
    std::string head = "手工修改记录 " + change.recordId + "：" + change.when + "，";
    // A file's triggers cannot know who ran the tool that changed it.
    head += change.osUser.empty() && change.hostName.empty() ? std::string("操作人记录中没有")
                                                             : change.osUser + "@" + change.hostName;
    // The roles are tested apart from the user and the host, so a change whose operator is unknown
    // can still name its database roles.
    if (!Roles(change).empty()) head += "（数据库角色 " + Roles(change) + "）";
    return "  " + head + "\n" + AccountTable(ManualChangeAccount(change));
}

}  // namespace

// The order of the lines is the order in which the table and the CSV show them. Lines depend on
// what the split holds, except the sum of the new units, which is written for every split.
std::vector<AccountLine> SplitAccount(const LineageSplit& split) {
    std::vector<AccountLine> lines;
    // The comparison defaults to empty, so only the lines that are really compared name a result.
    auto line = [&](std::string kind, std::string unit, std::string year, std::string percent,
                    const QuantityNumbers& quantities, std::string comparison = {}) {
        lines.push_back({std::move(kind), std::move(unit), std::move(year), std::move(percent),
                         quantities, std::move(comparison)});
    };
    for (const ReserveRow& row : split.deletedRows)
        line(kBeforeRow, row.unitId, row.year, "", row.quantities);
    // Without deleted rows the sum is left out as well, so that no line of empty quantities stands
    // for a state before the split.
    if (!split.deletedRows.empty()) line(kBeforeTotals, "", "", "", SumOf(split.deletedRows));
    // The year is that of the deleted row that was apportioned; where no such row is found, the
    // split's own year stands in.
    if (split.sourceTotals)
        line(kApportionedRow, split.apportionedUnitId,
             split.ApportionedRow() ? split.ApportionedRow()->year : split.year, "",
             *split.sourceTotals);
    if (split.baseUsedTotals)
        line(kBaseUsed, "", "", "", *split.baseUsedTotals,
             split.BaseDiffersFromStored() ? "与存储的行不同" : "与存储的行一致");
    // Both optionals are read unchecked, which relies on BaseDiffersFromStored being true only
    // when both have a value. The line is base less stored: a base of 120 against a stored 100
    // shows 20.
    if (split.BaseDiffersFromStored())
        line(kBaseDifference, "", "", "", Difference(*split.baseUsedTotals, *split.sourceTotals),
             "有差异");
    for (const LineageUnit& unit : split.newUnits)
        line(kNewUnit, unit.unitId, split.year, unit.percent ? std::to_string(*unit.percent) : "",
             unit.quantities);
    // The missing base is tested first, so a split whose source values are unknown is reported as
    // such and never as "一致". AccountSentences chooses among the same three cases in the same
    // order.
    line(kNewTotals, "", split.year, "", split.newTotals,
         !split.BaseUsed()      ? "源单元的值无记录"
         : split.TotalsDiffer() ? "有差异"
                                : "一致");
    // These rows are among the rows before the split as well; they are repeated with a sum of
    // their own because no new unit carries their quantities.
    const std::vector<ReserveRow> removed = split.RemovedWithoutSuccessor();
    for (const ReserveRow& row : removed)
        line(kRemovedRow, row.unitId, row.year, "", row.quantities, "无新单元承接");
    if (!removed.empty()) line(kRemovedTotals, "", "", "", SumOf(removed), "无新单元承接");
    return lines;
}

// Exactly one of the three sentences on the totals is written, so the result starts with a
// sentence about them. The sentences on the base, the removed rows and the reasons follow only
// where they apply.
std::vector<std::string> AccountSentences(const LineageSplit& split) {
    std::vector<std::string> sentences;
    if (!split.BaseUsed()) {
        sentences.push_back("合计：源单元的值无记录，无法比较。");
    } else if (split.TotalsDiffer()) {
        sentences.push_back("合计：新单元合计与源单元不一致（有差异，与拆分所用基数比较）：" +
                            DifferingCaptions(*split.BaseUsed(), split.newTotals) + "。");
    } else {
        sentences.push_back("合计：新单元合计与源单元一致（与拆分所用基数比较）。");
    }
    // This is a separate finding from the one above: the new units can agree with the base used
    // while that base differs from the stored row.
    if (split.BaseDiffersFromStored())
        sentences.push_back("拆分所用基数与源单元被拆分的储量记录（存储值）不同：" +
                            DifferingCaptions(*split.baseUsedTotals, *split.sourceTotals) +
                            "（拆分时旧值被改写）。");
    const std::vector<ReserveRow> removed = split.RemovedWithoutSuccessor();
    if (!removed.empty()) {
        std::string years;
        // One year is written per row without merging, so the list matches the count before it:
        // two rows of 2020 and one of 2021 give 3 and "2020、2020、2021".
        for (const ReserveRow& row : removed) years += (years.empty() ? "" : "、") + row.year;
        sentences.push_back("另有 " + std::to_string(removed.size()) +
                            " 条储量记录随拆分删除而没有新单元承接（统计年度 " + years +
                            "），其合计不在新单元中，见“" + std::string(kRemovedTotals) + "”。");
    }
    if (split.proposal)
        for (std::string& sentence : ProposalSentences(*split.proposal))
            sentences.push_back(std::move(sentence));
    else if (!split.reason.empty())
        sentences.push_back("理由：" + split.reason);
    // The condition is the same as in AppendSplit, so the table's sentences and the CSV's lines
    // give the same reasons. Change both together.
    if (!split.undoReason.empty() && !UndoApproved(split))
        sentences.push_back("撤销理由：" + split.undoReason);
    for (const Proposal& proposal : split.undoProposals)
        for (std::string& sentence : ProposalSentences(proposal))
            sentences.push_back(std::move(sentence));
    return sentences;
}

std::string DecisionState(const LineageSplit& split) {
    std::string state;
    // A proposal attached to the split is written as approved without asking its state, since the
    // split exists only because it was applied. With one undo proposal waiting the whole reads
    // "已批准（拆分申请 3），撤销申请 5 待审核".
    if (split.proposal) state = "已批准（" + ProposalName(*split.proposal) + "）";
    for (const Proposal& proposal : split.undoProposals)
        state += (state.empty() ? "" : "，") + ProposalName(proposal) + " " +
                 StateText(proposal.State());
    return state;
}

std::vector<AccountLine> ManualChangeAccount(const ManualChange& change) {
    std::vector<AccountLine> lines;
    for (const ReserveRow& row : change.before)
        lines.push_back({kManualBefore, row.unitId, row.year, "", row.quantities, ""});
    for (const ReserveRow& row : change.after)
        lines.push_back({kManualAfter, row.unitId, row.year, "", row.quantities, ""});
    // Only the sums are compared, not row by row. An inserted row has nothing before it, so its
    // whole quantities appear as the difference; a deleted one appears negative.
    const QuantityNumbers difference = Difference(SumOf(change.after), SumOf(change.before));
    bool changed = false;
    // Any one quantity that SameTotal tells from 0 marks the change. Rows of 30 and 70 changed to
    // 40 and 60 have the same sum of 100, so for that quantity nothing counts as changed.
    for (const std::optional<double>& value : difference) changed = changed || !SameTotal(value, 0.0);
    lines.push_back({kManualDifference, "", "", "", difference, changed ? "有改动" : "储量未变"});
    return lines;
}

// Splits that led to the unit come first, then those made of it, the manual changes and the
// unapplied proposals. A lineage without any of them still gives the header row.
std::vector<std::vector<std::string>> LineageRows(const Lineage& lineage) {
    std::vector<Row> rows = {Header()};
    for (const LineageSplit& split : lineage.cameFrom) AppendSplit(rows, "来源", split);
    for (const LineageSplit& split : lineage.madeOf) AppendSplit(rows, "拆出", split);
    for (const ManualChange& change : lineage.manualChanges) AppendManualChange(rows, change);
    for (const Proposal& proposal : lineage.proposals) AppendProposal(rows, proposal);
    return rows;
}

std::string LineageCsv(const Lineage& lineage) {
    std::string csv = "\xEF\xBB\xBF";
    for (const Row& row : LineageRows(lineage)) {
        // The comma is written before each cell except the first, so empty cells keep their
        // separators and the rows keep the same number of columns.
        for (std::size_t i = 0; i < row.size(); ++i) csv += (i ? "," : "") + platform::CsvCell(row[i]);
        csv += "\r\n";
    }
    return csv;
}

std::string LineageTable(const Lineage& lineage) {
    std::string text = "计算单元 " + lineage.unitId + " 的拆分历史\n";
    if (!lineage.keepsHistory)
        text +=
            "（本数据库不记录拆分，以下拆分均由 BDQ_ID 推得，标为“无记录”；"
            "可用 kelvane-host --db 数据库 --upgrade-db 添加拆分记录表。）\n";
    text += "\n由以下拆分而来（由近及远）：\n";
    if (lineage.cameFrom.empty()) text += "  （无）\n";
    for (const LineageSplit& split : lineage.cameFrom) text += SplitBlock(split) + "\n";
    text += "\n由它拆出：\n";
    if (lineage.madeOf.empty()) text += "  （无）\n";
    for (const LineageSplit& split : lineage.madeOf) text += SplitBlock(split) + "\n";
    text += "\n手工修改（在插件之外对本单元储量记录的修改，由数据库记录）：\n";
    if (lineage.manualChanges.empty()) text += "  （无）\n";
    for (const ManualChange& change : lineage.manualChanges) text += ManualChangeBlock(change) + "\n";
    // Shown only where there are any, so that a lineage without them reads as it always has.
    if (!lineage.proposals.empty()) {
        text += "\n拆分申请（待审核或已驳回，储量数据未因它们改动）：\n";
        for (const Proposal& proposal : lineage.proposals) {
            text += "  " + ProposalLine(proposal) + "\n";
            // Sentence 0 describes the proposal itself, and ProposalLine has already written that;
            // from 1 on comes the decision, which a waiting proposal lacks.
            const std::vector<std::string> sentences = ProposalSentences(proposal);
            for (std::size_t i = 1; i < sentences.size(); ++i) text += "  " + sentences[i] + "\n";
        }
    }
    return text;
}

// Two passes are needed: a column's width is known only after every row has been measured.
std::string AlignedRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<int> widths;
    for (const std::vector<std::string>& row : rows) {
        // The widths only grow, so rows of unequal length are allowed and a short row does not cut
        // off the columns of a longer one.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], platform::TerminalColumns(row[i]));
    }
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        std::string line = "  ";
        // Padding is the column's width less the cell's own width plus two: in a column 8 wide,
        // three Chinese characters take 6 and get 4 blanks. It is never negative, because the
        // width is the largest measured. Blanks left by empty cells at the end are trimmed
        // afterwards.
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line.append(std::size_t(widths[i] - platform::TerminalColumns(row[i]) + 2), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

}  // namespace history
