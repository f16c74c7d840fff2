// The period's report in a window of the demo host, read through the host data module.
#include "kelvane-host/PeriodReportWindow.h"

#include <stdexcept>

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "history/PeriodReportText.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/FileAndPrintDialogs.h"
#include "kelvane-host/PeriodReportHtml.h"
#include "kelvane-host/ReviewReport.h"
#include "platform/BusyCursor.h"
#include "platform/EventDispatch.h"
#include "platform/MessageBoxes.h"

namespace {

// Lets a user choose a field and a span of days, see the period's report and save it. Reload turns
// the edits into a period, reads the report into report_ and shows it as HTML; the two save
// methods then work from report_ and not from the edits. Until a first read succeeds, read_ is
// false and the save buttons are disabled. The data module is borrowed by reference and must
// outlive the window.
QLineEdit* DayEdit(const QString& name, const QString& day, QWidget* parent) {
    auto* edit = new QLineEdit(day, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD，空为不限"));
    return edit;
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

PeriodReportWindow::PeriodReportWindow(Tdm_Data& data, std::string server, QWidget* parent)
    : QDialog(parent), data_(data), server_(std::move(server)) {
    setObjectName("period_report_window");
    setWindowTitle(QStringLiteral("拆分汇总"));
    // The year so far, as a reviewer signs it.
    const int year = QDate::currentDate().year();
    field_ = new QLineEdit(this);
    field_->setObjectName("period_field");
    field_->setPlaceholderText(QStringLiteral("油气田ID，空为全部"));
    // The span covers the whole calendar year, not just the days up to today: opened in 2026, the
    // edits hold 2026-01-01 and 2026-12-31.
    from_ = DayEdit("period_from", QStringLiteral("%1-01-01").arg(year), this);
    to_ = DayEdit("period_to", QStringLiteral("%1-12-31").arg(year), this);
    auto* form = new QFormLayout;
    const auto labelled = [&](const QString& caption, QLineEdit* edit) {
        auto* label = new QLabel(caption, this);
        // The buddy makes the letter after the ampersand in the caption a shortcut into this edit,
        // so Alt+F goes to the field.
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    labelled(QStringLiteral("油气田(&F)："), field_);
    labelled(QStringLiteral("起始日期(&B)："), from_);
    labelled(QStringLiteral("截止日期(&E)："), to_);

    view_ = new QTextBrowser(this);
    view_->setObjectName("period_report_view");
    // A click on a link must not make the browser load another page in place of the report.
    view_->setOpenLinks(false);
    auto* show = Button("period_show", QStringLiteral("汇总(&G)"), this);
    saveCsv_ = Button("period_save_csv", QStringLiteral("保存为 CSV(&C)…"), this);
    savePdf_ = Button("period_save_pdf", QStringLiteral("保存为 PDF(&P)…"), this);
    auto* close = Button("period_close", QStringLiteral("关闭(&X)"), this);
    // Pressing Enter in one of the edits then reads the report.
    show->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {show, saveCsv_, savePdf_}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    resize(1000, 640);

    // The handlers can raise, as SaveAsCsv does when a file cannot be written, and Qt does not
    // support exceptions leaving a slot; hence they run through platform::Dispatch and are not
    // connected directly.
    connect(show, &QPushButton::clicked, this,
            [this] { platform::Dispatch([this] { Reload(); }); });
    connect(saveCsv_, &QPushButton::clicked, this,
            [this] { platform::Dispatch([this] { SaveAsCsv(); }); });
    connect(savePdf_, &QPushButton::clicked, this,
            [this] { platform::Dispatch([this] { SaveAsPdf(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    saveCsv_->setEnabled(false);
    savePdf_->setEnabled(false);
}

// Blanks around the texts are dropped, and an empty day passes unchecked because it means no limit
// on that side. The first wrong day is reported and ends the check, so two wrong days give one
// message at a time. The field's text is not checked here.
std::optional<history::Period> PeriodReportWindow::PeriodOfEdits() {
    history::Period period{field_->text().trimmed().toStdString(),
                           from_->text().trimmed().toStdString(),
                           to_->text().trimmed().toStdString()};
    for (const std::string* day : {&period.from, &period.to})
        if (!day->empty() && !history::IsDay(*day)) {
            platform::ShowErrorBox(QStringLiteral("日期“%1”不对：应为 YYYY-MM-DD，如 2026-01-31。")
                                       .arg(QString::fromStdString(*day)));
            return std::nullopt;
        }
    return period;
}

void PeriodReportWindow::Reload() {
    const std::optional<history::Period> period = PeriodOfEdits();
    if (!period) return;
    // Set only after the edits are checked, so that the message about a wrong day does not appear
    // under a busy cursor. It lasts until the method ends, by a raise too.
    const platform::BusyCursor busy;
    // If the read raises, the assignment does not happen: the report read before stays in report_
    // and in the view, and can still be saved.
    report_ = history::ReadPeriodReport(data_, data_.ContextRec()->QueryContextNo, *period);
    read_ = true;
    view_->setHtml(period_report::ReportHtml(data_, server_, report_));
    saveCsv_->setEnabled(true);
    savePdf_->setEnabled(true);
}

// Writes the report last read, so edits changed since then have no effect on the file until Reload
// has run again.
void PeriodReportWindow::SaveAsCsv() {
    if (!read_) return;
    const QString path = host_dialogs::AskSaveFileName(
        this, QStringLiteral("保存拆分汇总为 CSV"), QStringLiteral("拆分汇总.csv"),
        QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    const platform::BusyCursor busy;
    const QByteArray bytes = QByteArray::fromStdString(history::PeriodReportCsv(report_));
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit. When
    // opening, writing or committing fails, the steps after it are skipped and a file already at
    // path keeps its contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("无法保存文件“%1”：%2").arg(path, file.errorString()).toStdString());
}

void PeriodReportWindow::SaveAsPdf() {
    if (!read_) return;
    const QString path = host_dialogs::AskSaveFileName(
        this, QStringLiteral("保存拆分汇总为 PDF"), QStringLiteral("拆分汇总.pdf"),
        QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return;
    const platform::BusyCursor busy;
    // The HTML is built anew, so the head is read again at the time of saving, while the rows are
    // those of report_. The title takes the period from report_ as well, to agree with them
    // whatever the edits now say.
    review_report::SaveReportAsPdf(period_report::ReportHtml(data_, server_, report_),
                                   period_report::Title(report_.period), path);
}
