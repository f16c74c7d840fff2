// The demo host's history window, opened from the main window with a click, on a real database
// split by the real plug-in: the lineage it shows, the lineage saved as CSV, a split's record
// saved as PDF and printed, and the undo through the window, confirmed, declined and refused.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "kelvane-host/FileAndPrintDialogs.h"
#include "kelvane-host/HistoryWindow.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/HostProcess.h"
#include "support/PdfText.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/CanonicalDump.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// Drives the host's main and history windows with simulated clicks and compares what they show
// with what the database holds. ArrangeLineage stores the starting rows, a session and a
// HostWindow are opened on them, SplitPartially makes a recorded split, and OpenHistory finds the
// window that HistoryView then reads by object name. Questions and errors are answered and
// collected through MessageLog, file, print and notice boxes through ScriptedBoxes, so both must
// be in place before a button that raises one is pressed. After CloseHistory neither the window
// nor its view may be used.
constexpr const char* kSource = "ABCDE_2007_005";

// Looks the name up by the effective user ID. An account without a passwd entry gives an empty
// string, and the check on the recorded user then only asks for the "@".
std::string ThisUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

// The save-file, print and notice boxes answered by the test: the paths it gives, what it was
// asked and told.
struct ScriptedBoxes {
    // The hooks are shared by the whole process and hold a pointer to this object. They read
    // savePath and printPath when a box is raised, so a test changes the next answer just by
    // assigning the member.
    ScriptedBoxes() {
        host_dialogs::SetSaveFileNameHook([this](const QString& caption, const QString& name) {
            saveCaptions << caption;
            suggestedNames << name;
            return savePath;
        });
        // False stands for a cancelled print dialog. Otherwise the printer is turned into a PDF
        // writer, so printing runs through the usual path without a real device.
        host_dialogs::SetPrintSetupHook([this](QPrinter& printer) {
            if (printPath.isEmpty()) return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printPath);
            return true;
        });
        host_dialogs::SetNoticeHook([this](const QString& text) { notices << text; });
    }
    // The hooks point at this object, so they have to be taken out before it goes; a later box
    // would otherwise call into a destroyed one.
    ~ScriptedBoxes() {
        host_dialogs::SetSaveFileNameHook(nullptr);
        host_dialogs::SetPrintSetupHook(nullptr);
        host_dialogs::SetNoticeHook(nullptr);
    }
    QString savePath;   // empty: the user cancels
    QString printPath;  // the "printer" prints into this PDF; empty: the user cancels
    QStringList saveCaptions, suggestedNames, notices;
};

// Splits the selected unit's 2007 row into two new units of 60 and 30 %: a tenth of every
// quantity is left out on purpose, and the question about it is answered 是.
void SplitPartially(HostWindow& window) {
    // With the stored quantities 100, 200, … 900 the new units get 60, 120, … 540 and 30, 60, …
    // 270, together 90, 180, … 810. Sequence 007 is the highest in use, so the units become
    // ABCDE_2007_008 and ABCDE_2007_009. The tests rely on these numbers and IDs.
    SplitThroughWindow(window, [](DialogDriver& d) {
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "60");
        d.ComputeShare(1, "30");
        d.Click("btn_ok");
    });
}

// Matches the ID in column 0. An ID that is not listed selects nothing, which the assertion at the
// end catches; being fatal only for this function, it does not stop the calling test.
void SelectUnit(HostWindow& window, const QString& unit) {
    auto* units = window.findChild<QTableView*>("units_table");
    for (int row = 0; row < units->model()->rowCount(); ++row)
        if (units->model()->index(row, 0).data().toString() == unit) units->selectRow(row);
    ASSERT_EQ(window.SelectedUnit(), unit.toStdString());
}

