#pragma once
// The demo host's main window: the calculation units of the database, the reserve rows of the
// selected unit, and the button that hands the selected unit to the split plug-in.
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

private:
    // What the status line compares before and after a call of the plug-in.
    struct Snapshot {
        std::set<std::string> units;
        long long reserveRowsOfUnit = 0;
    };
    Snapshot TakeSnapshot(const std::string& unit);
    static QString DescribeChange(const std::string& unit, const Snapshot& before,
                                  const Snapshot& after);

    void LoadUnits();
    void LoadReserves();
    void SplitSelectedUnit();
    void UpdateStatus(const QString& lastAction = {});
    void Query(const std::string& sql, platform::ClientDataSet& into);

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
};
