// The demo host's main window: the units of the database, the reserves of the selected one, and
// what the last call of the split plug-in changed.
#include "kelvane-host/HostWindow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "database/ReservesCatalogue.h"
#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "database/SqlLiteralQuoting.h"
#include "database/WriteAccess.h"
#include "history/Proposals.h"
#include "host/HostQuery.h"
#include "kelvane-host/CancellableWait.h"
#include "kelvane-host/ElidedLabel.h"
#include "kelvane-host/HistoryWindow.h"
#include "kelvane-host/HostSettings.h"
#include "kelvane-host/PagedTableModel.h"
#include "kelvane-host/PeriodReportWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "kelvane-host/WindowPlacement.h"
#include "platform/BusyCursor.h"
#include "platform/ClientDataSet.h"
#include "platform/EventDispatch.h"
#include "platform/MessageBoxes.h"
#include "platform/QuotedName.h"

namespace {

// Shows the units and the selected unit's reserves, and calls the split plug-in or opens the split
// history for that unit. Reload is the centre: it reads the units, restores the selection, then
// loads the reserves and rewrites the status line, in that order, since each step uses the result
// of the one before. Filtering, opening another database and the end of a plug-in call all come
// back to it. Around a plug-in call the window takes a snapshot before and after, and reports the
// difference rather than relying on the plug-in's return value. The column lists below feed the
// headers, the SELECT lists and the cells alike.
struct Column {
    const char* name;
    const char* caption;
    bool numeric;
};

// The unit table shows the unit ID and its attributes; the reserve table a unit's years with
// their quantities and the unit each row was split from.
std::vector<Column> UnitTableColumns() {
    std::vector<Column> columns;
    for (const database::CatalogueColumn& column : database::kUnitColumns) {
        // Leaves out the catalogue's further columns. The unit ID has to come first among those
        // kept, because SelectedUnit reads column 0 as the ID.
        if (column.role == database::ColumnRole::FurtherColumn) continue;
        columns.push_back({column.name, column.caption, false});
    }
    return columns;
}

std::vector<Column> ReserveTableColumns() {
    std::vector<Column> columns = {{"TJND", "统计年度", false}};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        columns.push_back({quantity.name, quantity.caption, true});
    columns.push_back({"BDQ_ID", "拆分来源单元", false});
    return columns;
}

// One list per table gives the headers in MakeTable, the query's columns in SelectList and the
// cell order in RowsOf. A column added, removed or moved in the list therefore stays in step in
// all three.
const std::vector<Column> kUnitTable = UnitTableColumns();
const std::vector<Column> kReserveTable = ReserveTableColumns();

// Joins the names as "TJND, BDQ_ID". They go into the statement unquoted, so a column's name has
// to be a plain SQL identifier.
std::string SelectList(std::span<const Column> columns) {
    std::string list;
    for (const Column& column : columns) {
        if (!list.empty()) list += ", ";
        list += column.name;
    }
    return list;
}

// A caption with a qualifier in brackets, "凝析油地质储量（体积）", puts the qualifier on a line of
// its own, so that the nine reserve columns fit side by side.
QString HeaderCaption(const Column& column) {
    QString caption = QString::fromUtf8(column.caption);
    const qsizetype bracket = caption.indexOf(QStringLiteral("（"));
    // A caption without a bracket gives -1 and one that opens with it gives 0; both stay on one
    // line, so no header starts with an empty line.
    if (bracket > 0) caption.insert(bracket, QLatin1Char('\n'));
    return caption + "\n" + QString::fromLatin1(column.name);
}

// The name the main window's size and place are kept under in the user's settings.
constexpr const char* kPlacement = "main";

// The alias N is what Count reads from the answer; any statement passed to Count needs it.
const std::string kCountUnits = "SELECT COUNT(*) AS N FROM AJCL41A";

// Rows of the unit table read per page: a screenful or two, so the first paint reads little.
constexpr int kUnitPageSize = 256;
// A unit has a reserve row per statistics year: the reserve table reads them in one page.
constexpr int kAllRows = 1 << 30;

QTableView* MakeTable(std::span<const Column> columns, int pageSize, PagedTableModel*& model,
                      QWidget* parent) {
    std::vector<PagedTableModel::Column> headers;
    for (const Column& column : columns)
        headers.push_back(
            {HeaderCaption(column), QString::fromLatin1(column.name), column.numeric});
    auto* table = new QTableView(parent);
    model = new PagedTableModel(std::move(headers), pageSize, table);
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the table for the next control; the arrow keys move between rows.
    table->setTabKeyNavigation(false);
    return table;
}

// The rows of a packet as the table shows them: each field's text form.
std::vector<PagedTableModel::Row> RowsOf(std::span<const Column> columns,
                                         platform::ClientDataSet& data) {
    std::vector<PagedTableModel::Row> rows;
    // Query closes the data set when there is no answer, so a failed read ends here as an empty
    // table instead of reaching FieldByName.
    if (!data.Active()) return rows;
    std::vector<platform::Field*> fields;
    // The fields are looked up by name once, before the loop; the same pointers then give the
    // values of whichever record the cursor stands on.
    for (const Column& column : columns) fields.push_back(&data.FieldByName(column.name));
    rows.reserve(static_cast<std::size_t>(data.RecordCount()));
    for (data.First(); !data.Eof(); data.Next()) {
        PagedTableModel::Row row;
        row.reserve(fields.size());
        for (platform::Field* field : fields)
            row.push_back(QString::fromStdString(field->AsString()));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The width the table needs to show every column at its content's width.
int WidthForAllColumns(QTableView* table) {
    // Counts the frame on both sides and room for the vertical scroll bar even while it is hidden.
    // The row header is left out because MakeTable hides it.
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    // Takes the wider of header and content for each column. The cast is needed because QTableView
    // makes sizeHintForColumn protected while its base class has it public; the call is virtual,
    // so the table's own version still runs.
    for (int i = 0; i < table->model()->columnCount(); ++i)
        width += std::max(table->horizontalHeader()->sectionSizeHint(i),
                          static_cast<QAbstractItemView*>(table)->sizeHintForColumn(i));
    return width;
}

}  // namespace

HostWindow::HostWindow(HostSession& host, PlugInModule& module, QWidget* parent)
    : QMainWindow(parent), host_(host), module_(module) {
    setWindowTitle(QString::fromStdString(ParamsToSysInfoRec(host.StartUpParameters()).AppTitle));
    resize(1200, 720);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(MakeUnitHeader(central));
    emptyHint_ = new QLabel(
        QStringLiteral(
            "这个数据库中还没有计算单元。要使用演示数据：不带参数启动 kelvane-host"
            "（在项目目录中即 ./run），打开用户数据文件夹中的演示数据库；"
            "或用 kelvane-host --create-db 新文件 --demo-data 建立一个带演示数据的数据库，"
            "再用 --db 新文件 打开它。"),
        central);
    emptyHint_->setObjectName("empty_database_hint");
    emptyHint_->setWordWrap(true);
    emptyHint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(emptyHint_);
    units_ = MakeTable(kUnitTable, kUnitPageSize, unitRows_, central);
    // A page the table reads as it scrolls fails inside Qt's painting: the box comes afterwards.
    unitRows_->SetFailureHandler([this](std::exception_ptr failure) {
        QTimer::singleShot(0, this, [failure] {
            platform::ShowErrorBox(QStringLiteral("读取计算单元失败：\n") +
                                   platform::ExceptionMessage(failure));
        });
    });
    units_->setObjectName("units_table");
    layout->addWidget(units_, 3);
    reservesCaption_ = new QLabel(central);
    reservesCaption_->setTextFormat(Qt::PlainText);  // the unit ID as stored, never as markup
    layout->addWidget(reservesCaption_);
    reserves_ = MakeTable(kReserveTable, kAllRows, reserveRows_, central);
    reserves_->setObjectName("reserves_table");
    reserves_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(reserves_, 2);
    layout->addLayout(MakeButtonRow(central));
    setCentralWidget(central);

    // The status line has the whole width: where even that is too narrow, it is shortened and
    // shows the whole text as its tool tip.
    statusText_ = new ElidedLabel(Qt::ElideRight, statusBar());
    statusText_->setObjectName("status_text");
    statusBar()->addWidget(statusText_, 1);
    BuildDatabaseMenu();
    LookAtDatabase();

    connect(units_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        platform::Dispatch([this] {
            LoadReserves();
            UpdateStatus();
        });
    });
    connect(splitButton_, &QPushButton::clicked, this,
            [this] { platform::Dispatch([this] { SplitSelectedUnit(); }); });
    connect(historyButton_, &QPushButton::clicked, this,
            [this] { platform::Dispatch([this] { ShowHistoryOfSelectedUnit(); }); });
    connect(units_, &QTableView::doubleClicked, this,
            [this] { platform::Dispatch([this] { SplitSelectedUnit(); }); });
    // Enter on a unit splits it, as a double click does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), units_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this,
                [this] { platform::Dispatch([this] { SplitSelectedUnit(); }); });
    }

    Refresh();
    // Wide enough for every column of both tables.
    const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    resize(std::max({width(), WidthForAllColumns(units_) + margins,
                     WidthForAllColumns(reserves_) + margins}),
           height());
    // As the user left it last time; else that size, as far as the screen allows.
    RestorePlacement(*this, kPlacement, Headers());
}