// Reads the model rather than the view, so rows scrolled out of sight count too. Tests use it to
// see whether the main window refreshed itself after a split or an undo.
QStringList UnitsInMainWindow(HostWindow& window) {
    auto* units = window.findChild<QTableView*>("units_table");
    QStringList ids;
    for (int row = 0; row < units->model()->rowCount(); ++row)
        ids << units->model()->index(row, 0).data().toString();
    return ids;
}

// A view of the history window as the user reads it.
class HistoryView {
public:
    // Keeps a reference only, so a view is good for one opened window; a window opened later needs
    // a view of its own.
    explicit HistoryView(HistoryWindow& window) : window_(window) {}
    HistoryWindow& Window() { return window_; }
    QTableWidget* Splits() { return Get<QTableWidget>("splits_table"); }
    QTableWidget* Units() { return Get<QTableWidget>("split_units_table"); }
    QString Label(const char* name) { return Get<QLabel>(name)->text(); }
    QPushButton* Button(const char* name) { return Get<QPushButton>(name); }
    void Click(const char* name) {
        QPushButton* button = Button(name);
        // Qt ignores a mouse click on a disabled button, so without this check a test would go on
        // as if the button had been pressed.
        ASSERT_TRUE(button->isEnabled()) << name << " is disabled";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString SplitCell(int row, int column) { return CellText(Splits(), row, column); }
    QString UnitCell(int row, int column) { return CellText(Units(), row, column); }
    void SelectSplit(int row) {
        QTableWidget* table = Splits();
        // Item views take mouse events on their viewport, and visualRect gives coordinates in it.
        // A real click, rather than selectRow, goes the way a user's selection goes. The check
        // afterwards catches a click that landed on no row or on another one.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 1)).center());
        ASSERT_EQ(table->currentRow(), row);
    }

    template <class T>
    T* Get(const char* name) {
        // Looks the control up by type and object name. A missing one is recorded as a failure
        // with its name, since the function returns a value and so cannot use a fatal assertion.
        T* widget = window_.findChild<T*>(name);
        if (!widget) ADD_FAILURE() << "no control " << name;
        return widget;
    }

private:
    static QString CellText(QTableWidget* table, int row, int column) {
        // A cell without an item reads as a null string, which compares equal to "". An
        // expectation of "" thus accepts both a missing item and an empty one.
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }
    HistoryWindow& window_;
};

// Clicks "拆分历史" in the main window: the history window that opens, shown.
HistoryWindow* OpenHistory(HostWindow& window) {
    // The click returns while the history window is still up, although it is modal, so the test
    // can go on working in it.
    QTest::mouseClick(window.findChild<QPushButton*>("history_button"), Qt::LeftButton);
    HistoryWindow* opened = nullptr;
    // Looks for the visible one because the main window may still own a history window that was
    // closed earlier. With none visible the result is null, and the callers assert on that before
    // building a HistoryView.
    for (HistoryWindow* history : window.findChildren<HistoryWindow*>())
        if (history->isVisible()) opened = history;
    EXPECT_NE(opened, nullptr) << "no history window came up";
    if (opened) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opened));
    }
    return opened;
}

