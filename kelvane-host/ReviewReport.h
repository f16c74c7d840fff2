#pragma once
// The report a reviewer signs, in the form of a Chinese reserves document: which database it comes
// from, when and by whom it was printed, the whole account of each split (or manual change), and
// a sign-off block per record; every page numbered "第 x 页 共 y 页" and a long table's header
// repeated on each page. The same pages go to a printer and, whole or not at all, to a PDF file.
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "history/Lineage.h"
#include "history/Proposals.h"

class QPagedPaintDevice;
class QPrinter;
class Tdm_Data;

namespace review_report {

// What the report says of where and when it was made.
struct ReportHead {
    QString title;      // "拆分审核报告 — 计算单元 …"
    QString database;   // a file's path, or the server and database name; never a password
    QString printedAt;  // with its zone offset
    QString printedBy;  // user@host
    // Printed where the database keeps them (the reason of a record and the head of the
    // history's hash chain); empty until it does.
    QString reason;
    QString chainHead;
};

// The head for a report printed now, by this process's user (and the session's role), from the
// database named server (AppServer, --db).
ReportHead HeadFor(Tdm_Data& data, const std::string& server, const QString& title);

// A time as the database recorded it ("2026-03-01 10:00:00", local time) with the zone offset the
// local time had then ("2026-03-01 10:00:00 +08:00"); a text that is no such time as it is.
QString WithZoneOffset(const std::string& when);

// One record of the report: a split (the whole account) or a change made outside the plug-in.
struct ReportRecord {
    const history::LineageSplit* split = nullptr;
    const history::ManualChange* change = nullptr;
    QString relation;  // "来源", "拆出", "手工修改"; empty for none
};

// The report as an HTML document. Every text from the database is escaped and isolated, so that
// markup and right-to-left text print as the plain text they are.
// proposals: the split proposals of the lineage that wait or were rejected, which changed no
// reserves row, listed after the records where there are any.
QString ReportHtml(const ReportHead& head, const std::vector<ReportRecord>& records,
                   const std::vector<history::Proposal>& proposals = {});
// A period's report in the same form: the head, then a body of the caller's (already escaped).
QString ReportHtml(const ReportHead& head, const QString& body);

// The report's pages painted on device (a printer or a PDF writer), each with its page line.
// Raises when the device cannot be painted on.
void PaintReport(QPagedPaintDevice& device, const QString& html);

// The report printed on printer, as set up by the user.
void PrintReport(QPrinter& printer, const QString& html);

// The report as a PDF file at path, written whole or not at all: a failure leaves what was there.
void SaveReportAsPdf(const QString& html, const QString& title, const QString& path);

// Database texts in a cell: escaped, each isolated from its neighbours' direction.
QString Plain(const std::string& text);
QString Plain(const QString& text);

}  // namespace review_report