std::array<QHeaderView*, 2> HostWindow::Headers() const {
    return {units_->horizontalHeader(), reserves_->horizontalHeader()};
}

void HostWindow::closeEvent(QCloseEvent* event) {
    RememberPlacement(*this, kPlacement, Headers());
    QMainWindow::closeEvent(event);
}

// What the status line says of the database itself: the rights the role lacks, a database that
// keeps no split history.
void HostWindow::LookAtDatabase() {
    try {
        accessNotice_ =
            QString::fromStdString(database::WriteAccessNotice(host_.Data().CheckWriteAccess()));
    } catch (const std::exception&) {
        accessNotice_.clear();  // the tables' own reading says what is wrong
    }
    historyNotice_ = host_.Data().Database().KeepsSplitHistory()
                         ? QString()
                         : QStringLiteral(
                               "本数据库不记录拆分；可用 kelvane-host --db 数据库 --upgrade-db "
                               "添加拆分记录表。");
    CountWaitingProposals();
}

void HostWindow::CountWaitingProposals() {
    try {
        const std::size_t waiting =
            history::WaitingProposals(host_.Data(), host_.Data().ContextRec()->QueryContextNo)
                .size();
        proposalsNotice_ =
            waiting > 0 ? QStringLiteral("待审核的申请：%1").arg(waiting) : QString();
    } catch (const std::exception&) {
        proposalsNotice_.clear();  // the tables' own reading says what is wrong
    }
}

