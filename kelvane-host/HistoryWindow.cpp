// The history window: a unit's lineage from the split records (and, for older splits, from
// BDQ_ID), a split's record on screen, on paper and as PDF, the lineage as CSV, the undo, and the
// approval or rejection of a proposal.
#include "kelvane-host/HistoryWindow.h"

#include <array>
#include <exception>
#include <set>
#include <stdexcept>

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QVBoxLayout>

#include "database/DatabaseError.h"
#include "database/ReservesCatalogue.h"
#include "database/SplitHistoryCatalogue.h"
#include "history/LineageText.h"
#include "history/Proposals.h"
#include "history/ProposalsWithDecisions.h"
#include "history/RecordStatements.h"
#include "history/UndoPlan.h"
#include "history/UndoSplit.h"
#include "host/HostQuery.h"
#include "kelvane-host/FileAndPrintDialogs.h"
#include "kelvane-host/ReviewReport.h"
#include "kelvane-host/SplitRecordText.h"
#include "kelvane-host/WindowPlacement.h"
#include "platform/BusyCursor.h"
#include "platform/ClientDataSet.h"
#include "platform/EventDispatch.h"
#include "platform/MessageBoxes.h"
#include "platform/ReasonBox.h"
#include "split/Decisions.h"
#include "split/Refusal.h"

namespace {

// The pale red behind cells that Cell is asked to mark: differing totals, changed quantities,
// removed rows.
const QColor kDifference(255, 200, 200);

// std::string text is taken as UTF-8, as QString::fromStdString does, so database values and their
// Chinese text must arrive in that encoding.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// What identifies a split across a reload: its record, or for an unrecorded one its source and
// year.
std::string KeyOf(const history::LineageSplit& split) {
    // A recorded split numbered 12 gives "record 12"; an unrecorded one of source A1 for 2020
    // gives "unrecorded A1 2020". No key is empty, so Reload can use an empty string for "nothing
    // was selected".
    return split.recorded ? "record " + split.recordId
                          : "unrecorded " + split.sourceUnitId + " " + split.year;
}
std::string KeyOf(const history::ManualChange& change) {
    return "record " + change.recordId;
}
std::string KeyOf(const history::ProposalAccount& account) {
    return "record " + account.proposal.id;
}

// "待审核", or the state with the record that decided it: "已批准（拆分记录 12）".
QString ProposalState(const history::Proposal& proposal) {
    // Without a decision the bare state is the whole text. With one, rejection is tested before
    // the kind of proposal, so a rejected undo request names a 驳回记录 and not a 撤销记录. Passing all
    // three values in one arg call fills the places in a single pass, so a "%1" inside a value
    // stays as it is.
    const QString state = QString::fromStdString(history::StateText(proposal.State()));
    if (!proposal.decision) return state;
    const QString record = proposal.State() == history::ProposalState::Rejected
                               ? QStringLiteral("驳回记录")
                           : proposal.IsUndo() ? QStringLiteral("撤销记录")
                                               : QStringLiteral("拆分记录");
    return QStringLiteral("%1（%2 %3）").arg(state, record, Text(proposal.decision->recordId));
}

// The units whose proposals the window lists: the unit, and every unit its lineage names.
std::vector<std::string> UnitsOfLineage(const history::Lineage& lineage) {
    // A set, because one unit can be named several times, for instance as a new unit in cameFrom
    // and as the source in madeOf. The result holds each unit once, in ascending order, and
    // contains the window's own unit even when the lineage is empty.
    std::set<std::string> units = {lineage.unitId};
    for (const auto* splits : {&lineage.cameFrom, &lineage.madeOf})
        for (const history::LineageSplit& split : *splits) {
            units.insert(split.sourceUnitId);
            for (const history::LineageUnit& unit : split.newUnits) units.insert(unit.unitId);
        }
    return {units.begin(), units.end()};
}

// "user@host", with the database roles where the server gave them.
QString ChangeOperator(const history::ManualChange& change) {
    // A file's triggers cannot know who ran the tool that changed it.
    if (change.osUser.empty() && change.hostName.empty() && change.sessionRole.empty())
        return QStringLiteral("（记录中没有）");
    QString text = Text(change.osUser) + "@" + Text(change.hostName);
    // Equal roles are written once; differing ones as session/current, for example "app/admin".
    // The bracket is added as soon as either of the two is known.
    const QString roles = change.sessionRole == change.currentRole
                              ? Text(change.sessionRole)
                              : Text(change.sessionRole) + "/" + Text(change.currentRole);
    if (!change.sessionRole.empty() || !change.currentRole.empty())
        text += QStringLiteral("（数据库角色 %1）").arg(roles);
    return text;
}

// The years of the unit's rows a change touched, each once, in order.
QString ChangedYears(const history::ManualChange& change) {
    QStringList years;
    // Rows before and after the change are both read, so a year that was only added or only
    // deleted is listed too. The sort is by text, which is also by time for years of four digits:
    // 2020, 2019, 2020 becomes "2019、2020".
    for (const auto* rows : {&change.before, &change.after})
        for (const history::ReserveRow& row : *rows)
            if (!years.contains(Text(row.year))) years << Text(row.year);
    years.sort();
    return years.join(QStringLiteral("、"));
}

// A file name made of a unit ID or record number: no folder separators, no hidden file.
QString FileNamePart(const std::string& text) {
    // For example "../a" first becomes ".._a" and then "_._a". An empty text passes through
    // untouched, since startsWith is false for it and part[0] is not reached.
    QString part = Text(text);
    for (QChar& c : part)
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control) c = '_';
    if (part.startsWith('.')) part[0] = '_';
    return part;
}

// PrintSelectedSplit calls this before its print dialog, so A4 landscape and the title are already
// set on the printer when the dialog is given it.
void SetUpPage(QPrinter& printer, const QString& title) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(title);
}

// Writes bytes to path whole or not at all: a failed write leaves what was there.
void SaveWhole(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place of path at commit. If open, a full
    // write or commit fails, the exception leaves before the file is replaced, and the destructor
    // drops the temporary file. A short write counts as a failure, hence the comparison with the
    // size.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("无法保存文件“%1”：%2").arg(path, file.errorString()).toStdString());
}

