#pragma once
// The demo host's history window for one calculation unit: the splits it came from and the splits
// made of it, each split's new units and totals, the undo of a source's newest recorded split,
// its record printed or saved as PDF, and the lineage saved as CSV.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "history/Lineage.h"
#include "host/zelDataMod70.h"

class QLabel;
class QPushButton;
class QTableWidget;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // data: the host's data module, through which the lineage is read and the undo runs.
    // databaseChanged: told, after an undo, what it did, so that the owner shows the database anew.
    HistoryWindow(Tdm_Data& data, std::string unitId,
                  std::function<void(const QString& change)> databaseChanged,
                  QWidget* parent = nullptr);

    // The database's name as its reports print it (AppServer, --db); without it, the
    // application server's.
    void SetServer(std::string server) { server_ = std::move(server); }

    // Reads the lineage again and shows it, keeping the selected split when it is still there.
    // Raises with the database's failure.
    void Reload();

private:
    // A line of the splits table: a split, or a change made outside the plug-in.
    struct ShownSplit {
        QString relation;  // "来源", "拆出" or "手工修改"
        const history::LineageSplit* split = nullptr;
        const history::ManualChange* change = nullptr;
    };

    const history::LineageSplit* SelectedSplit() const;
    const history::ManualChange* SelectedChange() const;
    void ShowChange(const history::ManualChange& change);
    void FillSplits();
    void ShowSelectedSplit();
    void UpdateUndo(const history::LineageSplit* split);
    QString UndoQuestion(const history::LineageSplit& split);
    void UndoSelectedSplit();
    void PrintSelectedSplit();
    void SaveSelectedSplitAsPdf();
    void SaveLineageAsCsv();
    std::int32_t ContextNo() const;
    QString SelectedReportHtml(const QString& title);
    QString SelectedTitle() const;

    Tdm_Data& data_;
    std::string unitId_;
    std::string server_;
    std::function<void(const QString&)> databaseChanged_;
    history::Lineage lineage_;
    std::vector<ShownSplit> shown_;

    QLabel* noHistoryNote_;
    QLabel* emptyNote_;
    QTableWidget* splits_;
    QLabel* splitHeading_;
    QTableWidget* splitUnits_;
    QLabel* verdict_;
    QLabel* undoNote_;
    QPushButton* undoButton_;
    QPushButton* printButton_;
    QPushButton* pdfButton_;
};