void CloseHistory(HistoryWindow* history) {
    QTest::mouseClick(history->findChild<QPushButton*>("close_button"), Qt::LeftButton);
    // The test runs no event loop of its own here, so pending deleteLater calls are carried out
    // explicitly. A window that deletes itself on close is then gone before the next OpenHistory
    // searches the children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened and an empty file both give no bytes; the callers' checks on
    // how the content starts fail for either.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// Field ABCDE with units up to sequence 007 of 2007; the source ABCDE_2007_005 has reserves of
// 2007 (100, 200, … 900) and of 2023, a unit split from it before there were records has one of
// 2006.
template <class Database>
void ArrangeLineage(Database& db) {
    // One template serves the SQLite and the server database, so both engines start from the same
    // rows. The IDs and quantities are what the expected cells, CSV lines and undo question are
    // worked out from; changing them here changes those.
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", kSource, "ABCDE_2007_007"})
        db.AddUnit(id, "ABCDE", "一区");
    std::vector<std::string> quantities;
    // Nine different values, so a quantity shown in the wrong column gives a wrong number. The
    // rows of the other years repeat one value because only their presence and year matter.
    for (int i = 1; i <= 9; ++i) quantities.push_back(std::to_string(100 * i));
    db.AddReserves(kSource, "ABCDE", "2007", quantities);
    db.AddReserves(kSource, "ABCDE", "2023", std::vector<std::string>(9, "7"));
    // The trailing source ID ties this row to the unit it was split from. It is the only trace of
    // that split, and the history window lists it as one without a record.
    db.AddReserves("ABCDE_2007_007", "ABCDE", "2006", std::vector<std::string>(9, "3"), kSource);
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
        ArrangeLineage(db);
    }

    // The main window on the database, shown, with the source unit selected.
    std::unique_ptr<HostWindow> Open() {
        // The session is kept in the fixture and the window is handed to the test, so the window,
        // a local of the test body, goes first. Call this once per test: a second call would
        // replace the session under the first window.
        host = std::make_unique<HostSession>(db.Path(), "储量计算单元拆分演示");
        auto window = std::make_unique<HostWindow>(*host, module);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The history button works on the selected unit, so the selection has to be made before
        // OpenHistory.
        SelectUnit(*window, kSource);
        return window;
    }

    TestDatabase db;
    MessageLog messages;
    ScriptedBoxes boxes;
    QTemporaryDir folder;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    // Declared last and so destroyed first, while the plug-in module, the message hooks and the
    // database are still there.
    std::unique_ptr<HostSession> host;
};