// The flags leave out editing but keep selection, which Selected depends on to find the row. The
// item has no owner until setItem hands it to a table, so every result must go straight into one.
QTableWidgetItem* Cell(const QString& text, bool marked = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (marked) {
        item->setBackground(kDifference);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

// Starts with no rows and one column for each header. Whole rows are selected, one at a time, and
// sorting stays off, so a row number in the splits table can serve as an index into shown_.
QTableWidget* MakeTable(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// A reserve quantity's caption with its qualifier on a line of its own, as in the main window.
QString QuantityHeader(const database::CatalogueColumn& quantity) {
    // A caption such as "储量（万吨）" becomes two lines, broken before the bracket. With no bracket
    // indexOf gives -1, and with the bracket in front it gives 0; both leave the caption as it is,
    // so no header begins with an empty line.
    QString caption = QString::fromUtf8(quantity.caption);
    const qsizetype bracket = caption.indexOf(QStringLiteral("（"));
    if (bracket > 0) caption.insert(bracket, QLatin1Char('\n'));
    return caption;
}

// Three fixed columns come first, then one for each reserve quantity in the order of
// kReserveQuantities. Quantity i therefore stands in column 3 + i, a rule that ShowChange and
// ShowSplitAccount count on when they place numbers. Another leading column means changing those
// offsets as well.
QStringList SplitUnitHeaders() {
    QStringList headers = {QStringLiteral("行"), QStringLiteral("计算单元"),
                           QStringLiteral("占百分量%")};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        headers << QuantityHeader(quantity);
    return headers;
}

// FillSplits builds its cells in exactly this order for all three kinds of row, and marks a
// difference in the last column by position. A column added or moved here has to be added or moved
// in each of those lists.
const QStringList kSplitHeaders = {QStringLiteral("关系"),     QStringLiteral("记录号"),
                                   QStringLiteral("状态"),     QStringLiteral("时间"),
                                   QStringLiteral("操作人"),   QStringLiteral("源单元"),
                                   QStringLiteral("统计年度"), QStringLiteral("新单元（占百分量）"),
                                   QStringLiteral("合计比较")};

}  // namespace

// Builds the widgets and connects them but reads nothing from the database; the tables are empty
// until Reload runs. data is kept by reference and must outlive the window. From here on unitId
// has been moved from, so the body uses unitId_.
HistoryWindow::HistoryWindow(Tdm_Data& data, std::string unitId,
                             std::function<void(const QString&)> databaseChanged, QWidget* parent)
    : QDialog(parent),
      data_(data),
      unitId_(std::move(unitId)),
      databaseChanged_(std::move(databaseChanged)) {
    setObjectName("history_window");
    setWindowTitle(QStringLiteral("拆分历史 — 计算单元 %1").arg(Text(unitId_)));
    resize(1280, 760);
    // Opens as the user left it last time, within the screen; kept again however it closes.
    connect(this, &QDialog::finished, this, [this] {
        // finished is emitted for accept, reject and the window's close button alike, so one
        // connection covers every way out. splits_ is read when the dialog ends, which is why
        // connecting before the table exists does no harm.
        RememberPlacement(*this, "history", std::array{splits_->horizontalHeader()});
    });

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("计算单元 %1 的拆分历史：由哪些拆分而来（由近及远），"
                                              "又拆出了哪些单元")
                                   .arg(Text(unitId_)),
                               this);
    heading->setObjectName("lineage_heading");
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    noHistoryNote_ = new QLabel(
        QStringLiteral("本数据库不记录拆分：下面的拆分都由储量记录的 BDQ_ID 推得，标为“无记录”，"
                       "没有操作人和拆分前的值，也不能撤销。可用 kelvane-host --db 数据库 "
                       "--upgrade-db 添加拆分记录表，此后的拆分都有记录。"),
        this);
    noHistoryNote_->setObjectName("no_history_note");
    noHistoryNote_->setWordWrap(true);
    layout->addWidget(noHistoryNote_);
    emptyNote_ = new QLabel(QStringLiteral("这个计算单元既不是拆分得来的，也没有被拆分过。"), this);
    emptyNote_->setObjectName("empty_lineage_note");
    layout->addWidget(emptyNote_);

    // The stretch factors 2 here and 3 for the units table divide the spare height between the two
    // tables, about 200 and 300 of 500 pixels.
    splits_ = MakeTable(kSplitHeaders, this);
    splits_->setObjectName("splits_table");
    layout->addWidget(splits_, 2);

    splitHeading_ = new QLabel(this);
    splitHeading_->setObjectName("split_heading");
    // Unit IDs and user names are the database's text, shown as they are, never as markup.
    splitHeading_->setTextFormat(Qt::PlainText);
    splitHeading_->setWordWrap(true);
    splitHeading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(splitHeading_);
    splitUnits_ = MakeTable(SplitUnitHeaders(), this);
    splitUnits_->setObjectName("split_units_table");
    // Replaces the single selection set by MakeTable: these rows are for reading, and no action
    // depends on a choice among them.
    splitUnits_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(splitUnits_, 3);
    verdict_ = new QLabel(this);
    verdict_->setObjectName("totals_verdict");
    verdict_->setTextFormat(Qt::PlainText);
    verdict_->setWordWrap(true);
    layout->addWidget(verdict_);

    undoNote_ = new QLabel(this);
    undoNote_->setObjectName("undo_note");
    undoNote_->setTextFormat(Qt::PlainText);
    undoNote_->setWordWrap(true);
    layout->addWidget(undoNote_);
    decisionNote_ = new QLabel(this);
    decisionNote_->setObjectName("decision_note");
    decisionNote_->setTextFormat(Qt::PlainText);
    decisionNote_->setWordWrap(true);
    decisionNote_->setVisible(false);
    layout->addWidget(decisionNote_);
    auto* buttons = new QHBoxLayout;
    // Buttons appear from left to right in the order of these calls. The object name is set apart
    // from the caption, so the caption can change without affecting a lookup by name.
    const auto button = [&](const char* name, const QString& caption) {
        auto* pushButton = new QPushButton(caption, this);
        pushButton->setObjectName(name);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them. Switched off, Enter cannot start an undo or an approval by accident.
        pushButton->setAutoDefault(false);
        buttons->addWidget(pushButton);
        return pushButton;
    };
    undoButton_ = button("undo_button", QStringLiteral("撤销拆分(&U)"));
    approveButton_ = button("approve_button", QStringLiteral("批准(&A)"));
    rejectButton_ = button("reject_button", QStringLiteral("驳回(&R)"));
    // Shown where the lineage has proposals to list.
    approveButton_->setVisible(false);
    rejectButton_->setVisible(false);
    printButton_ = button("print_button", QStringLiteral("打印…(&P)"));
    pdfButton_ = button("pdf_button", QStringLiteral("保存为 PDF…(&D)"));
    QPushButton* csvButton = button("csv_button", QStringLiteral("拆分历史保存为 CSV…(&S)"));
    // The stretch takes the free width, so refresh and close sit at the right edge, away from the
    // buttons that act on the selection.
    buttons->addStretch();
    QPushButton* refreshButton = button("refresh_button", QStringLiteral("刷新(&F)"));
    QPushButton* closeButton = button("close_button", QStringLiteral("关闭(&C)"));
    layout->addLayout(buttons);

    // Connects a button to a member function and runs it inside platform::Dispatch. Some of these
    // actions let exceptions out, for example SaveWhole on a failed write and AfterChange on a
    // failed reread, and Qt does not support an exception leaving a slot.
    const auto handle = [this](QPushButton* source, void (HistoryWindow::*action)()) {
        connect(source, &QPushButton::clicked, this,
                [this, action] { platform::Dispatch([this, action] { (this->*action)(); }); });
    };
    handle(undoButton_, &HistoryWindow::UndoSelectedSplit);
    handle(approveButton_, &HistoryWindow::ApproveSelectedProposal);
    handle(rejectButton_, &HistoryWindow::RejectSelectedProposal);
    handle(printButton_, &HistoryWindow::PrintSelectedSplit);
    handle(pdfButton_, &HistoryWindow::SaveSelectedSplitAsPdf);
    handle(csvButton, &HistoryWindow::SaveLineageAsCsv);
    handle(refreshButton, &HistoryWindow::Reload);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::accept);
    // Each change of selection refills the lower half of the window. Reload blocks this signal
    // while it rebuilds the rows and calls ShowSelectedSplit itself afterwards.
    connect(splits_, &QTableWidget::itemSelectionChanged, this,
            [this] { platform::Dispatch([this] { ShowSelectedSplit(); }); });
    // Comes after the widgets are built because it needs the header of splits_, and after resize
    // so that a remembered size takes the place of the default one. The key "history" must match
    // the one used when the window closes.
    RestorePlacement(*this, "history", std::array{splits_->horizontalHeader()});
}

