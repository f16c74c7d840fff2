// The report a reviewer signs: its HTML, its numbered pages, on paper and as PDF.
#include "kelvane-host/ReviewReport.h"

#include <stdexcept>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextOption>

#include "database/ReservesCatalogue.h"
#include "database/ServerText.h"
#include "history/LineageText.h"
#include "history/Operator.h"
#include "history/ProposalsWithDecisions.h"
#include "history/VerifyHistory.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/SplitRecordText.h"

namespace review_report {
namespace {

// Builds the review report as HTML and puts it on paper or into a PDF. HeadFor gathers the head,
// ReportHtml joins it with a section per record, and PaintReport lays the HTML out for a device
// and draws it page by page, for the printer and the PDF alike. Database text is escaped once, by
// Plain; the helpers that assemble tables insert cells and values as finished HTML. An empty
// string stands for a missing value: Plain keeps it empty, Items drops its row and SignOff draws a
// blank line.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The CJK font the report is printed in, whichever of them is installed.
QFont ReportFont() {
    QFont font;
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans CJK", "SimSun"});
    font.setPointSize(9);
    return font;
}

// The sign is split off first so that the division and remainder work on a positive number: 28800
// seconds give 480 minutes and "+08:00", -12600 give 210 and "-03:30".
QString Offset(const QDateTime& time) {
    const int seconds = time.offsetFromUtc();
    const int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? '-' : '+')
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TimeWithOffset(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + Offset(time);
}

// A row of cells; marked cells are shaded and bold.
QString Row(const QStringList& cells, const std::vector<bool>& marked = {},
            const QString& tag = QStringLiteral("td")) {
    // Cells are inserted as they stand, so they must already be escaped. marked may be shorter
    // than cells, even empty; cells past its end are plain.
    QString row = "<tr>";
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const bool mark = static_cast<std::size_t>(i) < marked.size() && marked[i];
        row += mark ? "<" + tag + " bgcolor=\"#ffc8c8\"><b>" + cells[i] + "</b></" + tag + ">"
                    : "<" + tag + ">" + cells[i] + "</" + tag + ">";
    }
    return row + "</tr>";
}

// An account in a table whose header row repeats on every page it runs over.
QString AccountTable(const std::vector<history::AccountLine>& lines) {
    QStringList header = {QStringLiteral("行"), QStringLiteral("计算单元"),
                          QStringLiteral("统计年度"), QStringLiteral("占百分量%")};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header << QString::fromUtf8(quantity.caption);
    header << QStringLiteral("合计比较");
    QString html = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">";
    // Widths fixed in per cent, so that a usual unit ID and the line's name fit their cells
    // whatever the numbers are.
    html += "<thead><tr>";
    // The leading columns are told by position and the last one by its index. A new leading column
    // has to be added here, in header and in the cells below alike, or widths and captions shift.
    for (qsizetype i = 0; i < header.size(); ++i) {
        const char* width = i == 0                   ? "19%"
                            : i == 1                 ? "11%"
                            : i == 2                 ? "5%"
                            : i == 3                 ? "4%"
                            : i + 1 == header.size() ? "8%"
                                                     : "5.5%";
        html += QStringLiteral("<th width=\"%1\">").arg(QLatin1String(width)) +
                header[i].toHtmlEscaped() + "</th>";
    }
    html += "</tr></thead>";
    for (const history::AccountLine& line : lines) {
        QStringList cells = {Plain(line.kind), Plain(line.unitId), Plain(line.year),
                             Plain(line.percent)};
        // A quantity without a value gives an empty string, which Plain leaves empty, so the cell
        // is blank rather than 0.
        for (const std::optional<double>& value : line.quantities)
            cells << Plain(split_text::Quantity(value));
        cells << Plain(line.comparison);
        // A line that differs, or that no new unit carries on, is shaded whole.
        const bool marked = line.comparison == "有差异" || line.comparison == "无新单元承接" ||
                            line.comparison == "与存储的行不同" || line.comparison == "有改动";
        html += Row(cells, std::vector<bool>(static_cast<std::size_t>(cells.size()), marked));
    }
    return html + "</table>";
}

// Names are escaped here but values are not: a caller passes each value as finished HTML. A pair
// with an empty value gets no row, which lets callers list optional items without testing them.
QString Items(const std::vector<std::pair<QString, QString>>& items) {
    QString html = "<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">";
    for (const auto& [name, value] : items)
        if (!value.isEmpty())
            html += "<tr><td><b>" + name.toHtmlEscaped() + "</b></td><td>" + value + "</td></tr>";
    return html + "</table>";
}

// Serves splits and manual changes alike, since it needs just the four operator fields. The result
// is already escaped; a second Plain would show its entities as text.
template <class Record>
QString OperatorOf(const Record& record) {
    // A file's triggers cannot know who ran the tool that changed it.
    if (record.osUser.empty() && record.hostName.empty() && record.sessionRole.empty())
        return QStringLiteral("（记录中没有）");
    QString text = Plain(record.osUser + "@" + record.hostName);
    if (!record.sessionRole.empty() || !record.currentRole.empty()) {
        const std::string roles = record.sessionRole == record.currentRole
                                      ? record.sessionRole
                                      : record.sessionRole + "/" + record.currentRole;
        text += QStringLiteral("（数据库角色 %1）").arg(Plain(roles));
    }
    return text;
}

// 编制 / 审核 / 批准 with the names and times the record holds, blank lines where it holds none.
QString SignOff(const QString& preparedBy, const QString& preparedAt,
                const QString& approvedBy = {}, const QString& approvedAt = {}) {
    const QString blank = QStringLiteral("______________________");
    // name and time come in as HTML. The signature is blank in each row, and the 审核 row below gets
    // no name or time, so these are filled in by hand.
    const auto line = [&](const QString& role, const QString& name, const QString& time) {
        return "<tr><td><b>" + role + "：</b></td><td>" + (name.isEmpty() ? blank : name) +
               "</td><td><b>时间：</b></td><td>" + (time.isEmpty() ? blank : time) +
               "</td><td><b>签名：</b></td><td>" + blank + "</td></tr>";
    };
    return "<p><b>签署</b></p><table border=\"0\" cellspacing=\"0\" cellpadding=\"4\">" +
           line(QStringLiteral("编制"), preparedBy, preparedAt) +
           line(QStringLiteral("审核"), {}, {}) +
           line(QStringLiteral("批准"), approvedBy, approvedAt) + "</table>";
}

// An unrecorded split has no operator to name, so that item is passed empty and Items leaves it
// out; without a proposal its sign-off block has blanks for the preparer too. relation, when
// given, goes before the title, as in "来源：拆分记录 7".
QString SplitSection(const history::LineageSplit& split, const QString& relation) {
    QString title = split.recorded ? QStringLiteral("拆分记录 %1").arg(Plain(split.recordId))
                                   : QStringLiteral("无记录的拆分（由 BDQ_ID 推得）");
    if (!relation.isEmpty()) title = relation.toHtmlEscaped() + "：" + title;
    QString html = "<h3>" + title + "</h3>";
    html += Items({{QStringLiteral("状态："), Plain(split_text::State(split))},
                   {QStringLiteral("时间："), Plain(WithZoneOffset(split.when))},
                   {QStringLiteral("操作人："), split.recorded ? OperatorOf(split) : QString()},
                   {QStringLiteral("源单元："), Plain(split.sourceUnitId)},
                   {QStringLiteral("统计年度："), Plain(split.year)},
                   {QStringLiteral("被拆分储量记录的单元："), Plain(split.apportionedUnitId)},
                   {QStringLiteral("新单元："), QString::number(split.newUnits.size())}});
    html += AccountTable(history::SplitAccount(split));
    for (const std::string& sentence : history::AccountSentences(split))
        html += "<p><b>" + Plain(sentence) + "</b></p>";
    // A split applied by approval was prepared by its proposer and approved by its record's maker.
    if (const std::optional<history::Proposal>& proposal = split.proposal)
        html +=
            SignOff(Plain(history::ProposerText(*proposal)), Plain(WithZoneOffset(proposal->when)),
                    OperatorOf(split), Plain(WithZoneOffset(split.when)));
    else
        html += SignOff(split.recorded ? OperatorOf(split) : QString(),
                        split.recorded ? Plain(WithZoneOffset(split.when)) : QString());
    return html;
}

QString ChangeSection(const history::ManualChange& change) {
    QString html = "<h3>" + QStringLiteral("手工修改记录 %1").arg(Plain(change.recordId)) + "</h3>";
    html += Items({{QStringLiteral("时间："), Plain(WithZoneOffset(change.when))},
                   {QStringLiteral("操作人："), OperatorOf(change)}});
    html += AccountTable(history::ManualChangeAccount(change));
    html += "<p>" + QStringLiteral("这次修改是在插件之外做的，数据库记下了修改前后的行。") + "</p>";
    html += SignOff(OperatorOf(change), Plain(WithZoneOffset(change.when)));
    return html;
}

QString Head(const ReportHead& head) {
    QString html = "<h2>" + Plain(head.title) + "</h2>";
    html += Items({{QStringLiteral("数据库："), Plain(head.database)},
                   {QStringLiteral("打印时间："), Plain(head.printedAt)},
                   {QStringLiteral("打印人："), Plain(head.printedBy)},
                   {QStringLiteral("理由："), Plain(head.reason)},
                   {QStringLiteral("记录链头："), Plain(head.chainHead)}});
    return html;
}

// Setting the paint device makes the layout measure fonts at the device's resolution, so the page
// size can be given in the device's own units. The footer's height is taken off each page, leaving
// a strip below the text for the page line.
void Paginate(QTextDocument& document, QPagedPaintDevice& device, qreal footer) {
    document.documentLayout()->setPaintDevice(&device);
    document.setPageSize(QSizeF(device.width(), device.height() - footer));
}

}  // namespace