TEST_F(HistoryWindowTest, ShowsTheSplitsWithTheirUnitsPercentagesAndTotalsAndMarksADifference) {
    const auto window = Open();
    SplitPartially(*window);
    ASSERT_EQ(messages.questions.size(), 1) << "the partial split asks first";
    messages.questions.clear();
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    EXPECT_TRUE(history->isModal());
    EXPECT_FALSE(view.Get<QLabel>("no_history_note")->isVisible());

    // The split just made, recorded, and the older one seen through BDQ_ID.
    ASSERT_EQ(view.Splits()->rowCount(), 2);
    EXPECT_EQ(view.SplitCell(0, 0), "拆出");
    EXPECT_EQ(view.SplitCell(0, 1), "1");
    EXPECT_EQ(view.SplitCell(0, 2), "有记录");
    EXPECT_FALSE(view.SplitCell(0, 3).isEmpty());
    EXPECT_TRUE(view.SplitCell(0, 4).startsWith(QString::fromStdString(ThisUser()) + "@"))
        << view.SplitCell(0, 4).toStdString();
    EXPECT_EQ(view.SplitCell(0, 5), kSource);
    EXPECT_EQ(view.SplitCell(0, 6), "2007");
    EXPECT_EQ(view.SplitCell(0, 7), "ABCDE_2007_008（60%）、ABCDE_2007_009（30%）");
    EXPECT_EQ(view.SplitCell(0, 8), "有差异");
    EXPECT_NE(view.Splits()->item(0, 8)->background(), view.Splits()->item(0, 7)->background())
        << "the difference is marked";
    EXPECT_EQ(view.SplitCell(1, 1), "");
    EXPECT_EQ(view.SplitCell(1, 2), "无记录（由 BDQ_ID 推得）");
    EXPECT_EQ(view.SplitCell(1, 6), "2006");
    EXPECT_EQ(view.SplitCell(1, 7), "ABCDE_2007_007");
    EXPECT_EQ(view.SplitCell(1, 8), "源单元的值无记录");

    // The recorded split, selected first: its units, the source's row and the new units' totals,
    // quantity by quantity, every one of them a tenth short.
    EXPECT_TRUE(view.Label("split_heading").contains("拆分记录 1"))
        << view.Label("split_heading").toStdString();
    // Then the rest of the account: the two rows it deleted (2007, 2023) and their sum, the base
    // the shares were computed from, the 2023 row no new unit carries on and its sum.
    ASSERT_EQ(view.Units()->rowCount(), 11);
    ASSERT_EQ(view.Units()->columnCount(), 12);
    const std::vector<std::pair<QString, QString>> account = {
        {"拆分前的储量记录", QString(kSource) + "（2007）"},
        {"拆分前的储量记录", QString(kSource) + "（2023）"},
        {"拆分前合计", ""},
        {"拆分所用基数", ""},
        {"删除且无新单元承接的储量记录", QString(kSource) + "（2023）"},
        {"删除且无新单元承接合计", ""}};
    for (int row = 5; row < 11; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(view.UnitCell(row, 0), account[row - 5].first);
        EXPECT_EQ(view.UnitCell(row, 1), account[row - 5].second);
    }
    EXPECT_TRUE(view.Label("totals_verdict").contains("另有 1 条储量记录随拆分删除而没有新单元承接"))
        << view.Label("totals_verdict").toStdString();
    EXPECT_TRUE(view.Label("lineage_heading").startsWith(QString("计算单元 %1 的拆分历史：").arg(kSource)))
        << view.Label("lineage_heading").toStdString();
    EXPECT_TRUE(view.Units()->horizontalHeaderItem(3)->text().startsWith("凝析油地质储量"));
    const std::vector<std::pair<QString, QString>> lead = {{"新单元", "ABCDE_2007_008"},
                                                           {"新单元", "ABCDE_2007_009"},
                                                           {"源单元被拆分的储量记录", kSource},
                                                           {"新单元合计", ""},
                                                           {"合计比较", ""}};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(view.UnitCell(row, 0), lead[row].first);
        EXPECT_EQ(view.UnitCell(row, 1), lead[row].second);
    }
    EXPECT_EQ(view.UnitCell(0, 2), "60");
    EXPECT_EQ(view.UnitCell(1, 2), "30");
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view.UnitCell(0, 2 + i), QString::number(60 * i));
        EXPECT_EQ(view.UnitCell(1, 2 + i), QString::number(30 * i));
        EXPECT_EQ(view.UnitCell(2, 2 + i), QString::number(100 * i));
        EXPECT_EQ(view.UnitCell(3, 2 + i), QString::number(90 * i));
        EXPECT_EQ(view.UnitCell(4, 2 + i), "有差异");
        EXPECT_EQ(view.Units()->item(3, 2 + i)->background(),
                  view.Units()->item(4, 2 + i)->background());
        EXPECT_NE(view.Units()->item(3, 2 + i)->background(),
                  view.Units()->item(0, 2 + i)->background());
    }
    EXPECT_TRUE(view.Label("totals_verdict").contains("不一致（有差异）"))
        << view.Label("totals_verdict").toStdString();
    EXPECT_TRUE(view.Label("totals_verdict").contains("天然气经济可采储量"));
    EXPECT_TRUE(view.Button("undo_button")->isEnabled());

    // The unrecorded split: its unit as stored, no source values to compare with, no undo.
    view.SelectSplit(1);
    ASSERT_EQ(view.Units()->rowCount(), 2);
    EXPECT_EQ(view.UnitCell(0, 1), "ABCDE_2007_007");
    EXPECT_EQ(view.UnitCell(0, 3), "3");
    EXPECT_EQ(view.UnitCell(1, 0), "新单元合计");
    EXPECT_TRUE(view.Label("totals_verdict").contains("无法"))
        << view.Label("totals_verdict").toStdString();
    EXPECT_FALSE(view.Button("undo_button")->isEnabled());
    EXPECT_TRUE(view.Label("undo_note").contains("不能撤销"))
        << view.Label("undo_note").toStdString();
    CloseHistory(history);

    // From a new unit the lineage goes up: the split it came from.
    SelectUnit(*window, "ABCDE_2007_009");
    history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView fromNewUnit(*history);
    ASSERT_EQ(fromNewUnit.Splits()->rowCount(), 1);
    EXPECT_EQ(fromNewUnit.SplitCell(0, 0), "来源");
    EXPECT_EQ(fromNewUnit.SplitCell(0, 1), "1");
    EXPECT_EQ(fromNewUnit.SplitCell(0, 5), kSource);
    CloseHistory(history);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
}