// Read from the context record at each use and not kept in a member, so every query goes out with
// the number that is current at that moment.
std::int32_t HistoryWindow::ContextNo() const {
    return data_.ContextRec()->QueryContextNo;
}

// Rereads everything and keeps the same split selected if it is still there. The order matters:
// remember the selection by key, read into locals, then replace the members and the rows together.
// If a read throws, the members and the table still hold the earlier state and still fit each
// other.
void HistoryWindow::Reload() {
    // Exactly one of the three pointers is set in each ShownSplit, as FillSplits builds them, so
    // the last branch can dereference change without a test.
    const auto keyOf = [](const ShownSplit& shown) {
        return shown.proposal ? KeyOf(*shown.proposal)
               : shown.split  ? KeyOf(*shown.split)
                              : KeyOf(*shown.change);
    };
    const ShownSplit* selected = Selected();
    // The key is copied as text because selected points into shown_, which is cleared further
    // down.
    const std::string keep = selected ? keyOf(*selected) : std::string();
    const platform::BusyCursor busy;
    history::Lineage lineage = history::ReadLineage(data_, ContextNo(), unitId_);
    std::vector<history::ProposalAccount> proposals =
        history::ProposalsOfUnits(data_, ContextNo(), UnitsOfLineage(lineage));
    // The operator's identity matters only for telling whether a proposal is the user's own, so it
    // is not asked for when there are no proposals. UpdateDecision does not look at me_ without a
    // proposal.
    if (!proposals.empty()) me_ = history::CurrentOperator(data_);
    {
        // The rows point into the lineage and the proposals: none may be shown while they are
        // replaced.
        const QSignalBlocker blocker(splits_);
        // Rows go first, then shown_, and only then the data that shown_ points into; FillSplits
        // builds both anew from the replaced members.
        splits_->setRowCount(0);
        shown_.clear();
        lineage_ = std::move(lineage);
        proposals_ = std::move(proposals);
        FillSplits();
        // Starts from the first row, or -1 when there is nothing to select. If "record 12" was
        // selected and is now the third entry, row becomes 2; if that record is gone, the first
        // row stays chosen. An empty keep matches no key.
        int row = shown_.empty() ? -1 : 0;
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (keyOf(shown_[i]) == keep) row = static_cast<int>(i);
        if (row >= 0) splits_->selectRow(row);
    }
    noHistoryNote_->setVisible(!lineage_.keepsHistory);
    emptyNote_->setVisible(shown_.empty());
    approveButton_->setVisible(!proposals_.empty());
    rejectButton_->setVisible(!proposals_.empty());
    decisionNote_->setVisible(!proposals_.empty());
    // The signal was blocked while the row was selected, so the lower half is refreshed by hand.
    // This also covers an empty list, where no row is selected at all.
    ShowSelectedSplit();
}

