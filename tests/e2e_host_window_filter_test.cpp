// The demo host's unit filter, typed into the main window's filter box, on SQLite and on the
// PostgreSQL server: which units it lists, in ID order and page by page, what the status line
// counts, and that what the user types is matched as text, never as SQL or as LIKE wildcards.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "database/LiteralParameters.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "kelvane-host/UnitFilter.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// Every unit the table holds once it has read all its pages.
QStringList ListedUnits(HostWindow& window) {
    auto* units = window.findChild<QTableView*>("units_table");
    QAbstractItemModel* model = units->model();
    for (int i = 0; i < 1000 && model->canFetchMore({}); ++i) model->fetchMore({});
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row) ids << model->index(row, 0).data().toString();
    return ids;
}

// Types text into the filter box and presses Enter, as a user does.
void TypeFilter(HostWindow& window, const QString& text) {
    auto* box = window.findChild<QLineEdit*>("unit_filter");
    box->setFocus();
    box->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Delete);
    } else {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }
    QTest::keyClick(box, Qt::Key_Return);
}

struct FilterCase {
    const char* name;
    const char* typed;
    std::vector<const char*> listed;  // in ID order
};

// Field ABCDE "测试气田" and field FGHIJ "另一气田"; a unit whose ID starts with ABCDE but belongs
// to no field of AJCL40, and one with % in its ID.
const std::vector<FilterCase> kCases = {
    {"NoFilter",
     "",
     {"AB%DE_2007_001", "ABCDEX2007_009", "ABCDE_2007_001", "ABCDE_2007_002", "FGHIJ_2007_001"}},
    {"UnitIdPrefixWithUnderscoreMatchedAsText",
     "ABCDE_2007_00",
     {"ABCDE_2007_001", "ABCDE_2007_002"}},
    {"FieldIdAndIdPrefix", "ABCDE", {"ABCDEX2007_009", "ABCDE_2007_001", "ABCDE_2007_002"}},
    {"FieldName", "另一", {"FGHIJ_2007_001"}},
    {"TextInTwoFieldNames", "气田", {"ABCDE_2007_001", "ABCDE_2007_002", "FGHIJ_2007_001"}},
    {"PercentMatchedAsText", "AB%", {"AB%DE_2007_001"}},
    {"PercentAloneIsNoWildcard", "%", {}},
    {"CaseSensitive", "abcde", {}},
    {"BlanksAroundAreDropped", "  FGHIJ ", {"FGHIJ_2007_001"}},
    {"QuoteIsText", "x' OR '1'='1", {}},
    {"EscapeCharacterIsText", "AB!", {}},
};

template <class Database>
void ExpectEachFilter(const std::function<std::string(Database&)>& server) {
    MessageLog messages;
    Database db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE", "一区");
    db.AddUnit("ABCDE_2007_002", "ABCDE", "二区");
    db.AddField("FGHIJ", "另一气田");
    db.AddUnit("FGHIJ_2007_001", "FGHIJ");
    db.AddUnit("ABCDEX2007_009", "QQQQQ");
    db.AddUnit("AB%DE_2007_001", "AB%DE");
    db.AddReserves("ABCDE_2007_002", "ABCDE", "2007", std::vector<std::string>(9, "1"));

    HostSession host(server(db), "储量计算单元拆分演示");
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString selected;
    for (const FilterCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TypeFilter(window, QString::fromUtf8(c.typed));
        QStringList expected;
        for (const char* id : c.listed) expected << QString::fromUtf8(id);
        EXPECT_EQ(ListedUnits(window), expected);
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
        messages.errors.clear();
        const QString status = window.StatusText();
        EXPECT_TRUE(status.startsWith("共 5 个计算单元")) << status.toStdString();
        if (*c.typed) {
            const QString counted = QStringLiteral("，筛选“%1”得 %2 个")
                                        .arg(QString::fromUtf8(c.typed).trimmed())
                                        .arg(expected.size());
            EXPECT_TRUE(status.contains(counted)) << status.toStdString();
        }
        // The unit selected stays selected while it is listed; else the first listed is.
        if (!expected.contains(selected)) selected = expected.isEmpty() ? "" : expected.front();
        EXPECT_EQ(window.SelectedUnit(), selected.toStdString());
    }

    // A unit selected stays selected while the filter still lists it, also when the window
    // reads the database again.
    TypeFilter(window, "ABCDE");
    auto* units = window.findChild<QTableView*>("units_table");
    units->selectRow(2);
    ASSERT_EQ(window.SelectedUnit(), "ABCDE_2007_002");
    TypeFilter(window, "ABCDE_2007");
    EXPECT_EQ(window.SelectedUnit(), "ABCDE_2007_002");
    window.Refresh();
    EXPECT_EQ(window.SelectedUnit(), "ABCDE_2007_002");
    EXPECT_TRUE(window.StatusText().contains("ABCDE_2007_002 有 1 条储量记录"))
        << window.StatusText().toStdString();
}

