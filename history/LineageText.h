#pragma once
// A unit's lineage written out: as a table for a terminal, and as CSV for a spreadsheet (UTF-8
// with a byte-order mark, so that spreadsheet programs read the Chinese). Both are made from the
// same rows, so the window and the command line save the same file.
#include <string>
#include <vector>

#include "history/Lineage.h"

namespace history {

// The lines of a split's account, each kind's name as the table, the CSV and the window show it.
inline constexpr const char* kBeforeRow = "拆分前的储量记录";  // a row the split deleted
inline constexpr const char* kBeforeTotals = "拆分前合计";
inline constexpr const char* kApportionedRow = "源单元被拆分的储量记录";  // as stored
inline constexpr const char* kBaseUsed = "拆分所用基数";            // as the dialog held it
inline constexpr const char* kBaseDifference = "基数与存储值之差";
inline constexpr const char* kNewUnit = "新单元";
inline constexpr const char* kNewTotals = "新单元合计";
inline constexpr const char* kRemovedRow = "删除且无新单元承接的储量记录";
inline constexpr const char* kRemovedTotals = "删除且无新单元承接合计";
// A change made outside the plug-in: the relation it is listed under, and its lines.
inline constexpr const char* kManualChange = "手工修改";
inline constexpr const char* kManualBefore = "手工修改前的储量记录";
inline constexpr const char* kManualAfter = "手工修改后的储量记录";
inline constexpr const char* kManualDifference = "手工修改前后之差";  // after less before

// A proposal's lines: the proposal (who, when, why) and its decision (who, when, why).
inline constexpr const char* kSplitProposalLine = "拆分申请";
inline constexpr const char* kUndoProposalLine = "撤销申请";
inline constexpr const char* kApprovalLine = "批准";
inline constexpr const char* kRejectionLine = "驳回";

struct AccountLine {
    std::string kind;  // one of the names above
    std::string unitId;
    std::string year;     // the row's own statistics year
    std::string percent;  // a new unit's percentage
    QuantityNumbers quantities;
    std::string comparison;  // "一致", "有差异", … where the line is compared
};

// A split's whole account: before (every deleted row and their sum), apportioned (the row as
// stored and the base used, with their difference), the new units and their sum compared with the
// base, and the rows removed without successor with their sum.
std::vector<AccountLine> SplitAccount(const LineageSplit& split);
// The comparison in sentences: new units against the base used, the base against the stored
// row, and what was removed without successor.
std::vector<std::string> AccountSentences(const LineageSplit& split);

// What the proposals say of a split's state: "已批准（拆分申请 3）" for a split applied by
// approval, then per proposal to undo it "撤销申请 5 待审核" (已批准, 已驳回); empty where there
// are none.
std::string DecisionState(const LineageSplit& split);

// A manual change's account: the unit's rows before and after it, and per quantity what it
// changed (after less before).
std::vector<AccountLine> ManualChangeAccount(const ManualChange& change);

// The lineage as rows of cells, its header first: per split its account's lines, then per manual
// change its lines, then per split proposal that waits or was rejected its lines.
std::vector<std::vector<std::string>> LineageRows(const Lineage& lineage);

// The rows as CSV: a byte-order mark, each cell written by platform::CsvCell (quoted where it holds
// a comma, a quote or a line break; a text a spreadsheet would run shown as text), lines ended by
// CR LF.
std::string LineageCsv(const Lineage& lineage);

// The lineage as text for a terminal: a heading, a note when the database keeps no records, and
// for the splits it came from, those made of it and the manual changes a table each; then, where
// there are any, the split proposals that wait or were rejected.
std::string LineageTable(const Lineage& lineage);

// Rows as a terminal table: columns two blanks apart, as wide as their widest cell on a terminal
// (a Chinese character two columns), each line indented by two.
std::string AlignedRows(const std::vector<std::vector<std::string>>& rows);

}  // namespace history