// Fills shown_ and the splits table together: splits the unit came from, splits made of it, manual
// changes, then proposals. Entry n of shown_ is row n of the table. The entries hold pointers into
// lineage_ and proposals_, so those must not change while shown_ is in use.
void HistoryWindow::FillSplits() {
    for (const history::LineageSplit& split : lineage_.cameFrom)
        shown_.push_back({QStringLiteral("来源"), &split});
    for (const history::LineageSplit& split : lineage_.madeOf)
        shown_.push_back({QStringLiteral("拆出"), &split});
    for (const history::ManualChange& change : lineage_.manualChanges)
        shown_.push_back({QString::fromUtf8(history::kManualChange), nullptr, &change});
    for (const history::ProposalAccount& account : proposals_)
        shown_.push_back(
            {account.proposal.IsUndo() ? QStringLiteral("撤销申请") : QStringLiteral("拆分申请"),
             nullptr, nullptr, &account});
    splits_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < splits_->rowCount(); ++row) {
        const ShownSplit& shown = shown_[static_cast<std::size_t>(row)];
        if (shown.proposal) {
            const history::Proposal& proposal = shown.proposal->proposal;
            const std::optional<history::LineageSplit>& split = shown.proposal->split;
            // An undo proposal can carry a split as well, namely the one it would undo. It is left
            // out of this row, which names the undone record instead. The test also guards the
            // later split-> access, which is reached only when a split is present.
            const bool proposedSplit = !proposal.IsUndo() && split;
            const QStringList cells = {
                shown.relation,
                Text(proposal.id),
                ProposalState(proposal),
                Text(proposal.when),
                Text(history::ProposerText(proposal)),
                Text(proposal.sourceUnitId),
                Text(proposal.year),
                proposedSplit ? split_text::NewUnits(*split)
                              : QStringLiteral("撤销拆分记录 %1").arg(Text(proposal.undoneId)),
                proposedSplit ? split_text::Comparison(*split) : QString()};
            for (int column = 0; column < cells.size(); ++column)
                splits_->setItem(row, column,
                                 Cell(cells[column], column == cells.size() - 1 && proposedSplit &&
                                                         split->TotalsDiffer()));
            continue;
        }
        if (shown.change) {
            const history::ManualChange& change = *shown.change;
            // A manual change has no source unit and no single year, so the window's unit and all
            // the years touched stand in those columns. The comparison stays empty, as there are
            // no new units to add up.
            const QStringList cells = {
                shown.relation,   Text(change.recordId),        shown.relation,
                Text(change.when), ChangeOperator(change),      Text(unitId_),
                ChangedYears(change),
                QStringLiteral("修改前 %1 行，修改后 %2 行")
                    .arg(change.before.size())
                    .arg(change.after.size()),
                {}};
            for (int column = 0; column < cells.size(); ++column)
                splits_->setItem(row, column, Cell(cells[column]));
            continue;
        }
        const history::LineageSplit& split = *shown.split;
        const QStringList cells = {
            shown.relation,   Text(split.recordId),        split_text::State(split),
            Text(split.when), split_text::Operator(split), Text(split.sourceUnitId),
            Text(split.year), split_text::NewUnits(split), split_text::Comparison(split)};
        for (int column = 0; column < cells.size(); ++column)
            splits_->setItem(
                row, column,
                Cell(cells[column], column == cells.size() - 1 && split.TotalsDiffer()));
    }
}

// Any selected cell gives the row, since whole rows are selected. The pointer returned is good
// until the next Reload; an action that reloads must first copy what it still needs.
const HistoryWindow::ShownSplit* HistoryWindow::Selected() const {
    const QList<QTableWidgetItem*> selected = splits_->selectedItems();
    if (selected.isEmpty()) return nullptr;
    const auto row = static_cast<std::size_t>(selected.front()->row());
    return row < shown_.size() ? &shown_[row] : nullptr;
}

// Null has two meanings here: nothing is selected, or the row is a manual change or a proposal.
// ShowSelectedSplit therefore asks for those two before it takes null to mean no selection.
const history::LineageSplit* HistoryWindow::SelectedSplit() const {
    const ShownSplit* shown = Selected();
    return shown ? shown->split : nullptr;
}

const history::ManualChange* HistoryWindow::SelectedChange() const {
    const ShownSplit* shown = Selected();
    return shown ? shown->change : nullptr;
}

const history::ProposalAccount* HistoryWindow::SelectedProposal() const {
    const ShownSplit* shown = Selected();
    return shown ? shown->proposal : nullptr;
}

// A change made outside the plug-in: who and when, the unit's rows before and after, and what it
// changed.
void HistoryWindow::ShowChange(const history::ManualChange& change) {
    splitHeading_->setText(
        QStringLiteral("手工修改记录 %1：%2，%3（在插件之外修改了计算单元 %4 的储量记录）")
            .arg(Text(change.recordId), Text(change.when), ChangeOperator(change), Text(unitId_)));
    // Appends to a table that ShowSelectedSplit has already emptied. Column 2, the percentage,
    // stays blank because a manual change apportions nothing.
    for (const history::AccountLine& line : history::ManualChangeAccount(change)) {
        // Marking is confined to the difference line, and there to quantities that SameTotal does
        // not count as equal to zero. A difference of 0 stays plain while one of 1.5 is marked.
        const bool marked = line.kind == history::kManualDifference && line.comparison == "有改动";
        const int row = splitUnits_->rowCount();
        splitUnits_->insertRow(row);
        splitUnits_->setItem(row, 0, Cell(QString::fromStdString(line.kind)));
        splitUnits_->setItem(
            row, 1,
            Cell(line.year.empty()
                     ? Text(line.unitId)
                     : QStringLiteral("%1（%2）").arg(Text(line.unitId), Text(line.year))));
        for (std::size_t i = 0; i < line.quantities.size(); ++i)
            splitUnits_->setItem(row, static_cast<int>(3 + i),
                                 Cell(split_text::Quantity(line.quantities[i]),
                                      marked && !history::SameTotal(line.quantities[i], 0.0)));
    }
    verdict_->setText(QStringLiteral("这次修改不是经插件做的拆分，不能撤销；数据库记下了修改前后的行。"));
    verdict_->setStyleSheet(QString());
    UpdateUndo(nullptr);
}

// Shows whatever the selected row stands for. A proposal is handled first because ShowProposal
// sets the undo and decision buttons itself; all other cases pass through UpdateDecision(nullptr),
// which turns approval and rejection off.
void HistoryWindow::ShowSelectedSplit() {
    const history::LineageSplit* split = SelectedSplit();
    splitUnits_->setRowCount(0);
    // Printing and PDF are for splits and manual changes. A proposal has no report: SelectedTitle
    // is empty for it, and both actions stop there.
    printButton_->setEnabled(split != nullptr || SelectedChange() != nullptr);
    pdfButton_->setEnabled(split != nullptr || SelectedChange() != nullptr);
    if (const history::ProposalAccount* account = SelectedProposal()) {
        ShowProposal(*account);
        return;
    }
    UpdateDecision(nullptr);
    if (const history::ManualChange* change = SelectedChange()) {
        ShowChange(*change);
        return;
    }
    if (!split) {
        splitHeading_->setText(shown_.empty() ? QString() : QStringLiteral("选择上面的一次拆分。"));
        verdict_->clear();
        UpdateUndo(nullptr);
        return;
    }
    // An unrecorded split is known from BDQ_ID alone, so its heading leaves out the record number,
    // the time and the operator.
    QString heading = split->recorded ? QStringLiteral("拆分记录 %1").arg(Text(split->recordId))
                                      : QStringLiteral("无记录的拆分");
    heading += QStringLiteral("：源单元 %1，统计年度 %2")
                   .arg(Text(split->sourceUnitId), Text(split->year));
    if (split->recorded)
        heading += QStringLiteral("，%1，%2").arg(Text(split->when), split_text::Operator(*split));
    heading += QStringLiteral("；%1").arg(split_text::State(*split));
    splitHeading_->setText(heading);
    ShowSplitAccount(*split, {});
    UpdateUndo(split);
}