void HostWindow::BuildDatabaseMenu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("数据库(&D)"));
    menu->setObjectName("database_menu");
    QAction* openFile = menu->addAction(QStringLiteral("打开数据库文件(&O)…"));
    connect(openFile, &QAction::triggered, this,
            [this] { platform::Dispatch([this] { ChooseDatabaseFile(); }); });
    QAction* openServer = menu->addAction(QStringLiteral("连接数据库服务器(&S)…"));
    connect(openServer, &QAction::triggered, this,
            [this] { platform::Dispatch([this] { ChooseDatabaseServer(); }); });
    recentMenu_ = menu->addMenu(QStringLiteral("最近打开的数据库(&R)"));
    recentMenu_->setObjectName("recent_databases_menu");
    FillRecentMenu();
    QAction* periodReport = menu->addAction(QStringLiteral("拆分汇总(&T)…"));
    periodReport->setObjectName("period_report_action");
    connect(periodReport, &QAction::triggered, this,
            [this] { platform::Dispatch([this] { ShowPeriodReport(); }); });
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("退出(&Q)"));
    quit->setObjectName("quit_action");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closing the main window, the last one, ends the application.
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

// The recent list as the user's settings file keeps it; a file that cannot be read leaves the
// list empty and says why in its place.
void HostWindow::FillRecentMenu() {
    // Clearing deletes the old entries, which the menu owns; the list can then be refilled after
    // every opened database without leaving duplicates.
    recentMenu_->clear();
    std::vector<std::string> recent;
    try {
        recent = RecentDatabases();
    } catch (const std::exception& e) {
        recentMenu_->addAction(QString::fromStdString(e.what()))->setEnabled(false);
        return;
    }
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const std::string server = recent[i];
        // The number becomes the entry's key, as in "&1 /data/a.db". The list
        // RememberRecentDatabase writes holds at most 8 databases, so one digit is enough.
        QAction* action = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(server)));
        action->setData(QString::fromStdString(server));
        // The text is captured by value because the local list is gone by the time an entry is
        // chosen.
        connect(action, &QAction::triggered, this,
                [this, server] { platform::Dispatch([this, server] { OpenDatabase(server); }); });
    }
    recentMenu_->setEnabled(!recent.empty());
}