TEST_F(HistoryWindowTest, SavesTheLineageAsCsvAndARecordAsPdfAndPrintsIt) {
    const auto window = Open();
    SplitPartially(*window);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);

    // Cancelled: nothing is written.
    view.Click("csv_button");
    view.Click("pdf_button");
    view.Click("print_button");
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    boxes.savePath = folder.filePath("沿革.csv");
    view.Click("csv_button");
    EXPECT_EQ(boxes.suggestedNames.back(), "拆分历史_ABCDE_2007_005.csv");
    const QByteArray csv = FileBytes(boxes.savePath);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF关系,记录号,状态,")) << csv.left(60).toStdString();
    const QList<QByteArray> lines = csv.split('\n');
    // The header; the recorded split's whole account: the two rows it deleted (2007 and 2023)
    // and their sum, the source row, the base the shares were computed from, its two units and
    // their totals, the 2023 row no new unit carries on and its sum; the unrecorded split's unit
    // and totals; every line ended by CR LF.
    ASSERT_EQ(lines.size(), 14) << csv.toStdString();
    EXPECT_TRUE(lines.back().isEmpty());
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_TRUE(lines[1].startsWith("拆出,1,有记录,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",2007,拆分前的储量记录,ABCDE_2007_005,,"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",2023,拆分前的储量记录,ABCDE_2007_005,,"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[5].contains(",拆分所用基数,,,100,200,")) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].contains(",ABCDE_2007_008,60,60,120,")) << lines[6].toStdString();
    EXPECT_TRUE(lines[7].contains(",ABCDE_2007_009,30,30,60,"));
    EXPECT_TRUE(lines[8].contains("有差异"));
    EXPECT_TRUE(lines[9].contains(",2023,删除且无新单元承接的储量记录,ABCDE_2007_005,,"));
    EXPECT_TRUE(lines[11].contains(",ABCDE_2007_007,,3,3,"));

    boxes.savePath = folder.filePath("记录.pdf");
    view.Click("pdf_button");
    EXPECT_EQ(boxes.suggestedNames.back(), "拆分记录_1.pdf");
    const QByteArray pdf = FileBytes(boxes.savePath);
    ASSERT_TRUE(pdf.startsWith("%PDF")) << pdf.left(20).toStdString();
    const QString text = PdfText(boxes.savePath);
    for (const char* unit : {"ABCDE_2007_008", "ABCDE_2007_009", kSource})
        EXPECT_TRUE(text.contains(unit)) << unit << " not in:\n" << text.toStdString();

    // "打印" through the print dialog: here the printer prints into a PDF.
    boxes.printPath = folder.filePath("printed.pdf");
    view.Click("print_button");
    EXPECT_TRUE(FileBytes(boxes.printPath).startsWith("%PDF"));
    EXPECT_TRUE(PdfText(boxes.printPath).contains("ABCDE_2007_008"));

    // A file that cannot be written is said, and what was there stays.
    boxes.savePath = folder.filePath("no-such-folder/记录.pdf");
    view.Click("pdf_button");
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains("无法保存文件")) << messages.errors[0].toStdString();
    CloseHistory(history);
}