// Writes the split's account into the units table and the sentences below it, with lead placed
// before the verdict. Rows are appended, so the caller must have emptied the table. It serves both
// a real split and the one a proposal describes.
void HistoryWindow::ShowSplitAccount(const history::LineageSplit& split, const QStringList& lead) {
    // The numbers start right after the cells, so each caller passes exactly three cells to reach
    // column 3. Differences are looked up for the whole split by quantity, which marks the same
    // columns in the source row and in the total row.
    const auto addRow = [&](const QStringList& cells, const history::QuantityNumbers& values,
                            bool markDifferences) {
        const int row = splitUnits_->rowCount();
        splitUnits_->insertRow(row);
        for (int column = 0; column < cells.size(); ++column)
            splitUnits_->setItem(row, column, Cell(cells[column]));
        for (std::size_t i = 0; i < values.size(); ++i)
            splitUnits_->setItem(row, static_cast<int>(cells.size() + i),
                                 Cell(split_text::Quantity(values[i]),
                                      markDifferences && split_text::QuantityDiffers(split, i)));
    };
    for (const history::LineageUnit& unit : split.newUnits)
        addRow({QStringLiteral("新单元"), Text(unit.unitId),
                unit.percent ? QString::number(*unit.percent) : QString()},
               unit.quantities, false);
    if (split.sourceTotals)
        addRow({QStringLiteral("源单元被拆分的储量记录"), Text(split.apportionedUnitId), {}},
               *split.sourceTotals, true);
    addRow({QStringLiteral("新单元合计"), {}, {}}, split.newTotals, true);
    // Without source totals there is nothing to compare with, so this row is left out; the total
    // of the new units is shown either way.
    if (split.sourceTotals) {
        const int row = splitUnits_->rowCount();
        splitUnits_->insertRow(row);
        splitUnits_->setItem(row, 0, Cell(QStringLiteral("合计比较")));
        for (std::size_t i = 0; i < database::kQuantityCount; ++i) {
            const bool differs = split_text::QuantityDiffers(split, i);
            splitUnits_->setItem(
                row, static_cast<int>(3 + i),
                Cell(differs ? QStringLiteral("有差异") : QStringLiteral("一致"), differs));
        }
    }
    // The rest of the account: the rows the split deleted and those no new unit carries on.
    QStringList sentences = lead;
    sentences << split_text::Verdict(split);
    if (split.recorded) {
        // SplitAccount returns more than is needed here, so lines of other kinds are passed over.
        // Removed rows, their totals and the base difference are marked; the rows before the
        // split, their totals and the base used are shown plain.
        for (const history::AccountLine& line : history::SplitAccount(split)) {
            const bool removed = line.kind == history::kRemovedRow ||
                                 line.kind == history::kRemovedTotals ||
                                 line.kind == history::kBaseDifference;
            if (!removed && line.kind != history::kBeforeRow &&
                line.kind != history::kBeforeTotals && line.kind != history::kBaseUsed)
                continue;
            const QString unit =
                line.year.empty()
                    ? Text(line.unitId)
                    : QStringLiteral("%1（%2）").arg(Text(line.unitId), Text(line.year));
            const int row = splitUnits_->rowCount();
            splitUnits_->insertRow(row);
            splitUnits_->setItem(row, 0, Cell(QString::fromStdString(line.kind), removed));
            splitUnits_->setItem(row, 1, Cell(unit, removed));
            for (std::size_t i = 0; i < line.quantities.size(); ++i)
                splitUnits_->setItem(row, static_cast<int>(3 + i),
                                     Cell(split_text::Quantity(line.quantities[i]), removed));
        }
        // The loop begins at 1: the first sentence is left out, and the verdict added above stands
        // in its place. With no sentences at all the loop does not run.
        const std::vector<std::string> more = history::AccountSentences(split);
        for (std::size_t i = 1; i < more.size(); ++i) sentences << QString::fromStdString(more[i]);
    }
    verdict_->setText(sentences.join(QLatin1Char('\n')));
    // Set on every call, also to an empty style, because the label is reused and would otherwise
    // stay red after a split with differences.
    verdict_->setStyleSheet(
        split.TotalsDiffer() ? QStringLiteral("font-weight: bold; color: #a00000") : QString());
}

// A proposal: who made it and when, its state, and the split it would write (or undo) whole, as
// the split's record would show it.
void HistoryWindow::ShowProposal(const history::ProposalAccount& account) {
    // The details table is already empty when this is called. What approval would do and any
    // decision already made are gathered in lead, so that they come before the verdict on the
    // split's totals.
    const history::Proposal& proposal = account.proposal;
    QString heading =
        proposal.IsUndo()
            ? QStringLiteral("撤销申请 %1：撤销源单元 %2 的拆分记录 %3")
                  .arg(Text(proposal.id), Text(proposal.sourceUnitId), Text(proposal.undoneId))
            : QStringLiteral("拆分申请 %1：源单元 %2，统计年度 %3")
                  .arg(Text(proposal.id), Text(proposal.sourceUnitId), Text(proposal.year));
    heading +=
        QStringLiteral("，%1，%2；%3")
            .arg(Text(proposal.when), Text(history::ProposerText(proposal)),
                 ProposalState(proposal));
    splitHeading_->setText(heading);

    QStringList lead;
    if (proposal.IsUndo()) {
        lead << QStringLiteral(
            "批准前储量数据不变；批准后撤销下面这次拆分：恢复它删除的储量记录，删除它的新单元。");
        if (!proposal.reason.empty())
            lead << QStringLiteral("申请理由：%1").arg(Text(proposal.reason));
    } else {
        lead << QStringLiteral(
                    "批准前储量数据不变；批准后按申请写入下面的新单元，并删除列为“%1”的储量记录"
                    "（列出的是申请提出时的值）。")
                    .arg(QString::fromUtf8(history::kBeforeRow));
    }
    if (const std::optional<history::Decision>& decision = proposal.decision) {
        QString decided = QStringLiteral("审核：%1，%2，%3")
                              .arg(QString::fromStdString(history::StateText(decision->state)),
                                   Text(decision->when),
                                   Text(history::DeciderText(*decision)));
        if (!decision->reason.empty())
            decided += QStringLiteral("；理由：%1").arg(Text(decision->reason));
        lead << decided;
    }
    // Without a split there is nothing to tabulate, and ShowSplitAccount, which normally sets the
    // verdict's text and style, does not run. Both are set here so that nothing of the previous
    // selection remains.
    if (account.split) {
        ShowSplitAccount(*account.split, lead);
    } else {
        lead << QStringLiteral("拆分记录 %1 不在数据库中。").arg(Text(proposal.undoneId));
        verdict_->setText(lead.join(QLatin1Char('\n')));
        verdict_->setStyleSheet(QString());
    }
    // A proposal row cannot be undone from here, even if its split is recorded; the record's own
    // row is the place for that.
    UpdateUndo(nullptr);
    UpdateDecision(&account);
}