void HostWindow::ChooseDatabaseFile() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开储量数据库文件"), QString(),
        QStringLiteral("SQLite 数据库 (*.db *.sqlite *.sqlite3);;所有文件 (*)"));
    // A cancelled dialog returns an empty name and leaves the window as it is.
    if (!file.isEmpty()) OpenDatabase(file.toStdString());
}

void HostWindow::ChooseDatabaseServer() {
    bool given = false;
    const QString server =
        QInputDialog::getText(this, QStringLiteral("连接数据库服务器"),
                              QStringLiteral("PostgreSQL 连接字符串或 URI（例如 service=reserves；"
                                             "密码请放在 ~/.pgpass 中，不会被记下）："),
                              QLineEdit::Normal, QString(), &given);
    if (given && !server.trimmed().isEmpty()) OpenDatabase(server.trimmed().toStdString());
}

bool HostWindow::OpenDatabase(const std::string& server) {
    const QString shown = QString::fromStdString(database::ServerForDisplay(server));
    const QString connecting = database::NamesPostgresServer(server)
                                   ? QStringLiteral("正在连接 %1 …").arg(shown)
                                   : QStringLiteral("正在打开 %1 …").arg(shown);
    UpdateStatus(connecting);
    // The box that asked for the server has closed: the window is drawn again, with the status
    // line, before the wait begins.
    repaint();
    try {
        if (database::NamesPostgresServer(server)) {
            // A server that does not answer keeps the user waiting for the connection's time
            // limit: the wait can be cancelled, and the database in use then stays.
            auto opened = std::make_shared<std::unique_ptr<ReservesDatabase>>();
            if (!WaitCancellably(this, connecting, [opened, server] {
                    *opened = OpenReservesDatabase(server, ReservesDatabase::OpenMode::Existing);
                })) {
                UpdateStatus(QStringLiteral("已取消连接 %1。").arg(shown));
                return false;
            }
            host_.OpenDatabase(server, std::move(*opened));
        } else {
            const platform::BusyCursor busy;
            host_.OpenDatabase(server);
        }
    } catch (const std::exception& e) {
        UpdateStatus(QStringLiteral("无法打开 %1。").arg(shown));
        // The database's message names the database already, as a rule; the head names it
        // where it does not.
        const QString message = QString::fromStdString(e.what());
        const QString quoted = QString::fromStdString(platform::Quoted(shown.toStdString()));
        platform::ShowErrorBox(message.contains(quoted)
                                   ? QStringLiteral("无法打开数据库：\n%1").arg(message)
                                   : QStringLiteral("无法打开数据库%1：\n%2").arg(quoted, message));
        return false;
    }
    databaseLabel_->SetFullText(
        QStringLiteral("数据库：") +
        QString::fromStdString(database::ServerForDisplay(host_.DatabasePath())));
    units_->clearSelection();
    LookAtDatabase();
    Refresh();
    QString kept;
    try {
        RememberRecentDatabase(server);
    } catch (const std::exception& e) {
        kept = QString::fromStdString(e.what());
    }
    FillRecentMenu();
    if (!kept.isEmpty()) UpdateStatus(kept);
    return true;
}

