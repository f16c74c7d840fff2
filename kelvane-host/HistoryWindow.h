#pragma once
// The demo host's history window for one calculation unit: the splits it came from and the splits
// made of it, each split's new units and totals, the undo of a source's newest recorded split,
// its record printed or saved as PDF, and the lineage saved as CSV. Where the database takes
// proposals, those of the lineage's units are listed too, with their state, and a waiting one of
// another engineer's is approved or rejected here.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "history/Lineage.h"
#include "history/Operator.h"
#include "history/ProposalAccounts.h"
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
    // A line of the splits table: a split, a change made outside the plug-in, or a proposal.
    struct ShownSplit {
        QString relation;  // "来源", "拆出", "手工修改", "拆分申请" or "撤销申请"
        const history::LineageSplit* split = nullptr;
        const history::ManualChange* change = nullptr;
        const history::ProposalAccount* proposal = nullptr;
    };

    const ShownSplit* Selected() const;
    const history::LineageSplit* SelectedSplit() const;
    const history::ManualChange* SelectedChange() const;
    const history::ProposalAccount* SelectedProposal() const;
    void ShowChange(const history::ManualChange& change);
    void FillSplits();
    void ShowSelectedSplit();
    // The split's new units, the source's row, the totals and their comparison, the rows it
    // deleted (or, for a proposal, would delete); the comparison in sentences below, after lead.
    void ShowSplitAccount(const history::LineageSplit& split, const QStringList& lead);
    void ShowProposal(const history::ProposalAccount& account);
    void UpdateUndo(const history::LineageSplit* split);
    void UpdateDecision(const history::ProposalAccount* account);
    QString ApprovalQuestion(const history::ProposalAccount& account) const;
    void ApproveSelectedProposal();
    void RejectSelectedProposal();
    // After an undo or a decision: the owner told what it did, both windows shown anew, then the
    // user.
    void AfterChange(const QString& done);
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
    std::vector<history::ProposalAccount> proposals_;
    history::Operator me_;  // who decides here, as the database tells engineers apart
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
    QLabel* decisionNote_;
    QPushButton* approveButton_;
    QPushButton* rejectButton_;
};