// Where the database asks for approval, the window's undo is stored as a proposal: nothing else
// changes, and the window says what waits.
TEST_F(HistoryWindowTest, AnUndoUnderApprovalIsProposedAndChangesNoReservesRow) {
    const auto window = Open();
    SplitPartially(*window);
    const HostRun set =
        RunHost({"--db", QString::fromStdString(db.Path()), "--set-policy", "approval=required"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    const std::string split = db.ExactReservesDump();
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    messages.answer = true;
    view.Click("undo_button");
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    EXPECT_EQ(db.ExactReservesDump(), split);
    ASSERT_EQ(boxes.notices.size(), 1);
    EXPECT_TRUE(boxes.notices[0].contains("已提交撤销申请")) << boxes.notices[0].toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'SX'"), "1");
    CloseHistory(history);
}

TEST_F(HistoryWindowTest, AnUndoConfirmedInTheWindowPutsTheReservesTablesBackByteForByte) {
    const std::string before = db.ExactReservesDump();
    const auto window = Open();
    SplitPartially(*window);
    messages.questions.clear();
    ASSERT_TRUE(UnitsInMainWindow(*window).contains("ABCDE_2007_008"));
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);

    // 否: nothing changes.
    const std::string split = db.Dump();
    messages.answer = false;
    view.Click("undo_button");
    ASSERT_EQ(messages.questions.size(), 1);
    const QString question = messages.questions[0];
    for (const QString& part :
         {QString("撤销这次拆分（拆分记录 1）"), QString::fromStdString(ThisUser()), QString(kSource),
          QString("ABCDE_2007_008（60%）、ABCDE_2007_009（30%）"),
          QString(
              "将恢复：源单元 ABCDE_2007_005 被这次拆分删除的 2 条储量记录（统计年度 2007、2023）"),
          QString("将删除：这次拆分的 2 个新单元")})
        EXPECT_TRUE(question.contains(part)) << part.toStdString() << " not in:\n"
                                             << question.toStdString();
    EXPECT_EQ(db.Dump(), split);
    EXPECT_TRUE(boxes.notices.isEmpty());

    // 是: the rows come back as they were stored, the new units go, both windows show it.
    messages.answer = true;
    view.Click("undo_button");
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    EXPECT_EQ(db.ExactReservesDump(), before);
    ASSERT_EQ(boxes.notices.size(), 1);
    EXPECT_TRUE(boxes.notices[0].contains("撤销了这次拆分（拆分记录 1")) << boxes.notices[0].toStdString();
    EXPECT_TRUE(boxes.notices[0].contains("恢复了 2 条储量记录，删除了 2 个新单元"));
    EXPECT_FALSE(UnitsInMainWindow(*window).contains("ABCDE_2007_008"));
    EXPECT_TRUE(window->StatusText().contains("撤销了这次拆分（拆分记录 1"))
        << window->StatusText().toStdString();
    EXPECT_TRUE(view.SplitCell(0, 2).startsWith("已撤销（撤销记录 2"))
        << view.SplitCell(0, 2).toStdString();
    EXPECT_FALSE(view.Button("undo_button")->isEnabled());
    EXPECT_TRUE(view.Label("undo_note").contains("已经撤销"));
    CloseHistory(history);
}

TEST_F(HistoryWindowTest, AnUndoRefusedShowsTheReasonAndChangesNothing) {
    const auto window = Open();
    SplitPartially(*window);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    // Another engineer edits a new unit's reserves while the window is open.
    db.Exec("UPDATE AJCL43GA SET GQDZCL = GQDZCL + 1 WHERE JSDY_ID = 'ABCDE_2007_008'");
    // Taken after the other engineer's edit (180 becomes 181), so equality below means that the
    // refused undo kept the edit too. The window was loaded before it and still offers the undo;
    // the refusal must come from the values found when the button is pressed.
    const std::string edited = db.Dump();
    const std::string exact = db.ExactReservesDump();
    messages.answer = true;
    view.Click("undo_button");
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains("拆分记录 1 未撤销"))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains("新单元“ABCDE_2007_008”的储量在拆分后已被修改"))
        << messages.errors[0].toStdString();
    EXPECT_EQ(db.Dump(), edited);
    EXPECT_EQ(db.ExactReservesDump(), exact);
    EXPECT_TRUE(boxes.notices.isEmpty());
    EXPECT_TRUE(UnitsInMainWindow(*window).contains("ABCDE_2007_008"));
    EXPECT_EQ(view.SplitCell(0, 2), "有记录");
    CloseHistory(history);
}

