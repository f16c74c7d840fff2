#pragma once
// The demo host's main window: the calculation units of the database, the reserve rows of the
// selected unit, the button that hands the selected unit to the split plug-in, and the one that
// opens its split history.
#include <functional>
#include <set>
#include <string>

#include <QMainWindow>

class HostSession;
class PagedTableModel;
class PlugInModule;
class QLabel;
class QPushButton;
class QTableView;

namespace platform {
class ClientDataSet;
}

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(HostSession& host, PlugInModule& module, QWidget* parent = nullptr);

    // Reloads both tables, keeping the selected unit when it is still there.
    void Refresh();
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

private:
    void ReadUnitsOfField(Snapshot& snapshot);

    void LoadUnits();
    void LoadReserves();
    void SplitSelectedUnit();
    void ShowHistoryOfSelectedUnit();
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
    QTableView* reserves_;
    PagedTableModel* reserveRows_;
    QLabel* emptyHint_;
    QLabel* reservesCaption_;
    QPushButton* splitButton_;
    QPushButton* historyButton_;
};
