// The demo host's main window on a real database with the real plug-in: every column in view, a
// hint on an empty database, and a status line that says what the plug-in changed, on SQLite and
// on the PostgreSQL server.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "kelvane-host/ElidedLabel.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// Opens the host's main window on a database, reads its tables and labels, and drives the
// plug-in's dialog from it with scripts, comparing the status line afterwards with the data. The
// fixture tests share one database, message log and loaded module, and call Arrange() before
// Open() where they need units, since Open() selects the source unit among the rows it finds. The
// table of StatusCase entries runs through a template, once per database engine, with a new
// database, session and window for each entry.
constexpr const char* kSource = "ABCDE_2007_005";

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr); }

    // Kept apart from SetUp() so that a test can open the window on a database without units
    // first. The long block name and the nine wide figures give the columns content that needs
    // room.
    void Arrange() {
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_001", "ABCDE", "一区");
        db.AddUnit(kSource, "ABCDE", "一个名称相当长的区块，比表头还宽");
        db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "1234567.125"));
    }
    // The main window, shown, with the source unit selected.
    std::unique_ptr<HostWindow> Open() {
        // The session lives in the fixture because the window built on it is handed to the test.
        // Another Open() replaces it, so the earlier window has to be gone by then, as it is when
        // it is local to a loop pass.
        host = std::make_unique<HostSession>(db.Path(), "储量计算单元拆分演示");
        auto window = std::make_unique<HostWindow>(*host, module);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* units = window->findChild<QTableView*>("units_table");
        // On an empty database the model has no rows, so the loop selects nothing and the window
        // is returned without a selection.
        for (int row = 0; row < units->model()->rowCount(); ++row)
            if (units->model()->index(row, 0).data().toString() == kSource) units->selectRow(row);
        return window;
    }

    void Split(HostWindow& window, const std::function<void(DialogDriver&)>& script) {
        SplitThroughWindow(window, script);
    }

    // Members are destroyed in reverse order: the session goes first, then the module, and the
    // database last, after the session that opened it.
    TestDatabase db;
    MessageLog messages;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    std::unique_ptr<HostSession> host;
};

TEST_F(HostWindowTest, EveryColumnOfBothTablesIsInViewAtItsFullWidth) {
    Arrange();
    const auto window = Open();
    for (const char* name : {"units_table", "reserves_table"}) {
        SCOPED_TRACE(name);
        auto* table = window->findChild<QTableView*>(name);
        ASSERT_NE(table, nullptr);
        ASSERT_GT(table->model()->rowCount(), 0);
        // Lets pending layout and resize events run, so that the widths below are the final ones.
        QApplication::processEvents();
        // A maximum of 0 means there is nothing to scroll to sideways.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        QHeaderView* header = table->horizontalHeader();
        for (int i = 0; i < table->model()->columnCount(); ++i) {
            SCOPED_TRACE(header->model()->headerData(i, Qt::Horizontal).toString().toStdString());
            // The right edge of a section is its position plus its size: at 300 with a size of 100
            // it ends at 400, which must not exceed the viewport's width.
            EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i),
                      table->viewport()->width());
            // The hint is the room the header's own text needs, so columns squeezed together just
            // to fit the viewport fail here.
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        }
    }
}

TEST_F(HostWindowTest, AnEmptyDatabaseSaysHowToGetTheDemoData) {
    // The empty pass has to come first: Arrange() adds to the fixture's database and nothing takes
    // the units out again.
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty database" : "database with units");
        if (!empty) Arrange();
        const auto window = Open();
        auto* hint = window->findChild<QLabel*>("empty_database_hint");
        ASSERT_NE(hint, nullptr);
        // The label exists in both passes and keeps its text; what differs is whether it is shown.
        EXPECT_EQ(hint->isVisible(), empty);
        EXPECT_TRUE(hint->text().contains("--demo-data")) << hint->text().toStdString();
    }
}

TEST_F(HostWindowTest, StatusLineSaysWhatThePlugInChanged) {
    Arrange();
    const auto window = Open();

    // Cancelled first on the same window, so that the split below also has to replace this
    // message, which the last check of the test confirms.
    Split(*window, [](DialogDriver& d) { d.Click("btn_cancle"); });
    EXPECT_TRUE(window->StatusText().contains("未写入任何数据"))
        << window->StatusText().toStdString();

    Split(*window, [](DialogDriver& d) {
        d.Generate("2");
        d.ComputeShares({"60", "40"});
        d.Click("btn_ok");
    });
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    // The new IDs are read from the database instead of being assumed. They are sorted because the
    // status line is expected to name them in that order, and the size check below guards the two
    // indexed rows.
    const auto written = db.Rows("SELECT JSDY_ID FROM AJCL43GA WHERE BDQ_ID = '" +
                                 std::string(kSource) + "' ORDER BY 1");
    ASSERT_EQ(written.size(), 2u);
    const QString status = window->StatusText();
    const QString expected = QString("写入了 2 个新单元（%1、%2），删除了 %3 的 1 条储量记录")
                                 .arg(QString::fromStdString(written[0][0]),
                                      QString::fromStdString(written[1][0]), kSource);
    EXPECT_TRUE(status.contains(expected)) << status.toStdString();
    EXPECT_FALSE(status.contains("未写入任何数据")) << status.toStdString();
}

