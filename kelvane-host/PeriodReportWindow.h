#pragma once
// The main window's "拆分汇总": the period's splits and undos per field, for a field and days the
// user gives, shown as the report a reviewer signs and saved as CSV or PDF.
#include <string>

#include <QDialog>

#include "history/PeriodReport.h"

class QLineEdit;
class QPushButton;
class QTextBrowser;
class Tdm_Data;

class PeriodReportWindow : public QDialog {
public:
    // data: the host data module the main window reads through; server: the database as opened,
    // named in the report (never with a password).
    PeriodReportWindow(Tdm_Data& data, std::string server, QWidget* parent);

    // Reads the period the edits name and shows it; a day that is no day is said, nothing read.
    void Reload();

private:
    std::optional<history::Period> PeriodOfEdits();
    void SaveAsCsv();
    void SaveAsPdf();

    Tdm_Data& data_;
    std::string server_;
    history::PeriodReport report_;
    bool read_ = false;
    QLineEdit* field_;
    QLineEdit* from_;
    QLineEdit* to_;
    QTextBrowser* view_;
    QPushButton* saveCsv_;
    QPushButton* savePdf_;
};
