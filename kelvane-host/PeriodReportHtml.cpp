// A period's report in the reviewer's form, its texts printed as the plain text they are.
#include "kelvane-host/PeriodReportHtml.h"

#include "history/PeriodReportText.h"
#include "history/VerifyHistory.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/ReviewReport.h"
#include "platform/Conversions.h"

namespace period_report {
namespace {

using review_report::Plain;

// Builds the signed report's HTML as one string. ReportHtml fills the head, then appends the
// notes, a section for each field, the lists of entries and proposals, and the sign-off block. The
// tables arrive as rows of plain text with the header in row 0, and Table and Cell turn them into
// markup, passing each text through Plain so that characters special to HTML show as written.
QString Cell(const std::string& text, bool marked, const char* tag = "td") {
    const QString open = QStringLiteral("<%1%2>").arg(
        QLatin1String(tag), marked ? QStringLiteral(" bgcolor=\"#ffc8c8\"") : QString());
    return open + (marked ? "<b>" + Plain(text) + "</b>" : Plain(text)) +
           QStringLiteral("</%1>").arg(QLatin1String(tag));
}

// A table whose header row repeats on every page it runs over.
QString Table(const std::vector<std::vector<std::string>>& rows,
              const std::vector<bool>& markedRows = {}) {
    QString html = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // markedRows may be shorter than rows or left out altogether; a row past its end is
        // unmarked.
        const bool marked = r < markedRows.size() && markedRows[r];
        html += r == 0 ? "<thead><tr>" : "<tr>";
        for (const std::string& cell : rows[r]) html += Cell(cell, marked, r == 0 ? "th" : "td");
        html += r == 0 ? "</tr></thead>" : "</tr>";
    }
    return html + "</table>";
}

QString FieldSection(const history::FieldSums& sums) {
    std::vector<std::vector<std::string>> rows;
    // Runs parallel to rows, so it starts with an entry for the header: the flag of row r stands
    // at marked[r]. A row pushed without its flag would shift the colour onto its neighbour.
    std::vector<bool> marked = {false};
    std::vector<std::string> header = {"行"};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header.push_back(quantity.caption);
    header.push_back("合计比较");
    rows.push_back(std::move(header));
    for (const history::AccountLine& line : history::FieldSumLines(sums)) {
        std::vector<std::string> row = {line.kind};
        // A quantity without a value gives an empty cell, which keeps it apart from a sum of 0 and
        // keeps the later columns in place under their captions.
        for (const auto& value : line.quantities)
            row.push_back(value ? platform::FloatToStr(*value) : std::string());
        row.push_back(line.comparison);
        rows.push_back(std::move(row));
        // The choice rests on the exact wording that FieldSumLines gives. If one of these three
        // texts is changed there and not here, its lines still print but lose their marking, with
        // no error.
        marked.push_back(line.comparison == "有差异" || line.comparison == "与存储的行不同" ||
                         line.comparison == "无新单元承接");
    }
    return "<h3>" + Plain(history::FieldCountsText(sums)) + "</h3>" + Table(rows, marked);
}

// The splits and undos, each time with the zone offset the local time had then.
std::vector<std::vector<std::string>> EntriesWithZoneOffset(const history::PeriodReport& report) {
    std::vector<std::vector<std::string>> rows = history::EntryRows(report);
    // Counted from 0, so this is the fourth cell of a row from EntryRows. A column inserted before
    // it there must move this number too.
    constexpr std::size_t kTime = 3;
    // Starts at 1 because row 0 holds the captions, which are no times.
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (!rows[r][kTime].empty())
            rows[r][kTime] = review_report::WithZoneOffset(rows[r][kTime]).toStdString();
    return rows;
}

// The proposals, their times and their decisions' with the zone offset.
std::vector<std::vector<std::string>> ProposalsWithZoneOffset(const history::PeriodReport& report) {
    std::vector<std::vector<std::string>> rows = history::ProposalRows(report);
    // Places counted from 0 in the rows of ProposalRows: the fourth and the thirteenth cell. Each
    // row must have at least 13 cells, as the index is not checked; an empty time stays empty.
    constexpr std::size_t kTimes[] = {3, 12};
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (const std::size_t column : kTimes)
            if (!rows[r][column].empty())
                rows[r][column] = review_report::WithZoneOffset(rows[r][column]).toStdString();
    return rows;
}

QString SignOff() {
    const QString blank = QStringLiteral("______________________");
    QString html = "<p><b>签署</b></p><table border=\"0\" cellspacing=\"0\" cellpadding=\"4\">";
    // The roles are fixed texts of this function, so they go into the markup without Plain; a text
    // from outside would need it.
    for (const QString& role :
         {QStringLiteral("编制"), QStringLiteral("审核"), QStringLiteral("批准")})
        html += "<tr><td><b>" + role + "：</b></td><td>" + blank +
                "</td><td><b>时间：</b></td><td>" + blank + "</td><td><b>签名：</b></td><td>" +
                blank + "</td></tr>";
    return html + "</table>";
}

}  // namespace

QString Title(const history::Period& period) {
    return QStringLiteral("储量计算单元拆分汇总 — %1")
        .arg(QString::fromStdString(history::PeriodText(period)));
}

QString ReportHtml(Tdm_Data& data, const std::string& server, const history::PeriodReport& report) {
    review_report::ReportHead head = review_report::HeadFor(data, server, Title(report.period));
    // Read from the database at each call, not taken from report. The same report rendered twice
    // can therefore carry two different chain heads if the history grew in between.
    head.chainHead =
        QString::fromStdString(history::ChainHead(data, data.ContextRec()->QueryContextNo));
    QString body;
    if (!report.keepsHistory)
        body += "<p>" +
                Plain(std::string(
                    "这个数据库早于拆分记录，没有拆分记录表：只有由 BDQ_ID 推得的拆分。")) +
                "</p>";
    body += "<p>" + Plain(std::string(history::kUnrecordedNote)) + "</p>";
    // Without entries this sentence takes the place of the list further down; field sections and
    // proposals do not depend on it and are still printed when there are any.
    if (report.entries.empty()) body += "<p>" + QStringLiteral("（期间内没有拆分或撤销）") + "</p>";
    for (const history::FieldSums& sums : report.fields) body += FieldSection(sums);
    if (!report.entries.empty())
        body +=
            "<h3>" + QStringLiteral("拆分和撤销") + "</h3>" + Table(EntriesWithZoneOffset(report));
    if (!report.proposals.empty())
        body += "<h3>" + Plain(history::ProposalCountsText(report)) + "</h3>" +
                Table(ProposalsWithZoneOffset(report));
    // The sign-off goes in after all the tables, so it is printed once for the whole period and
    // not per field.
    return review_report::ReportHtml(head, body + SignOff());
}

}  // namespace period_report
