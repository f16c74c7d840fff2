#pragma once
// A period's splits as the report a reviewer signs: the report's head (database, printed when and
// by whom, the chain's head), per field its counts and sums, the list of splits and undos, and
// one sign-off block for the period; the pages as review_report paints them.
#include <string>

#include <QString>

#include "history/PeriodReport.h"

class Tdm_Data;

namespace period_report {

// The report's title: "拆分汇总 — …" with the period in words.
QString Title(const history::Period& period);

// The report as HTML, its head made for database server (never with a password), the chain's
// head read through data as it stands.
QString ReportHtml(Tdm_Data& data, const std::string& server, const history::PeriodReport& report);

}  // namespace period_report
