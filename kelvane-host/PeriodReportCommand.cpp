// --report through the host data module, as the plug-in reads the database.
#include "kelvane-host/PeriodReportCommand.h"

#include <ostream>

#include "history/PeriodReportText.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/HostOptions.h"
#include "kelvane-host/PeriodReportHtml.h"
#include "kelvane-host/ReviewReport.h"

// Answers the report command without a window. Each function opens a data module of its own on the
// database, has the period read through that module's query context, and hands the result on as
// text or as a PDF. A failure to connect, read or save raises past both of them, so the exit code
// speaks only for the output stream.
int PrintPeriodReport(const std::string& databasePath, const history::Period& period, bool csv,
                      std::ostream& out) {
    Tdm_Data data;
    data.Connect(databasePath);
    const history::PeriodReport report =
        history::ReadPeriodReport(data, data.ContextRec()->QueryContextNo, period);
    out << (csv ? history::PeriodReportCsv(report) : history::PeriodReportTable(report));
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int SavePeriodReport(const std::string& databasePath, const history::Period& period,
                     const std::string& pdfPath, std::ostream& out) {
    Tdm_Data data;
    data.Connect(databasePath);
    const history::PeriodReport report =
        history::ReadPeriodReport(data, data.ContextRec()->QueryContextNo, period);
    review_report::SaveReportAsPdf(period_report::ReportHtml(data, databasePath, report),
                                   period_report::Title(period), QString::fromStdString(pdfPath));
    // Reached only when SaveReportAsPdf has returned, so a save that raises never leaves a message
    // naming a saved file.
    out << "已把拆分汇总（" << history::PeriodText(period) << "）保存为 " << pdfPath << "。\n";
    out.flush();
    return out ? kExitOk : kExitFailure;
}