// The unit table's caption, the filter box and the database the window shows.
QHBoxLayout* HostWindow::MakeUnitHeader(QWidget* parent) {
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("计算单元（AJCL41A）"), parent));
    header->addSpacing(24);
    filterEdit_ = new QLineEdit(parent);
    filterEdit_->setObjectName("unit_filter");
    filterEdit_->setPlaceholderText(
        QStringLiteral("计算单元ID或油气田ID的开头，或油气田名称中的文字"));
    filterEdit_->setClearButtonEnabled(true);
    filterEdit_->setMinimumWidth(
        filterEdit_->fontMetrics().horizontalAdvance(filterEdit_->placeholderText()) + 48);
    auto* filterCaption = new QLabel(QStringLiteral("筛选(&F)："), parent);
    // The buddy makes the caption's Alt+F move the focus to the filter box.
    filterCaption->setBuddy(filterEdit_);
    header->addWidget(filterCaption);
    header->addWidget(filterEdit_);
    header->addStretch(1);
    databaseLabel_ = new ElidedLabel(Qt::ElideMiddle, parent);
    databaseLabel_->setObjectName("database_label");
    databaseLabel_->SetFullText(
        QStringLiteral("数据库：") +
        QString::fromStdString(database::ServerForDisplay(host_.DatabasePath())));
    header->addWidget(databaseLabel_);

    // Typing filters after a pause, so that a long ID is not looked up at each character; Enter
    // filters at once. Ctrl+F goes to the box.
    filterPause_ = new QTimer(this);
    filterPause_->setSingleShot(true);
    filterPause_->setInterval(300);
    // Starting a running timer restarts it: three characters typed 100 ms apart lead to one
    // ApplyFilter, 300 ms after the third.
    connect(filterEdit_, &QLineEdit::textChanged, filterPause_, qOverload<>(&QTimer::start));
    connect(filterPause_, &QTimer::timeout, this,
            [this] { platform::Dispatch([this] { ApplyFilter(); }); });
    connect(filterEdit_, &QLineEdit::returnPressed, this,
            [this] { platform::Dispatch([this] { ApplyFilter(); }); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filterEdit_->setFocus(Qt::ShortcutFocusReason);
        filterEdit_->selectAll();
    });
    return header;
}

// The buttons under the tables, right-aligned.
QHBoxLayout* HostWindow::MakeButtonRow(QWidget* parent) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    historyButton_ = new QPushButton(QStringLiteral("拆分历史(&H)"), parent);
    historyButton_->setObjectName("history_button");
    buttons->addWidget(historyButton_);
    splitButton_ = new QPushButton(QStringLiteral("拆分计算单元(&S)"), parent);
    splitButton_->setObjectName("split_button");
    buttons->addWidget(splitButton_);
    return buttons;
}

void HostWindow::SetFilter(const QString& text) {
    {
        // With the signal blocked the pause is not started; the filter is applied directly, so the
        // tables are up to date when this returns.
        const QSignalBlocker blocker(filterEdit_);
        filterEdit_->setText(text);
    }
    ApplyFilter();
}

void HostWindow::ApplyFilter() {
    // Enter may come while the pause is still running; stopping it keeps the timer from applying
    // the filter a second time.
    filterPause_->stop();
    const UnitFilter wanted(filterEdit_->text().toStdString());
    // An edit that ends in the text already applied, such as a character typed and deleted within
    // the pause, reads nothing.
    if (wanted.Text() == filter_.Text()) return;
    filter_ = wanted;
    // Passing false spares a typed filter the walk through further pages: if the selected unit is
    // not on a loaded page, the first row is selected instead.
    Reload(false);
}

QString HostWindow::StatusText() const {
    return statusText_->FullText();
}

std::string HostWindow::SelectedUnit() const {
    const QModelIndexList selected = units_->selectionModel()->selectedRows();
    // An empty string stands for no selection, and callers test for it before they build a
    // statement or call the plug-in.
    if (selected.isEmpty()) return {};
    return unitRows_->Text(selected.front().row(), 0).toStdString();
}

void HostWindow::Refresh() {
    Reload(true);
}