TEST_F(HistoryWindowTest, OnlyTheNewestStandingSplitOfASourceCanBeUndone) {
    const auto window = Open();
    SplitPartially(*window);
    // The source split again, its values now taken from a unit split from it.
    SplitThroughWindow(*window, [](DialogDriver& d) {
        d.GenerateForYear("2007", "1");
        d.ComputeShare(0, "100");
        d.Click("btn_ok");
    });
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CF'"), "2");
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    ASSERT_GE(view.Splits()->rowCount(), 2);
    ASSERT_EQ(view.SplitCell(0, 1), "1");
    ASSERT_EQ(view.SplitCell(1, 1), "2");
    EXPECT_FALSE(view.Button("undo_button")->isEnabled());
    EXPECT_TRUE(view.Label("undo_note").contains("拆分记录 2"))
        << view.Label("undo_note").toStdString();
    view.SelectSplit(1);
    EXPECT_TRUE(view.Button("undo_button")->isEnabled());
    messages.answer = true;
    view.Click("undo_button");
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    ASSERT_EQ(boxes.notices.size(), 1);
    EXPECT_TRUE(boxes.notices[0].contains("撤销了这次拆分（拆分记录 2")) << boxes.notices[0].toStdString();
    // The older split is the newest standing one now.
    view.SelectSplit(0);
    EXPECT_TRUE(view.Button("undo_button")->isEnabled()) << view.Label("undo_note").toStdString();
    CloseHistory(history);
}

// The busy timeout of the connections the host opens from now on.
class BusyTimeout {
public:
    // The variable belongs to the process and is read for connections opened later, so the object
    // has to exist before Open. The destructor removes it so that later tests do not run with the
    // short wait.
    explicit BusyTimeout(const char* ms) { setenv("KELVANE_BUSY_TIMEOUT_MS", ms, 1); }
    ~BusyTimeout() { unsetenv("KELVANE_BUSY_TIMEOUT_MS"); }
};

TEST_F(HistoryWindowTest, AnUndoTheDatabaseCannotTakeShowsTheFailureAndChangesNothing) {
    const BusyTimeout timeout("100");
    const auto window = Open();
    SplitPartially(*window);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    const std::string split = db.Dump();
    // Another writer holds the database's write lock beyond the host's wait.
    db.Exec("BEGIN IMMEDIATE");
    messages.answer = true;
    view.Click("undo_button");
    db.Exec("ROLLBACK");
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith("撤销拆分失败，数据库未作任何改动："))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains("正被其他用户占用"))
        << messages.errors[0].toStdString();
    EXPECT_EQ(db.Dump(), split);
    EXPECT_TRUE(boxes.notices.isEmpty());
    EXPECT_EQ(view.SplitCell(0, 2), "有记录");
    EXPECT_TRUE(view.Button("undo_button")->isEnabled())
        << "the lock gone, the undo can be tried again";
    CloseHistory(history);
}