// Empty input has to return empty before the isolating characters are added: with them the result
// would never be empty, and Items and SignOff could no longer tell a missing value.
QString Plain(const QString& text) {
    if (text.isEmpty()) return {};
    // A text longer than a cell may break after every few characters rather than run off the
    // page; the usual unit IDs stay whole.
    constexpr qsizetype kLongest = 24, kPiece = 16;
    QString broken;
    // A text of 24 characters gets no break; one of 40 is cut into 16, 16 and 8 with a zero-width
    // space before the second and third piece. Escaping comes after the cutting, so a break cannot
    // land inside an HTML entity.
    for (qsizetype i = 0; i < text.size(); i += kPiece) {
        if (i > 0 && text.size() > kLongest) broken += QChar(0x200B);
        broken += text.mid(i, kPiece);
    }
    // FSI … PDI: the text keeps its own direction without turning its neighbours'.
    return QChar(0x2068) + broken.toHtmlEscaped() + QChar(0x2069);
}

QString Plain(const std::string& text) {
    return Plain(Text(text));
}

// Parsing without a zone yields local time, so the offset is the one in force on that date, not
// today's. Text that does not parse, the empty string included, comes back unchanged and
// unescaped.
QString WithZoneOffset(const std::string& when) {
    QDateTime time = QDateTime::fromString(Text(when), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid()) return Text(when);
    return TimeWithOffset(time);
}