void HostWindow::Reload(bool searchAllPages) {
    // Taken before LoadUnits, which resets the rows the selection points into.
    const std::string keep = SelectedUnit();
    LoadUnits();
    const QString key = QString::fromStdString(keep);
    int row = keep.empty() ? -1 : unitRows_->LoadedRow(key);
    // Looking for a unit that is gone, or that the filter leaves out, would read every page.
    if (row < 0 && searchAllPages && !keep.empty() && Count(filter_.ContainsStatement(keep)) > 0)
        row = unitRows_->FindRow(key);
    // Falls back to the first row when the kept unit was not found. In an empty table row stays
    // -1, nothing is selected and LoadReserves clears the lower table.
    if (row < 0 && unitRows_->rowCount() > 0) row = 0;
    {
        // Selecting a row would otherwise run the selectionChanged handler and read the reserves
        // twice. The explicit call below is needed in any case, since a unit's reserves can change
        // while its row stays selected.
        const QSignalBlocker blocker(units_->selectionModel());
        if (row >= 0) {
            units_->selectRow(row);
            units_->scrollTo(unitRows_->index(row, 0));
        }
    }
    LoadReserves();
    UpdateStatus();
}

// Callers have to check Active() before they read a field: a closed data set is how a query
// without an answer shows.
void HostWindow::Query(const std::string& sql, platform::ClientDataSet& into) {
    // No answer leaves the table empty rather than showing what it held before.
    if (!LoadQuery(host_.Data(), host_.Data().ContextRec()->QueryContextNo, sql, into))
        into.Close();
}

void HostWindow::LoadUnits() {
    // Counts the whole table whatever the filter, for the status line and the empty hint.
    unitCount_ = Count(kCountUnits);
    if (filter_.Active()) {
        platform::ClientDataSet fields("fields");
        Query(filter_.FieldsStatement(), fields);
        std::vector<std::string> ids;
        if (fields.Active()) {
            platform::Field& id = fields.FieldByName("YQT_ID");
            for (fields.First(); !fields.Eof(); fields.Next()) ids.push_back(id.AsString());
        }
        // The matching fields have to be set before the count and page statements are asked for,
        // which build on them. An unanswered query sets an empty list, so fields of an earlier
        // read do not linger.
        filter_.SetFields(std::move(ids));
        filteredCount_ = 0;
        // The counts are added up, which gives the right total as long as no unit is matched by
        // two of the statements.
        for (const std::string& sql : filter_.CountStatements()) filteredCount_ += Count(sql);
    }
    // Each page continues after the last unit ID read: the primary key's index finds it at once.
    unitRows_->Reset([this, filter = filter_](const std::string& after, int pageSize) {
        // With an empty after this reads the first page; after a page ending in U0256 the next
        // asks for JSDY_ID > 'U0256' and up to 256 rows. The comparison and ORDER BY have to use
        // the same column, or rows would be skipped or repeated. The reader holds its own copy of
        // the filter, fields included.
        platform::ClientDataSet units("units");
        Query(filter.Active()
                  ? filter.PageStatement(SelectList(kUnitTable), after, pageSize)
                  : "SELECT " + SelectList(kUnitTable) + " FROM AJCL41A" +
                        (after.empty() ? std::string()
                                       : " WHERE JSDY_ID > " + database::SqlLiteralQuoting(after)) +
                        " ORDER BY JSDY_ID LIMIT " + std::to_string(pageSize),
              units);
        return RowsOf(kUnitTable, units);
    });
    // Goes by the unfiltered count, so a filter that matches nothing does not claim that the
    // database is empty.
    emptyHint_->setVisible(unitCount_ == 0);
}

long long HostWindow::Count(const std::string& sql) {
    platform::ClientDataSet count("count");
    Query(sql, count);
    // A query without an answer counts as 0, which callers cannot tell from a true zero.
    return count.Active() && count.RecordCount() > 0 ? std::stoll(count.FieldByName("N").AsString())
                                                     : 0;
}

HostWindow::Snapshot HostWindow::TakeSnapshot(const std::string& unit) {
    Snapshot snapshot;
    snapshot.unit = unit;
    platform::ClientDataSet source("source");
    Query("SELECT YQT_ID FROM AJCL41A WHERE JSDY_ID = " + database::SqlLiteralQuoting(unit),
          source);
    if (source.Active() && source.RecordCount() > 0)
        snapshot.field = source.FieldByName("YQT_ID").AsString();
    // Counted afresh rather than taken from unitCount_, which may date from an earlier load.
    snapshot.unitCount = Count(kCountUnits);
    ReadUnitsOfField(snapshot);
    return snapshot;
}