TEST_F(HistoryWindowTest, ADatabaseWithoutSplitHistoryShowsTheSplitsItCanSeeAndOffersNoUndo) {
    db.RemoveHistory();
    const auto window = Open();
    SplitPartially(*window);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    EXPECT_TRUE(view.Get<QLabel>("no_history_note")->isVisible());
    EXPECT_TRUE(view.Label("no_history_note").contains("--upgrade-db"));
    ASSERT_EQ(view.Splits()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(view.SplitCell(row, 2), "无记录（由 BDQ_ID 推得）");
    EXPECT_EQ(view.SplitCell(0, 6), "2006");
    EXPECT_EQ(view.SplitCell(1, 6), "2007");
    EXPECT_EQ(view.SplitCell(1, 7), "ABCDE_2007_008、ABCDE_2007_009");
    EXPECT_FALSE(view.Button("undo_button")->isEnabled());
    EXPECT_TRUE(view.Label("undo_note").contains("不记录拆分"));
    EXPECT_TRUE(view.Button("pdf_button")->isEnabled());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    CloseHistory(history);
}

// Stands outside the fixture, which arranges a SQLite file. The locals are declared in order of
// dependence, so the window goes first, then the session, the database, the module and the hooks.
TEST(PostgresHistoryWindowTest, AnUndoThroughTheWindowPutsTheServersReservesBack) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    MessageLog messages;
    ScriptedBoxes boxes;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    TestServerDatabase db;
    ArrangeLineage(db);
    const std::string before = CanonicalDump(db);
    HostSession host(db.Server(), "储量计算单元拆分演示");
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SelectUnit(window, kSource);
    SplitPartially(window);
    // Shows that the split really changed the dump; otherwise the equality after the undo would
    // prove nothing.
    ASSERT_NE(CanonicalDump(db), before);

    HistoryWindow* history = OpenHistory(window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    EXPECT_EQ(view.SplitCell(0, 2), "有记录");
    EXPECT_EQ(view.SplitCell(0, 8), "有差异");
    messages.answer = true;
    view.Click("undo_button");
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    ASSERT_EQ(boxes.notices.size(), 1);
    EXPECT_EQ(CanonicalDump(db), before);
    EXPECT_TRUE(view.SplitCell(0, 2).startsWith("已撤销"));
    CloseHistory(history);
}

// A change of the source's 2023 row made with the sqlite3 shell (7 → 9 in the first quantity):
// the window lists it as 手工修改 with the row before and after and what it changed, and its
// report, saved as PDF, holds the change and the sign-off block.
TEST_F(HistoryWindowTest, ShowsAManualChangeWithTheRowsBeforeAndAfterAndItsReport) {
    db.Exec("UPDATE AJCL43GA SET NXYDZCLTJ = 9 WHERE JSDY_ID = 'ABCDE_2007_005' AND TJND = '2023'");
    const auto window = Open();
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    HistoryView view(*history);
    int row = -1;
    for (int r = 0; r < view.Splits()->rowCount(); ++r)
        if (view.SplitCell(r, 0) == "手工修改") row = r;
    ASSERT_GE(row, 0) << "no manual change listed";
    EXPECT_EQ(view.SplitCell(row, 6), "2023");
    EXPECT_EQ(view.SplitCell(row, 7), "修改前 1 行，修改后 1 行");
    view.SelectSplit(row);
    EXPECT_TRUE(view.Label("split_heading").startsWith("手工修改记录 "))
        << view.Label("split_heading").toStdString();
    ASSERT_EQ(view.Units()->rowCount(), 3);
    EXPECT_EQ(view.UnitCell(0, 0), "手工修改前的储量记录");
    EXPECT_EQ(view.UnitCell(0, 1), "ABCDE_2007_005（2023）");
    EXPECT_EQ(view.UnitCell(0, 3), "7");
    EXPECT_EQ(view.UnitCell(1, 0), "手工修改后的储量记录");
    EXPECT_EQ(view.UnitCell(1, 3), "9");
    EXPECT_EQ(view.UnitCell(2, 0), "手工修改前后之差");
    EXPECT_EQ(view.UnitCell(2, 3), "2");
    EXPECT_EQ(view.UnitCell(2, 4), "0");
    EXPECT_FALSE(view.Button("undo_button")->isEnabled());

    boxes.savePath = folder.filePath("修改.pdf");
    view.Click("pdf_button");
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    QString text = PdfText(boxes.savePath);
    text.remove(QRegularExpression("\\s"));
    for (const char* expected : {"手工修改记录", "手工修改前后之差", "编制：", "审核：", "批准：",
                                 "第1页共1页"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(db.Path()))) << text.toStdString();
    CloseHistory(history);
}

}  // namespace