// Only the newest standing recorded split of a source can be undone: an older one's rows were
// written over by the later split, which must go first.
void HistoryWindow::UpdateUndo(const history::LineageSplit* split) {
    // The cases go from the most general obstacle to the most particular, and the first that
    // applies gives the note. The database is asked only when the split is recorded and not yet
    // undone.
    QString note;
    bool possible = false;
    if (!lineage_.keepsHistory) {
        note = QStringLiteral("本数据库不记录拆分，不能撤销拆分。");
    } else if (!split) {
        note = QStringLiteral("选择一次有记录的拆分来撤销。");
    } else if (!split->recorded) {
        note = QStringLiteral("这次拆分是在开始记录拆分之前做的（由 BDQ_ID 推得），不能撤销。");
    } else if (split->Undone()) {
        note = QStringLiteral("这次拆分已经撤销。");
    } else {
        // If source A1 has standing records 12 and 15, selecting 12 gives a note naming 15, and
        // selecting 15 enables the button. Once 15 is undone it no longer stands, and 12 becomes
        // the newest.
        const std::string newest =
            history::NewestStandingSplit(data_, ContextNo(), split->sourceUnitId);
        if (newest == split->recordId) {
            possible = true;
            note = QStringLiteral(
                       "“撤销拆分”将恢复源单元 %1 在这次拆分前的储量记录，并删除这次拆分的新单元。")
                       .arg(Text(split->sourceUnitId));
        } else {
            note = QStringLiteral("源单元 %1 之后又有拆分（拆分记录 %2），只能先撤销最新的那一次。")
                       .arg(Text(split->sourceUnitId), Text(newest));
        }
    }
    undoButton_->setEnabled(possible);
    undoNote_->setText(note);
}

// Builds the text the user must agree to before the undo. The detailed plan is read by source unit
// and not by record, so it is appended only if it concerns this very split; a later split made
// meanwhile would otherwise put its own rows into the question.
QString HistoryWindow::UndoQuestion(const history::LineageSplit& split) {
    // The rows the split deleted, as its record keeps them: these come back.
    platform::ClientDataSet deleted("deleted");
    QStringList years;
    int rows = 0;
    if (LoadQuery(data_, ContextNo(),
                  history::CopiedReserveRowsQuery(split.recordId, database::kDeletedRow),
                  deleted)) {
        // One year is added for each deleted row, without removing repeats, so the list has as
        // many entries as the row count beside it.
        for (deleted.First(); !deleted.Eof(); deleted.Next()) {
            ++rows;
            years << Text(deleted.FieldByName("TJND").AsString());
        }
    }
    QString text = QStringLiteral("撤销这次拆分（拆分记录 %1）吗？\n\n").arg(Text(split.recordId));
    text += QStringLiteral("时间：%1\n操作人：%2\n源单元：%3，统计年度 %4\n新单元：%5\n\n")
                .arg(Text(split.when), split_text::Operator(split), Text(split.sourceUnitId),
                     Text(split.year), split_text::NewUnits(split));
    if (rows > 0)
        text += QStringLiteral(
                    "将恢复：源单元 %1 被这次拆分删除的 %2 条储量记录（统计年度 %3），"
                    "与拆分前完全相同。\n")
                    .arg(Text(split.sourceUnitId))
                    .arg(rows)
                    .arg(years.join(QStringLiteral("、")));
    else
        text += QStringLiteral("将恢复：无（源单元 %1 拆分时没有自己的储量记录）。\n")
                    .arg(Text(split.sourceUnitId));
    text += QStringLiteral(
                "将删除：这次拆分的 %1 个新单元，连同它们在 AJCL41A 中的行和在 AJCL43GA "
                "中的储量记录。\n\n撤销本身也会记入拆分记录。")
                .arg(split.newUnits.size());
    // Row by row, with their values, as the command line lists them.
    if (const std::optional<history::UndoPlan> plan =
            history::ReadUndoPlan(data_, ContextNo(), split.sourceUnitId);
        plan && plan->splitRecordId == split.recordId)
        text += QStringLiteral("\n\n") + QString::fromStdString(history::UndoPlanText(*plan));
    return text;
}

void HistoryWindow::UndoSelectedSplit() {
    const history::LineageSplit* selected = SelectedSplit();
    // The button's state is the result of UpdateUndo, so checking it again here keeps the rule of
    // the newest split in force however the action is reached.
    if (!selected || !undoButton_->isEnabled()) return;
    const history::LineageSplit split = *selected;  // a reload replaces what selected points to
    if (!platform::Confirm(UndoQuestion(split))) return;
    history::UndoOutcome outcome;
    try {
        // The busy cursor lives inside the try block. It is gone before a catch handler runs, so
        // the error boxes appear with the normal cursor.
        const platform::BusyCursor busy;
        // The record number goes along with the source unit, so the call names the split the user
        // agreed to and not merely the newest one of that source.
        outcome = history::UndoSplit(
            data_, ContextNo(), split.sourceUnitId, split.recordId,
            platform::ReasonAskerFor(QStringLiteral("撤销这次拆分")));
    } catch (const history::UndoRefused& refused) {
        platform::ShowErrorBox(QStringLiteral("拆分记录 %1 未撤销：\n%2")
                                   .arg(Text(split.recordId), QString::fromUtf8(refused.what())));
        // After a refusal the display may no longer fit the database, for instance because someone
        // else has split or undone in the meantime. Reading again brings the list and the buttons
        // up to date.
        Reload();
        return;
    } catch (const database::DatabaseError& failure) {
        platform::ShowErrorBox(QString::fromUtf8(failure.what()));
        Reload();
        return;
    }
    // The names fill the bracket after the count: two removed units A1 and A2 read as "2
    // 个新单元（A1、A2）".
    QStringList removed;
    for (const std::string& unit : outcome.removedUnits) removed << Text(unit);
    // Where the database asks for approval, the undo waits for it and nothing else changed.
    const QString done =
        !outcome.proposalId.empty()
            ? QStringLiteral("储量数据库要求撤销拆分经另一位工程师批准：已提交撤销申请 %1（撤销拆分记录 "
                             "%2），待审核；批准前储量数据不变。")
                  .arg(Text(outcome.proposalId), Text(outcome.splitRecordId))
            : QStringLiteral(
                             "撤销了这次拆分（拆分记录 %1，源单元 %2）：恢复了 %3 条储量记录，"
                             "删除了 %4 个新单元（%5）；撤销记录 %6。")
                             .arg(Text(outcome.splitRecordId), Text(outcome.sourceUnitId))
                             .arg(outcome.restoredRows)
                             .arg(outcome.removedUnits.size())
                             .arg(removed.join(QStringLiteral("、")), Text(outcome.undoRecordId));
    AfterChange(done);
}

