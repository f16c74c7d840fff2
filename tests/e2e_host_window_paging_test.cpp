// The demo host's unit table reads its rows a page at a time: the table model on its own (rows,
// columns, headers, reading on), and the main window on a database of more units than one page.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PagedTableModel.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/harness/TestDatabase.h"

namespace {

using Row = PagedTableModel::Row;

// Rows "K000" to "K<n-1>" with a second, numeric column; counts the pages asked for.
struct NumberedRows {
    int total;
    // Counts calls, not rows, so a call that returns an empty page counts too. Tests that check it
    // hold the source in a shared_ptr, which keeps the counter they read the one their lambda
    // raises.
    int pagesRead = 0;
    // Pages go by key, not by offset: the result is up to count rows whose key sorts after
    // `after`, and an empty `after` starts at the first row. Each call walks from row 0 again.
    std::vector<Row> operator()(const std::string& after, int count) {
        ++pagesRead;
        std::vector<Row> page;
        for (int i = 0; i < total && static_cast<int>(page.size()) < count; ++i) {
            char key[16];
            // Padding to three digits makes text order equal number order, which the comparison
            // below relies on. It holds up to 1000 rows; "K1000" would sort before "K999".
            std::snprintf(key, sizeof key, "K%03d", i);
            // Skipped rows don't count towards the page. With after = "K003" and count = 4, the
            // page is K004 to K007.
            if (!after.empty() && key <= after) continue;
            page.push_back({QString::fromLatin1(key), QString::number(i * 1.5)});
        }
        return page;
    }
};

// The flag that ends each column marks it as numeric; the first test sees its effect in the
// alignment.
PagedTableModel MakeModel(int pageSize) {
    return PagedTableModel(
        {{"计算单元编号\nJSDY_ID", "JSDY_ID", false}, {"数量\nGQDZCL", "GQDZCL", true}}, pageSize);
}

TEST(PagedTableModelTest, ShowsTheFirstPageWithItsColumnsAndHeaders) {
    PagedTableModel model = MakeModel(4);
    auto rows = std::make_shared<NumberedRows>(NumberedRows{10});
    model.Reset([rows](const std::string& after, int count) { return (*rows)(after, count); });
    // Reset reads the first page itself, before any view asks for rows.
    EXPECT_EQ(rows->pagesRead, 1);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), "K000");
    // Row 3 holds 3 * 1.5.
    EXPECT_EQ(model.index(3, 1).data().toString(), "4.5");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              "计算单元编号\nJSDY_ID");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), "GQDZCL");
    // A text column returns no alignment at all, which leaves the choice to the view; only the
    // numeric one sets it.
    EXPECT_FALSE(model.index(0, 0).data(Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    // The source has a row K004, but the model knows just the rows it has read.
    EXPECT_FALSE(model.index(4, 0).isValid());
}

TEST(PagedTableModelTest, ReadsOnPageByPageUntilNoneIsLeft) {
    PagedTableModel model = MakeModel(4);
    auto rows = std::make_shared<NumberedRows>(NumberedRows{10});
    model.Reset([rows](const std::string& after, int count) { return (*rows)(after, count); });
    // Ten rows in pages of four: Reset reads 4, the first round reaches 8, the second gets a short
    // page of 2. That short page marks the end, so the third round fetches nothing and three reads
    // are enough.
    const std::vector<int> counts = {8, 10, 10};
    for (int expected : counts) {
        if (model.canFetchMore({})) model.fetchMore({});
        EXPECT_EQ(model.rowCount(), expected);
    }
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.index(9, 0).data().toString(), "K009");
    EXPECT_EQ(rows->pagesRead, 3);
}

TEST(PagedTableModelTest, FindsARowBeyondThePagesReadAndNotOneThatIsNotThere) {
    PagedTableModel model = MakeModel(3);
    model.Reset(NumberedRows{10});
    EXPECT_EQ(model.FindRow("K001"), 1);
    EXPECT_EQ(model.rowCount(), 3);
    // FindRow reads on until the key turns up. Row 7 lies in the third page of three, hence 9 rows
    // afterwards.
    EXPECT_EQ(model.FindRow("K007"), 7);
    EXPECT_EQ(model.rowCount(), 9);
    // A missing key costs reading the source to its end before -1 comes back.
    EXPECT_EQ(model.FindRow("K999"), -1);
    EXPECT_EQ(model.rowCount(), 10);
}

TEST(PagedTableModelTest, AnEmptySourceOrNoneGivesNoRows) {
    PagedTableModel model = MakeModel(4);
    model.Reset(NumberedRows{0});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore({}));
    // A null source is accepted and leaves an empty model that has nothing more to fetch.
    model.Reset(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.FindRow("K000"), -1);
}