// After a split the status line can be read whole: the database is named above the tables, not
// beside the status line; a window too narrow for the message shortens it and shows it whole as
// the tool tip.
TEST_F(HostWindowTest, StatusLineAfterACommitIsReadableWhole) {
    Arrange();
    const auto window = Open();
    Split(*window, [](DialogDriver& d) {
        d.Generate("2");
        d.ComputeShares({"60", "40"});
        d.Click("btn_ok");
    });
    ASSERT_TRUE(window->StatusText().contains("写入了 2 个新单元"))
        << window->StatusText().toStdString();
    // The layout has to take in the new message before the label's text is compared with it.
    QApplication::processEvents();

    auto* database = window->findChild<ElidedLabel*>("database_label");
    ASSERT_NE(database, nullptr);
    EXPECT_FALSE(window->statusBar()->isAncestorOf(database));
    EXPECT_EQ(database->text(), QString::fromStdString("数据库：" + db.Path()));
    auto* status = window->findChild<ElidedLabel*>("status_text");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(window->statusBar()->isAncestorOf(status));
    // The label's text is what it draws, possibly shortened, while StatusText() is the whole
    // message; equal strings mean nothing was cut.
    EXPECT_EQ(status->text(), window->StatusText())
        << "cut at the window's width " << window->width();
    EXPECT_TRUE(status->toolTip().isEmpty());

    window->resize(400, window->height());
    QApplication::processEvents();
    EXPECT_TRUE(status->text().endsWith("…")) << status->text().toStdString();
    EXPECT_EQ(status->toolTip(), window->StatusText());
}

// What the status line says a call of the plug-in changed, on either engine. While the dialog is
// up, statements of another route (a second user, another program) may change the database; then
// the user splits or cancels.
struct StatusCase {
    // Goes into the trace of a failure, which tells the cases apart as they all run inside one
    // test.
    const char* name;
    std::vector<std::string> otherRoute;
    // False presses the cancel button instead. Such a case can still expect a change, since the
    // wording follows what happened in the database and not which button closed the dialog.
    bool split;
    const char* renameSecondTo;  // a new unit's ID typed in the dialog, or nullptr
    const char* change;          // after "拆分插件已返回："
};

// The source is number 005 and the highest of its field and year, so two generated units become
// 006 and 007. A unit added to the source's field is named as new even after a cancel; additions
// in another field, and units deleted in either, give the general sentence. When both kinds
// happen, the clauses are joined by a comma.
const StatusCase kStatusCases[] = {
    {"a split of two units",
     {},
     true,
     nullptr,
     "写入了 2 个新单元（ABCDE_2007_006、ABCDE_2007_007），删除了 ABCDE_2007_005 的 1 条储量记录。"},
    {"a split with a new unit renamed to an ID of no field",
     {},
     true,
     "ZZZZZ_2007_001",
     "写入了 2 个新单元（ABCDE_2007_006、ZZZZZ_2007_001），删除了 ABCDE_2007_005 的 1 条储量记录。"},
    {"a cancelled call", {}, false, nullptr, "未写入任何数据。"},
    {"a unit of another field written by another route",
     {"INSERT INTO AJCL41A(JSDY_ID, YQT_ID) VALUES('FGHIJ_2007_002', 'FGHIJ')"},
     false,
     nullptr,
     "数据库中的计算单元有变化。"},
    {"a unit of another field deleted by another route",
     {"DELETE FROM AJCL41A WHERE JSDY_ID = 'FGHIJ_2007_001'"},
     false,
     nullptr,
     "数据库中的计算单元有变化。"},
    {"a unit of the source's field written by another route",
     {"INSERT INTO AJCL41A(JSDY_ID, YQT_ID) VALUES('ABCDE_2007_050', 'ABCDE')"},
     false,
     nullptr,
     "写入了 1 个新单元（ABCDE_2007_050）。"},
    {"a unit of the source's field deleted by another route",
     {"DELETE FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_001'"},
     false,
     nullptr,
     "数据库中的计算单元有变化。"},
    {"a unit written into the field and one deleted elsewhere by another route",
     {"INSERT INTO AJCL41A(JSDY_ID, YQT_ID) VALUES('ABCDE_2007_050', 'ABCDE')",
      "DELETE FROM AJCL41A WHERE JSDY_ID = 'FGHIJ_2007_001'"},
     false,
     nullptr,
     "写入了 1 个新单元（ABCDE_2007_050），数据库中的计算单元有变化。"},
    {"the source unit's reserve rows deleted by another route",
     {"DELETE FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005'"},
     false,
     nullptr,
     "删除了 ABCDE_2007_005 的 1 条储量记录。"},
    {"a split while another route writes a unit of another field",
     {"INSERT INTO AJCL41A(JSDY_ID, YQT_ID) VALUES('FGHIJ_2007_002', 'FGHIJ')"},
     true,
     nullptr,
     "写入了 2 个新单元（ABCDE_2007_006、ABCDE_2007_007），删除了 ABCDE_2007_005 的 1 条储量记录，"
     "数据库中的计算单元有变化。"},
};