// The common end of an undo, an approval and a rejection. The owner of the window is told first,
// then this window rereads; if the owner's callback throws, Reload is skipped. done must already
// be complete text, since the data it describes may be replaced here.
void HistoryWindow::AfterChange(const QString& done) {
    // The change is made whatever the windows' rereading meets: the user hears of it first.
    std::exception_ptr rereadFailure;
    try {
        // The callback may be empty, and calling an empty std::function would throw.
        if (databaseChanged_) databaseChanged_(done);
        Reload();
    } catch (...) {
        // Held until the notice has been shown and then thrown on to the caller, so a failed
        // reread is still reported but cannot be mistaken for a failed change.
        rereadFailure = std::current_exception();
    }
    host_dialogs::ShowNotice(done);
    if (rereadFailure) std::rethrow_exception(rereadFailure);
}

// A proposal is decided once, by someone other than who made it: the database refuses the rest,
// and the buttons say so before.
void HistoryWindow::UpdateDecision(const history::ProposalAccount* account) {
    // A decided proposal is tested before an own one, so the user reads that it is settled and not
    // that a colleague should decide it. The name proposal from the second condition stays in
    // scope for the branches after it.
    QString note;
    bool possible = false;
    if (!account) {
        note = QStringLiteral("选择一份待审核的申请来批准或驳回。");
    } else if (const history::Proposal& proposal = account->proposal; proposal.decision) {
        note = QStringLiteral("申请 %1 %2，不能再审核。")
                   .arg(Text(proposal.id), ProposalState(proposal));
    } else if (history::IsOwnProposal(proposal, me_)) {
        note = QStringLiteral("申请 %1 是%2自己提出的，须由另一位工程师批准或驳回。")
                   .arg(Text(proposal.id),
                        me_.sessionRole.empty()
                            ? QStringLiteral("用户“%1”").arg(Text(me_.osUser))
                            : QStringLiteral("数据库角色“%1”").arg(Text(me_.sessionRole)));
    } else {
        possible = true;
        note = QStringLiteral(
            "“批准”按申请写入储量数据，入库前的检查都重新做一遍；"
            "“驳回”须写明理由，储量数据不变。");
    }
    approveButton_->setEnabled(possible);
    rejectButton_->setEnabled(possible);
    // While the buttons are disabled their tool tips carry the same reason as the note below the
    // table.
    approveButton_->setToolTip(possible ? QStringLiteral("批准这份申请，按申请写入储量数据")
                                        : note);
    rejectButton_->setToolTip(possible ? QStringLiteral("驳回这份申请，须写明理由") : note);
    decisionNote_->setText(note);
}

QString HistoryWindow::ApprovalQuestion(const history::ProposalAccount& account) const {
    const history::Proposal& proposal = account.proposal;
    QString text =
        QStringLiteral("批准申请 %1 吗？\n\n%2\n\n")
            .arg(Text(proposal.id), QString::fromStdString(history::ProposalLine(proposal)));
    if (proposal.IsUndo()) {
        text += QStringLiteral(
                    "批准后撤销拆分记录 %1：恢复源单元 %2 被它删除的储量记录，"
                    "删除它的新单元。")
                    .arg(Text(proposal.undoneId), Text(proposal.sourceUnitId));
    } else {
        // One entry for each row the split would delete, so the size serves as the row count: rows
        // for 2019 and 2020 give "2 条" and "2019、2020". With no such rows the sentence ends after
        // the new units.
        QStringList years;
        if (account.split)
            for (const history::ReserveRow& row : account.split->deletedRows)
                years << Text(row.year);
        text += QStringLiteral("批准后按申请写入 %1 个新单元").arg(proposal.newUnits.size());
        text += years.isEmpty()
                    ? QStringLiteral("。")
                    : QStringLiteral("，删除源单元 %1 的 %2 条储量记录（统计年度 %3）。")
                          .arg(Text(proposal.sourceUnitId))
                          .arg(years.size())
                          .arg(years.join(QStringLiteral("、")));
    }
    text += QStringLiteral("入库前的检查都会按数据库现在的内容重新做一遍。");
    return text;
}