HostWindow::Snapshot HostWindow::TakeSnapshotAfter(const Snapshot& before) {
    Snapshot snapshot;
    snapshot.unit = before.unit;
    // Uses the field noted before the call, so both snapshots cover the same group of units even
    // if the source's own row has changed or gone.
    snapshot.field = before.field;
    // LoadUnits has just counted this, so the snapshot has to be taken after Refresh, as
    // DescribeCall does.
    snapshot.unitCount = unitCount_;
    ReadUnitsOfField(snapshot);
    return snapshot;
}

void HostWindow::ReadUnitsOfField(Snapshot& snapshot) {
    // An empty YQT_ID is stored as NULL by the plug-in's statements, so new units of a source
    // without a field have NULL there. The index on (YQT_ID, JSDY_ID) answers either form.
    platform::ClientDataSet units("units");
    Query("SELECT JSDY_ID FROM AJCL41A WHERE YQT_ID " +
              (snapshot.field.empty() ? std::string("IS NULL")
                                      : "= " + database::SqlLiteralQuoting(snapshot.field)),
          units);
    if (units.Active()) {
        platform::Field& id = units.FieldByName("JSDY_ID");
        for (units.First(); !units.Eof(); units.Next()) snapshot.fieldUnits.insert(id.AsString());
    }
    snapshot.reserveRowsOfUnit = Count("SELECT COUNT(*) AS N FROM AJCL43GA WHERE JSDY_ID = " +
                                       database::SqlLiteralQuoting(snapshot.unit));
}

// What a call of the plug-in changed, compared from before and after it: "写入了 3 个新单元（…）".
// Units that left the field, or a change in the count of the units outside it, are not the
// plug-in's doing and are named only as a change of the database's units.
QString HostWindow::DescribeChange(const Snapshot& before, const Snapshot& after) {
    QStringList written;
    for (const std::string& id : after.fieldUnits)
        if (!before.fieldUnits.contains(id)) written << QString::fromStdString(id);
    const bool fieldLostUnits = std::ranges::any_of(
        before.fieldUnits, [&](const std::string& id) { return !after.fieldUnits.contains(id); });
    const auto outside = [](const Snapshot& snapshot) {
        return snapshot.unitCount - static_cast<long long>(snapshot.fieldUnits.size());
    };
    const bool unitsChangedOtherwise = fieldLostUnits || outside(after) != outside(before);
    const long long removed = before.reserveRowsOfUnit - after.reserveRowsOfUnit;
    if (written.isEmpty() && removed == 0 && !unitsChangedOtherwise)
        return QStringLiteral("未写入任何数据。");
    QStringList parts;
    if (!written.isEmpty()) {
        constexpr qsizetype kNamed = 5;
        QString names = QStringList(written.mid(0, kNamed)).join(QStringLiteral("、"));
        if (written.size() > kNamed) names += QStringLiteral(" 等");
        parts << QStringLiteral("写入了 %1 个新单元（%2）").arg(written.size()).arg(names);
    }
    if (removed > 0)
        parts << QStringLiteral("删除了 %1 的 %2 条储量记录")
                     .arg(QString::fromStdString(before.unit))
                     .arg(removed);
    if (unitsChangedOtherwise || parts.isEmpty())
        parts << QStringLiteral("数据库中的计算单元有变化");
    return parts.join(QStringLiteral("，")) + QStringLiteral("。");
}

void HostWindow::LoadReserves() {
    const std::string unit = SelectedUnit();
    splitButton_->setEnabled(!unit.empty());
    historyButton_->setEnabled(!unit.empty());
    if (unit.empty()) {
        reservesCaption_->setText(QStringLiteral("储量（AJCL43GA）：未选择计算单元"));
        // Resetting without a reader empties the table, so the last unit's rows do not stay under
        // a caption that says nothing is selected.
        reserveRows_->Reset(nullptr);
        return;
    }
    reservesCaption_->setText(
        QStringLiteral("计算单元 %1 的储量（AJCL43GA）").arg(QString::fromStdString(unit)));
    platform::ClientDataSet reserves("reserves");
    Query("SELECT " + SelectList(kReserveTable) + " FROM AJCL43GA WHERE JSDY_ID = " +
              database::SqlLiteralQuoting(unit) + " ORDER BY TJND",
          reserves);
    std::vector<PagedTableModel::Row> rows = RowsOf(kReserveTable, reserves);
    reserveRows_->Reset([rows = std::move(rows)](const std::string& after, int) mutable {
        // The rows have been read already and are moved out on the first request, which is why the
        // lambda is mutable; a request for a further page gets nothing. The page size kAllRows
        // lets them go over as one page.
        return after.empty() ? std::move(rows) : std::vector<PagedTableModel::Row>();
    });
}