ReportHead HeadFor(Tdm_Data& data, const std::string& server, const QString& title) {
    ReportHead head;
    head.title = title;
    head.database = database::NamesPostgresServer(server)
                        ? Text(database::ServerForDisplay(server))
                        : QFileInfo(Text(server)).absoluteFilePath();
    head.printedAt = TimeWithOffset(QDateTime::currentDateTime());
    const history::Operator who = history::CurrentOperator(data);
    head.printedBy = Text(who.osUser + "@" + who.hostName);
    if (!who.sessionRole.empty())
        head.printedBy += QStringLiteral("（数据库角色 %1）").arg(Text(who.sessionRole));
    // The history's chain as it stood when printed: a rewrite after it is found against it
    // (kelvane-host --verify-history --head).
    head.chainHead = Text(history::ChainHead(data, data.ContextRec()->QueryContextNo));
    return head;
}

QString ReportHtml(const ReportHead& head, const QString& body) {
    return "<html><body>" + Head(head) + body + "</body></html>";
}

// Records print in the order given. A record without a split must have change set, since that is
// what gets printed then; with both set the split wins.
QString ReportHtml(const ReportHead& head, const std::vector<ReportRecord>& records,
                   const std::vector<history::Proposal>& proposals) {
    QString body;
    if (records.empty()) body = "<p>" + QStringLiteral("（没有拆分或修改记录）") + "</p>";
    for (const ReportRecord& record : records)
        body += record.split ? SplitSection(*record.split, record.relation)
                             : ChangeSection(*record.change);
    if (!proposals.empty()) {
        body += "<h3>" + QStringLiteral("拆分申请（待审核或已驳回，储量数据未因它们改动）") + "</h3>";
        for (const history::Proposal& proposal : proposals) {
            body += "<p>" + Plain(history::ProposalLine(proposal));
            const std::vector<std::string> sentences = history::ProposalSentences(proposal);
            // Starts at 1 because the ProposalLine above takes the place of the first sentence; a
            // proposal with one sentence or none adds nothing more.
            for (std::size_t i = 1; i < sentences.size(); ++i) body += "<br>" + Plain(sentences[i]);
            body += "</p>";
        }
    }
    return ReportHtml(head, body);
}