void HistoryWindow::ApproveSelectedProposal() {
    const history::ProposalAccount* selected = SelectedProposal();
    if (!selected || !approveButton_->isEnabled()) return;
    // A reload replaces what selected points to.
    const history::ProposalAccount account = *selected;
    // Refers into the local copy, not into the list, so it stays valid for the messages made after
    // a Reload.
    const std::string& id = account.proposal.id;
    if (!platform::Confirm(ApprovalQuestion(account))) return;
    // The reason is asked for after the confirmation and before anything is written. No value
    // means the user backed out, and the proposal stays as it was.
    const std::optional<std::string> reason =
        platform::ReasonAskerFor(QStringLiteral("批准这份申请"))(false);
    if (!reason) return;
    split::Approval approval;
    try {
        const platform::BusyCursor busy;
        // ApproveProposal can put questions to the user while it works. The busy cursor is on at
        // that time, so the callback holds a NotBusy for as long as the question is open.
        approval = split::ApproveProposal(
            data_, ContextNo(), id, *reason, [](const std::string& question) {
                const platform::NotBusy asking;
                return platform::Confirm(QString::fromStdString(question));
            });
    } catch (const split::Refusal& refused) {
        platform::ShowErrorBox(QStringLiteral("申请 %1 未批准：\n%2")
                                   .arg(Text(id), QString::fromUtf8(refused.what())));
        Reload();
        return;
    } catch (const database::DatabaseError& failure) {
        platform::ShowErrorBox(QString::fromUtf8(failure.what()));
        Reload();
        return;
    }
    // outcome is looked at only for a split, not for the approval of an undo. Declined ends
    // without a message or a reload, because it was the user who said no.
    if (!approval.undo && approval.outcome == split::CommitOutcome::Declined) return;
    // Without an answer nothing may be announced as done, so this path does not reach AfterChange.
    // The user gets an error text, and the list is read again to show the state the database
    // holds.
    if (!approval.undo && approval.outcome == split::CommitOutcome::NoAnswer) {
        platform::ShowErrorBox(QString::fromStdString(split::ApprovalUnanswered()));
        Reload();
        return;
    }
    AfterChange(QString::fromStdString(split::ApprovalDone(id, approval)));
}

void HistoryWindow::RejectSelectedProposal() {
    const history::ProposalAccount* selected = SelectedProposal();
    if (!selected || !rejectButton_->isEnabled()) return;
    // Only the id is needed after this point, so it alone is copied before a Reload can replace
    // the proposal behind selected.
    const std::string id = selected->proposal.id;
    const std::optional<QString> reason =
        platform::AskReason(QStringLiteral("请写明驳回申请 %1 的理由：").arg(Text(id)), true);
    if (!reason) return;
    std::string record;
    try {
        const platform::BusyCursor busy;
        record = split::RejectProposal(data_, ContextNo(), id, reason->toStdString());
    } catch (const split::Refusal& refused) {
        platform::ShowErrorBox(QStringLiteral("申请 %1 未驳回：\n%2")
                                   .arg(Text(id), QString::fromUtf8(refused.what())));
        Reload();
        return;
    } catch (const database::DatabaseError& failure) {
        platform::ShowErrorBox(QString::fromUtf8(failure.what()));
        Reload();
        return;
    }
    AfterChange(QString::fromStdString(split::RejectionDone(id, record)));
}

// Empty means there is nothing to report on: no selection, or a proposal. Printing and PDF both
// use that as their stop signal.
QString HistoryWindow::SelectedTitle() const {
    if (const history::ManualChange* change = SelectedChange())
        return QStringLiteral("手工修改记录 %1").arg(Text(change->recordId));
    const history::LineageSplit* split = SelectedSplit();
    if (!split) return {};
    return split->recorded ? QStringLiteral("拆分记录 %1").arg(Text(split->recordId))
                           : QStringLiteral("无记录的拆分");
}

// The report of the selected split or change, as the reviewer signs it.
QString HistoryWindow::SelectedReportHtml(const QString& title) {
    // Looks for the selected entry in shown_ to get its relation as well as its data. Comparing
    // addresses is enough, since both sides point into lineage_. The tests for a set pointer
    // matter: without them two null pointers would compare equal and a row of another kind would
    // match.
    review_report::ReportRecord record;
    for (const ShownSplit& shown : shown_)
        if ((shown.split && shown.split == SelectedSplit()) ||
            (shown.change && shown.change == SelectedChange()))
            record = {shown.split, shown.change, shown.relation};
    // The server's name comes from server_ if set, otherwise from dm_Server if that object exists,
    // and is empty if neither is there.
    const std::string server =
        !server_.empty() ? server_ : dm_Server ? dm_Server->AppServer().toStdString() : "";
    const review_report::ReportHead head = review_report::HeadFor(
        data_, server,
        QStringLiteral("储量计算单元拆分审核报告 — 计算单元 %1，%2").arg(Text(unitId_), title));
    return review_report::ReportHtml(head, {record});
}

// The page is set up before the dialog, and the report is made after it, so cancelling costs no
// work. The busy cursor likewise starts once the dialog is closed.
void HistoryWindow::PrintSelectedSplit() {
    const QString title = SelectedTitle();
    if (title.isEmpty()) return;
    QPrinter printer(QPrinter::HighResolution);
    SetUpPage(printer, title);
    if (!host_dialogs::AskPrintSetup(printer, this)) return;
    const platform::BusyCursor busy;
    review_report::PrintReport(printer, SelectedReportHtml(title));
}

void HistoryWindow::SaveSelectedSplitAsPdf() {
    const QString title = SelectedTitle();
    if (title.isEmpty()) return;
    const history::LineageSplit* split = SelectedSplit();
    const history::ManualChange* change = SelectedChange();
    // A title that is not empty means a split or a change is selected, so where change is null
    // split can be dereferenced. Names come out like 拆分记录_12.pdf, or 拆分_A1_2020.pdf for an
    // unrecorded split, with each part cleaned by FileNamePart.
    const QString suggested =
        change ? QStringLiteral("手工修改记录_%1.pdf").arg(FileNamePart(change->recordId))
        : split->recorded
            ? QStringLiteral("拆分记录_%1.pdf").arg(FileNamePart(split->recordId))
            : QStringLiteral("拆分_%1_%2.pdf")
                  .arg(FileNamePart(split->sourceUnitId), FileNamePart(split->year));
    const QString path =
        host_dialogs::AskSaveFileName(this, QStringLiteral("保存拆分记录为 PDF"), suggested,
                                      QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    // An empty path means no file was chosen, and nothing is written.
    if (path.isEmpty()) return;
    const platform::BusyCursor busy;
    review_report::SaveReportAsPdf(SelectedReportHtml(title), title, path);
}

void HistoryWindow::SaveLineageAsCsv() {
    const QString path =
        host_dialogs::AskSaveFileName(this, QStringLiteral("保存拆分历史为 CSV"),
                                      QStringLiteral("拆分历史_%1.csv").arg(FileNamePart(unitId_)),
                                      QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    const platform::BusyCursor busy;
    // Writes the whole lineage as last loaded by Reload, whichever row is selected and without
    // asking the database again. Proposals are held apart from lineage_ and are not passed on. A
    // failed write throws from SaveWhole and leaves an existing file as it was.
    SaveWhole(path, QByteArray::fromStdString(history::LineageCsv(lineage_)));
}
