#pragma once
// One split of a unit's lineage in words, as the history window shows it and as its record is
// printed: its state, who made it, its new units with their percentages, and the nine totals of
// the source against the new units, each difference said in words.
#include <cstddef>
#include <optional>

#include <QString>
#include <QStringList>

#include "history/Lineage.h"

namespace split_text {

// "有记录", "无记录（由 BDQ_ID 推得）" or "已撤销（撤销记录 2，时间）", followed where the database
// takes proposals by what they say (history::DecisionState): "有记录，已批准（拆分申请 1）".
QString State(const history::LineageSplit& split);
// "user@host", with the database roles where the server gave them; empty for an unrecorded split.
QString Operator(const history::LineageSplit& split);
// "ABCDE_2007_008（60%）、ABCDE_2007_009（30%）", at most `most` units named.
QString NewUnits(const history::LineageSplit& split, std::size_t most = 10);
// A reserve quantity as the main window's reserve table shows it; empty for none.
QString Quantity(const std::optional<double>& value);

// Whether quantity i of the new units' totals differs from the source's; false when the source's
// are not known.
bool QuantityDiffers(const history::LineageSplit& split, std::size_t i);
// "一致", "有差异" or "源单元的值无记录".
QString Comparison(const history::LineageSplit& split);
// The comparison as a sentence, naming the quantities that differ.
QString Verdict(const history::LineageSplit& split);

// The whole record as an HTML document for the screen, the printer and PDF; every text from the
// database is escaped.
QString RecordHtml(const history::LineageSplit& split);

}  // namespace split_text