TEST(HostWindowFilterTest, ListsWhatTheTextSelectsOnSqlite) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    ExpectEachFilter<TestDatabase>([](TestDatabase& db) { return db.Path(); });
}

TEST(PostgresHostWindowFilterTest, ListsWhatTheTextSelectsOnTheServer) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    ExpectEachFilter<TestServerDatabase>([](TestServerDatabase& db) { return db.Server(); });
}

// Two fields whose unit IDs interleave, more than a page of each: a filter on a name both fields
// share lists them all, in ID order, each once, page after page.
TEST(HostWindowFilterTest, PagesOfSeveralFieldsComeInIdOrder) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    TestDatabase db;
    db.AddField("AAAAA", "东气田");
    db.AddField("BBBBB", "西气田");
    db.AddField("CCCCC", "南油田");
    constexpr int kUnits = 700;
    QStringList expected;
    db.Exec("BEGIN");
    for (int i = 1; i <= kUnits; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "AAAAA_2007_%03d", i);
        db.AddUnit(id, i % 3 == 0 ? "CCCCC" : i % 2 ? "AAAAA" : "BBBBB");
        if (i % 3 != 0) expected << id;
    }
    db.Exec("COMMIT");
    HostSession host(db.Path(), "储量计算单元拆分演示");
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TypeFilter(window, "气田");
    EXPECT_EQ(ListedUnits(window), expected);
    EXPECT_TRUE(window.StatusText().contains(QString("筛选“气田”得 %1 个").arg(expected.size())))
        << window.StatusText().toStdString();
}

// The plan of a statement in the shape the engine prepares it: its literals bound as parameters,
// LIKE patterns and their escape character left in the text.
std::string PlanOf(sqlite3* db, const std::string& sql) {
    const auto shape = database::ParameteriseLiterals(sql, database::EmptyLiteral::Text);
    if (!shape) return "cannot take apart: " + sql;
    sqlite3_stmt* stmt = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + shape->text;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return std::string("cannot prepare: ") + sqlite3_errmsg(db);
    std::string plan;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) + "\n";
    sqlite3_finalize(stmt);
    return plan;
}

// Each statement of the filter reads the unit table through its primary key or the index on
// (YQT_ID, JSDY_ID), never by scanning it; only the field table, one row per field, is read whole.
TEST(UnitFilterPlanTest, EveryStatementKeepsToAnIndexOfTheUnitTable) {
    TestDatabase file;
    SqliteReservesDatabase db(file.Path(), ReservesDatabase::OpenMode::Existing);
    UnitFilter filter("KLM01_20%");
    filter.SetFields({"KLM01", "KLM02", "DN201"});
    UnitFilter idOnly("KLM01_2007");
    const std::string select = "JSDY_ID, YQT_ID, QKMC";
    const std::vector<std::pair<const char*, std::string>> statements = {
        {"Fields", filter.FieldsStatement()},
        {"FirstPage", filter.PageStatement(select, "", 256)},
        {"NextPage", filter.PageStatement(select, "KLM01_2007_300", 256)},
        {"IdOnlyPage", idOnly.PageStatement(select, "KLM01_2007_300", 256)},
        {"CountById", filter.CountStatements().at(0)},
        {"CountByField", filter.CountStatements().at(1)},
        {"Contains", filter.ContainsStatement("KLM01_2007_001")},
    };
    for (const auto& [name, sql] : statements) {
        SCOPED_TRACE(name);
        const std::string plan = PlanOf(db.Handle(), sql);
        EXPECT_EQ(plan.find("cannot"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SCAN AJCL41A"), std::string::npos) << plan << sql;
        const std::string kind = name;
        if (kind == "Fields") continue;
        EXPECT_NE(plan.find("SEARCH AJCL41A"), std::string::npos) << plan;
        // The prefix is a range of the key, not a LIKE tried on each row; a field's units a
        // range of its index.
        if (kind != "CountByField" && kind != "Contains") {
            EXPECT_NE(plan.find("(JSDY_ID>? AND JSDY_ID<?)"), std::string::npos) << plan;
        }
        if (kind == "FirstPage" || kind == "CountByField") {
            EXPECT_NE(plan.find("INDEX AJCL41A_YQT_ID (YQT_ID=?"), std::string::npos) << plan;
        }
    }
}

}  // namespace