// The change the status line names, without what the plug-in returned.
QString ChangeOnStatusLine(const QString& status) {
    const QString returned = QStringLiteral("拆分插件已返回：");
    const qsizetype at = status.indexOf(returned);
    // Returns a text that equals no expected change, so the comparison fails and shows the whole
    // status.
    if (at < 0) return "<no change named in: " + status + ">";
    // Drops the trailing bracket with the returned number, negative or not, and keeps the sentence
    // before it: "未写入任何数据。（插件返回了 0）" becomes "未写入任何数据。".
    return status.mid(at + returned.size()).remove(QRegularExpression("（插件返回了 -?\\d+）$"));
}

// Each case on a fresh database of the engine: a field with the source unit and another unit,
// a second field with one unit.
template <class Database>
void ExpectEachChangeWorded(const std::function<std::string(Database&)>& server) {
    // The log and the module serve all cases, whereas the database, session and window are made
    // anew in each pass and destroyed window first, database last.
    MessageLog messages;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        Database db;
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_001", "ABCDE", "一区");
        db.AddUnit(kSource, "ABCDE", "二区");
        // One reserves row for the source, hence the "1 条" in the expected texts.
        db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "1234567.125"));
        db.AddField("FGHIJ", "另一气田");
        db.AddUnit("FGHIJ_2007_001", "FGHIJ");

        HostSession host(server(db), "储量计算单元拆分演示");
        HostWindow window(host, module);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* units = window.findChild<QTableView*>("units_table");
        for (int row = 0; row < units->model()->rowCount(); ++row)
            if (units->model()->index(row, 0).data().toString() == kSource) units->selectRow(row);
        // Stops here if the selection failed, because the split and the expected text both depend
        // on this unit.
        ASSERT_EQ(window.SelectedUnit(), kSource);

        SplitThroughWindow(window, [&](DialogDriver& d) {
            // Runs while the dialog is open and before its button is pressed, so the change falls
            // within the call that the status line reports on.
            for (const std::string& sql : c.otherRoute) db.Exec(sql);
            if (!c.split) {
                d.Click("btn_cancle");
                return;
            }
            d.GenerateForYear("2007", "2");
            if (c.renameSecondTo) {
                // List positions count from 0, so 1 is the second new unit: ABCDE_2007_007 turns
                // into the ID typed here.
                d.ClickListItem(1);
                d.Type("ed_new", c.renameSecondTo);
                d.Click("btn_edit");
            }
            d.ComputeShares({"60", "40"});
            d.Click("btn_ok");
        });
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
        // The log outlives the pass; without clearing it, one case's error would fail the later
        // ones too.
        messages.errors.clear();
        // Compared as a whole, so an extra or missing clause fails as well.
        EXPECT_EQ(ChangeOnStatusLine(window.StatusText()).toStdString(), c.change);
    }
}

TEST(HostWindowStatusTest, EachChangeOfACallIsWordedOnSqlite) {
    // Checked before the call, since the helper builds the module straight from this variable.
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    ExpectEachChangeWorded<TestDatabase>([](TestDatabase& db) { return db.Path(); });
}

TEST(PostgresHostWindowStatusTest, EachChangeOfACallIsWordedOnTheServer) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    // Differs from the SQLite test in the database type and in what the session is opened with:
    // the server's text in place of a file path. The expected wording is the same table.
    ExpectEachChangeWorded<TestServerDatabase>([](TestServerDatabase& db) { return db.Server(); });
}

}  // namespace