TEST(PagedTableModelTest, APageThatFailsWhileTheViewReadsOnEndsTheReadingAndIsReported) {
    PagedTableModel model = MakeModel(4);
    int failures = 0;
    // The handler receives the exception as a pointer, so rethrowing it is how its type is
    // checked.
    model.SetFailureHandler([&](std::exception_ptr failure) {
        ++failures;
        EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
    });
    auto pages = std::make_shared<int>(0);
    model.Reset([pages](const std::string& after, int count) {
        // The first call, made by Reset, succeeds; the second, made by fetchMore, fails.
        if (++*pages > 1) throw std::runtime_error("database gone");
        return NumberedRows{10}(after, count);
    });
    ASSERT_EQ(model.rowCount(), 4);
    // A view calls fetchMore from within Qt's event handling, which exceptions must not cross, so
    // the failure goes to the handler instead.
    EXPECT_NO_THROW(model.fetchMore({}));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(model.rowCount(), 4);
    // The rows already read stay, but reading ends; otherwise a view would keep asking and report
    // the same failure repeatedly.
    EXPECT_FALSE(model.canFetchMore({}));
    // Reading that the window asks for itself raises, so its own handler shows the failure.
    EXPECT_THROW(model.Reset([](const std::string&, int) -> std::vector<Row> {
        throw std::runtime_error("database gone");
    }),
                 std::runtime_error);
}

TEST(HostWindowPagingTest, ShowsAPageOfAManyUnitDatabaseAndReadsOnAsItScrolls) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    constexpr int kUnits = 600;
    // One transaction for all the inserts spares SQLite a commit per unit.
    db.Exec("BEGIN");
    for (int i = 1; i <= kUnits; ++i) {
        char id[16];
        // An ID such as "ABCDE_2007_600" takes 14 characters and the terminator, which fits the 16
        // bytes.
        std::snprintf(id, sizeof id, "ABCDE_2007_%03d", i);
        db.AddUnit(id, "ABCDE", "区块" + std::to_string(i));
    }
    db.Exec("COMMIT");

    // The window is built from the host session and the module, so both are declared first and
    // outlive it.
    HostSession host(db.Path(), "储量计算单元拆分演示");
    PlugInModule module(qEnvironmentVariable("KELVANE_PLUGIN").toStdString());
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* units = window.findChild<QTableView*>("units_table");
    ASSERT_NE(units, nullptr);
    QAbstractItemModel* model = units->model();
    // Only bounds are checked here, so the test doesn't depend on the window's page size.
    EXPECT_LT(model->rowCount(), kUnits);
    EXPECT_GT(model->rowCount(), 0);
    EXPECT_EQ(model->index(0, 0).data().toString(), "ABCDE_2007_001");
    EXPECT_EQ(window.SelectedUnit(), "ABCDE_2007_001");
    // The status line counts the units in the database, not the rows loaded so far.
    EXPECT_TRUE(window.StatusText().contains("共 600 个计算单元"))
        << window.StatusText().toStdString();

    // Scrolling to the end makes the view fetch the next page. The limit of 100 rounds turns a
    // model that stops growing into a failed assertion below instead of an endless loop.
    for (int i = 0; i < 100 && model->rowCount() < kUnits; ++i) {
        units->scrollToBottom();
        QApplication::processEvents();
    }
    ASSERT_EQ(model->rowCount(), kUnits);
    EXPECT_EQ(model->index(kUnits - 1, 0).data().toString(), "ABCDE_2007_600");
    EXPECT_EQ(model->index(kUnits - 1, 2).data().toString(), "区块600");

    // A unit beyond the first page stays selected when the window reads the database again.
    units->selectRow(kUnits - 2);
    // Rows count from 0 and units from 1, so row 598 is unit 599.
    EXPECT_EQ(window.SelectedUnit(), "ABCDE_2007_599");
    window.Refresh();
    EXPECT_EQ(window.SelectedUnit(), "ABCDE_2007_599");
}

// A selected unit that another user removed meanwhile is not looked for page by page through the
// whole database: the window reads it again from its first page and selects the first unit.
TEST(HostWindowPagingTest, AUnitGoneMeanwhileIsNotSoughtThroughEveryPage) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    constexpr int kUnits = 600;
    db.Exec("BEGIN");
    for (int i = 1; i <= kUnits; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "ABCDE_2007_%03d", i);
        db.AddUnit(id, "ABCDE");
    }
    db.Exec("COMMIT");

    HostSession host(db.Path(), "储量计算单元拆分演示");
    PlugInModule module(qEnvironmentVariable("KELVANE_PLUGIN").toStdString());
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* units = window.findChild<QTableView*>("units_table");
    // Kept for comparison after the refresh, when 599 units still fill more than this many rows.
    const int firstPage = units->model()->rowCount();
    ASSERT_LT(firstPage, kUnits);
    units->selectRow(5);
    ASSERT_EQ(window.SelectedUnit(), "ABCDE_2007_006");

    // The row goes directly from the database, so the window still shows and selects it until
    // Refresh.
    db.Exec("DELETE FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_006'");
    window.Refresh();
    // A search for the missing unit through further pages would have left more rows loaded than
    // this.
    EXPECT_EQ(units->model()->rowCount(), firstPage);
    EXPECT_EQ(window.SelectedUnit(), "ABCDE_2007_001");
}

}  // namespace