// The whole document is laid out first, since the page line needs the total before page one is
// drawn. Layout, footer metrics and painter share the device's units and the same font.
void PaintReport(QPagedPaintDevice& device, const QString& html) {
    QTextDocument document;
    document.setDefaultFont(ReportFont());
    const QFontMetricsF metrics(ReportFont(), &device);
    const qreal footer = metrics.height() * 2;
    Paginate(document, device, footer);
    document.setHtml(html);
    const QSizeF body = document.pageSize();
    const int pages = document.pageCount();

    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error("无法在打印设备上绘制报告。");
    for (int page = 0; page < pages; ++page) {
        // The device starts on its first page, so a new one is asked for just from the second on;
        // asking before page one would put out a blank sheet.
        if (page > 0 && !device.newPage()) throw std::runtime_error("打印设备无法开始新的一页。");
        // The document is one tall column and view is the slice for this page. With a body 1000
        // units high, page index 2 shows 2000 to 3000, moved up by 2000. The clip is set after the
        // translation, so it too is in document coordinates.
        const QRectF view(0, page * body.height(), body.width(), body.height());
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        document.documentLayout()->draw(&painter, context);
        // Drops the shift and the clip; otherwise the page line, which lies below the body, would
        // be cut away.
        painter.restore();
        painter.setFont(ReportFont());
        painter.drawText(QRectF(0, body.height(), body.width(), footer), Qt::AlignCenter,
                         QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(pages));
    }
    if (!painter.end()) throw std::runtime_error("报告未能写完。");
}

void PrintReport(QPrinter& printer, const QString& html) {
    PaintReport(printer, html);
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("打印报告失败：打印机报告了错误。");
}

namespace {

// A PDF that was written to its end: the writer puts the end-of-file marker last.
bool EndsAsPdf(const QByteArray& bytes) {
    // The marker is looked for in the last 32 bytes rather than at the very end, which allows for
    // a line end after it.
    return bytes.startsWith("%PDF") && bytes.right(32).contains("%%EOF");
}

}  // namespace

// The PDF is made in memory and checked before path is touched, so a failure in painting leaves an
// existing file as it is. The inner block ends the writer's life before the buffer is read.
void SaveReportAsPdf(const QString& html, const QString& title, const QString& path) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("KelvaneA kelvane-host"));
        PaintReport(writer, html);
    }
    const QByteArray bytes = buffer.data();
    if (!EndsAsPdf(bytes))
        throw std::runtime_error(
            QStringLiteral("生成 PDF 失败，文件“%1”未写入。").arg(path).toStdString());
    // QSaveFile writes to a temporary file and commit puts it in place of path, so a failed open,
    // a short write or a failed commit leaves the old file. The tests run in this order and stop
    // at the first failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("无法保存文件“%1”：%2").arg(path, file.errorString()).toStdString());
}

}  // namespace review_report