void HostWindow::UpdateStatus(const QString& lastAction) {
    QString text = QStringLiteral("共 %1 个计算单元").arg(unitCount_);
    if (filter_.Active()) {
        const QString shown = QString::fromStdString(filter_.Text());
        text +=
            filteredCount_ > UnitFilter::kCountLimit
                ? QStringLiteral("，筛选“%1”得 %2 个以上").arg(shown).arg(UnitFilter::kCountLimit)
                : QStringLiteral("，筛选“%1”得 %2 个").arg(shown).arg(filteredCount_);
        if (filter_.FieldsLeftOut())
            text += QStringLiteral("（符合的油气田超过 %1 个，只列出前 %1 个油气田的单元）")
                        .arg(UnitFilter::kMaxFields);
    }
    const std::string unit = SelectedUnit();
    if (!unit.empty()) {
        text += QStringLiteral("；%1 有 %2 条储量记录")
                    .arg(QString::fromStdString(unit))
                    .arg(reserveRows_->rowCount());
    }
    text += QStringLiteral("。");
    if (!accessNotice_.isEmpty()) text += QStringLiteral("  ") + accessNotice_;
    if (!historyNotice_.isEmpty()) text += QStringLiteral("  ") + historyNotice_;
    if (!proposalsNotice_.isEmpty()) text += QStringLiteral("  ") + proposalsNotice_;
    if (!lastAction.isEmpty()) text += QStringLiteral("  ") + lastAction;
    statusText_->SetFullText(text);
}

// Takes the first snapshot, runs call, refreshes and compares. An exception out of call would skip
// the refresh and the description, so the caller has to catch it inside call.
QString HostWindow::DescribeCall(const std::string& unit, const std::function<void()>& call) {
    const Snapshot before = TakeSnapshot(unit);
    call();
    // The plug-in may have written before it failed: the tables show the database as it is now.
    Refresh();
    return DescribeChange(before, TakeSnapshotAfter(before));
}

void HostWindow::SplitSelectedUnit() {
    const std::string unit = SelectedUnit();
    if (unit.empty()) return;
    std::exception_ptr failure;
    std::int32_t result = 0;
    const QString change = DescribeCall(unit, [&] {
        try {
            result = CallPlugIn(module_, host_, unit, this);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The plug-in may have stored a proposal in place of the split.
    CountWaitingProposals();
    if (failure) {
        UpdateStatus(QStringLiteral("拆分插件出错；") + change);
        platform::ShowErrorBox(QStringLiteral("拆分插件出错：\n") +
                               platform::ExceptionMessage(failure));
        return;
    }
    QString status = QStringLiteral("拆分插件已返回：") + change;
    if (result != 1) status += QStringLiteral("（插件返回了 %1）").arg(result);
    UpdateStatus(status);
}

void HostWindow::ShowHistoryOfSelectedUnit() {
    const std::string unit = SelectedUnit();
    if (unit.empty()) return;
    auto window = std::make_unique<HistoryWindow>(
        host_.Data(), unit,
        [this](const QString& change) {
            CountWaitingProposals();
            Refresh();
            UpdateStatus(change);
        },
        this);
    UpdateStatus(QStringLiteral("正在读取 %1 的拆分历史 …").arg(QString::fromStdString(unit)));
    repaint();
    window->SetServer(host_.DatabasePath());
    window->Reload();
    UpdateStatus();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window.release()->open();
}

void HostWindow::ShowPeriodReport() {
    auto window = std::make_unique<PeriodReportWindow>(host_.Data(), host_.DatabasePath(), this);
    window->Reload();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window.release()->open();
}
