#pragma once
// A period's splits written out: per field its counts and its sums as account lines, and the list
// of its splits and undos; as a table for a terminal and as CSV (UTF-8 with a byte-order mark),
// both made from the same lines, which a printed report shows as well.
#include <string>
#include <vector>

#include "history/LineageText.h"
#include "history/PeriodReport.h"

namespace history {

// The lines of a field's sums that are not a split's own account's.
inline constexpr const char* kApportionedTotals = "源单元被拆分的储量记录合计";
inline constexpr const char* kNewLessBase = "新单元与基数之差";
inline constexpr const char* kUnrecordedNewTotals = "无记录拆分的新单元合计";
inline constexpr const char* kUndoRestoredTotals = "撤销恢复的行合计";
inline constexpr const char* kUndoRemovedTotals = "撤销删除的行合计";

// The period in words: "2026-01-01 至 2026-12-31，油气田 KLM01", "全部时间，全部油气田".
std::string PeriodText(const Period& period);

// A field's counts in a sentence.
std::string FieldCountsText(const FieldSums& sums);

// A field's sums: before, apportioned as stored, base used, new units (compared with the base),
// new less base, base less stored, removed without successor; then, where there are any, the new
// units of splits seen only through BDQ_ID and what undos put back and removed.
std::vector<AccountLine> FieldSumLines(const FieldSums& sums);

// The splits and undos as rows of cells, the header first.
std::vector<std::vector<std::string>> EntryRows(const PeriodReport& report);

// The period's proposals counted by state, in a sentence: "期间内的拆分申请和撤销申请 3 个：
// 待审核 1 个，已批准 1 个，已驳回 1 个".
std::string ProposalCountsText(const PeriodReport& report);
// The proposals as rows of cells, the header first: the proposal (who, when, why) and its decision
// (who, when, why).
std::vector<std::vector<std::string>> ProposalRows(const PeriodReport& report);

// The whole report as CSV: one header; per field a line of its counts, its sum lines, then a
// line per split and undo; where the period has proposals, after an empty line, their rows under
// a header of their own.
std::string PeriodReportCsv(const PeriodReport& report);

// The report for a terminal: the period, a note on the splits without time, per field its counts
// and sums, then the splits and undos, then the proposals where there are any.
std::string PeriodReportTable(const PeriodReport& report);

// The note under every form of the report: splits made before there were records have no time.
inline constexpr const char* kUnrecordedNote =
    "无记录的拆分（由 BDQ_ID 推得，早于拆分记录）没有时间，不论期间都列出；移除的单元不明。";

}  // namespace history
