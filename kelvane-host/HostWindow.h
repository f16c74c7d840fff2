#pragma once
// The demo host's main window: the calculation units of the database, the reserve rows of the
// selected unit, the button that hands the selected unit to the split plug-in, the one that opens
// its split history, the menu that opens another database or one opened lately, and in the status
// line how many proposals wait for approval.
#include <array>
#include <functional>
#include <set>
#include <string>

#include <QMainWindow>
#include <QString>

#include "kelvane-host/UnitFilter.h"

class ElidedLabel;
class HostSession;
class PagedTableModel;
class PlugInModule;
class QHBoxLayout;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace platform {
class ClientDataSet;
}

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(HostSession& host, PlugInModule& module, QWidget* parent = nullptr);

    // Reloads both tables, keeping the selected unit when it is still there (and still passes the
    // filter).
    void Refresh();
    // Works on server from now on and puts it first in the recent list (the menu's "打开" and its
    // recent entries). When it cannot be opened, an error box says why and the database in use
    // stays; false then.
    bool OpenDatabase(const std::string& server);
    // Lists only the units that text selects (see UnitFilter); an empty text lists them all. The
    // filter box applies what is typed into it after a short pause, or at once on Enter.
    void SetFilter(const QString& text);
    // The status line's whole text, also where the window is too narrow to show all of it.
    QString StatusText() const;
    // The unit ID of the selected row; empty when none is selected.
    std::string SelectedUnit() const;
    // Runs call, a call of the plug-in on unit, reloads the tables and says what the call changed
    // in the database, for the status line: "写入了 2 个新单元（…）". call raises nothing: the
    // split button's call keeps the plug-in's failure for its message box.
    QString DescribeCall(const std::string& unit, const std::function<void()>& call);

    // What the status line compares before and after a call of the plug-in. The plug-in writes
    // its new units into the source unit's field (they take its YQT_ID, whatever IDs they get) and
    // deletes the source unit's reserve rows, so the units of that field are read one by one and
    // the others only counted: a change the field does not explain is still seen.
    struct Snapshot {
        std::string unit;
        // The source unit's YQT_ID as read before the call; empty when it is NULL or empty.
        std::string field;
        std::set<std::string> fieldUnits;
        long long unitCount = 0;
        long long reserveRowsOfUnit = 0;
    };
    // DescribeCall's steps, public for measuring them one by one.
    Snapshot TakeSnapshot(const std::string& unit);
    // The same units read again after the call, once Refresh has counted them anew.
    Snapshot TakeSnapshotAfter(const Snapshot& before);
    static QString DescribeChange(const Snapshot& before, const Snapshot& after);

protected:
    // Keeps the window's size, place and column widths for the next start.
    void closeEvent(QCloseEvent* event) override;

private:
    std::array<QHeaderView*, 2> Headers() const;
    // The parts of the window, top to bottom.
    QHBoxLayout* MakeUnitHeader(QWidget* parent);
    QHBoxLayout* MakeButtonRow(QWidget* parent);
    void ApplyFilter();
    // Refresh's work; the selected unit is looked for beyond the first page only when
    // searchAllPages (after a call of the plug-in, not when the filter changes, which may put it
    // far down a list of millions).
    void Reload(bool searchAllPages);
    void ReadUnitsOfField(Snapshot& snapshot);

    // What the status line says of a role that may not write or a read-only server.
    void LookAtDatabase();
    // How many proposals wait, for the status line: after a connect, after the plug-in returns
    // and after a decision in the history window.
    void CountWaitingProposals();
    void BuildDatabaseMenu();
    void FillRecentMenu();
    void ChooseDatabaseFile();
    void ChooseDatabaseServer();

    void LoadUnits();
    void LoadReserves();
    void SplitSelectedUnit();
    void ShowHistoryOfSelectedUnit();
    void ShowPeriodReport();  // 拆分汇总
    void UpdateStatus(const QString& lastAction = {});
    void Query(const std::string& sql, platform::ClientDataSet& into);
    // Reads COUNT(*) AS N; 0 when the query gives no answer.
    long long Count(const std::string& sql);

    HostSession& host_;
    PlugInModule& module_;
    // The unit table reads its rows page by page as it scrolls; the count is read apart.
    QTableView* units_;
    PagedTableModel* unitRows_;
    long long unitCount_ = 0;
    UnitFilter filter_;
    long long filteredCount_ = 0;  // counted up to UnitFilter::kCountLimit + 1
    QLineEdit* filterEdit_;
    QTimer* filterPause_;
    ElidedLabel* databaseLabel_;
    ElidedLabel* statusText_;
    QTableView* reserves_;
    PagedTableModel* reserveRows_;
    QLabel* emptyHint_;
    QLabel* reservesCaption_;
    QPushButton* splitButton_;
    QString accessNotice_;
    QString historyNotice_;
    QString proposalsNotice_;
    QMenu* recentMenu_;
    QPushButton* historyButton_;
};
