// Every statement of a split finds its rows through an index: none scans the unit or the
// reserves table, however many rows they hold.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "database/OracleDialect.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "kelvane-host/DemoData.h"
#include "split/Statements.h"

namespace {

// Builds a demo reserves database in a temporary directory for each test and asks SQLite how it
// would run the split statements, failing when a plan walks a table instead of searching it.
// PlanOf turns a statement into its plan lines, and both fixtures feed it their own open database.
// One suite takes named single statements and looks at four tables; the other takes ID lists of
// different lengths, rejects a scan of anything, and also requires the expected index by name. The
// statements are planned and not run, so even the delete leaves the demo rows in place.
struct PlannedStatement {
    const char* name;
    std::string sql;
};
// Printed by name: the byte dump gtest would print says nothing.
void PrintTo(const PlannedStatement& c, std::ostream* os) {
    *os << c.name;
}

// Gives one string per plan step, in SQLite's order. A statement that can't be prepared is
// recorded as a test failure here, because the empty list returned would otherwise satisfy the
// checks that look for no scan.
std::vector<std::string> PlanOf(sqlite3* db, const std::string& sql) {
    std::vector<std::string> details;
    sqlite3_stmt* stmt = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        return details;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Column 3 of a plan row is its readable detail. The text belongs to the statement and
        // lasts only until the next step, so it is copied into a string at once.
        details.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    }
    sqlite3_finalize(stmt);
    return details;
}

class QueryPlanTest : public ::testing::TestWithParam<PlannedStatement> {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and gtest then skips the test body, so db_ is not used
        // while empty.
        ASSERT_TRUE(dir_.isValid());
        db_.emplace(dir_.filePath("reserves.db").toStdString(),
                    ReservesDatabase::OpenMode::CreateEmpty);
        LoadDemoData(*db_);
    }
    // Declared before db_ so that it is destroyed after it: the database closes before its
    // directory is removed.
    QTemporaryDir dir_;
    std::optional<SqliteReservesDatabase> db_;
};

TEST_P(QueryPlanTest, SearchesByIndexAndScansNoTable) {
    // Changes run as the host sends them, with empty literals already taken as NULL.
    const std::string sql = EmptyLiteralsToNull(GetParam().sql);
    const std::vector<std::string> plan = PlanOf(db_->Handle(), sql);
    // The whole plan is joined so that a failure shows each step, not just the offending one.
    std::string all;
    for (const std::string& line : plan) all += line + "\n";
    for (const std::string& line : plan) {
        // Only the start of the line counts. A full walk through an index also starts with "SCAN
        // ", so it fails as a table walk does, while "SEARCH ..." passes.
        const bool scan = line.rfind("SCAN ", 0) == 0;
        EXPECT_FALSE(scan && line.find("AJCL41A") != std::string::npos) << all;
        EXPECT_FALSE(scan && line.find("AJCL43GA") != std::string::npos) << all;
        EXPECT_FALSE(scan && line.find("AJCL43OA") != std::string::npos) << all;
        EXPECT_FALSE(scan && line.find("AJCL40") != std::string::npos) << all;
    }
}

const std::string kUnit = "KLM01_2007_001";
// Built from kUnit, which must stay defined above it: constants in one file are initialized in
// order.
const std::vector<std::string> kUnits = {kUnit, "KLM01_2007_002", "KLM01_2007_003"};

// The first member of each entry becomes part of the test name, so names must be unique and hold
// only letters, digits or underscores. NumberingQuery appears with a year and with an empty one,
// so both forms are planned.
INSTANTIATE_TEST_SUITE_P(
    Split, QueryPlanTest,
    ::testing::Values(PlannedStatement{"Years", split::YearsQuery(kUnit)},
                      PlannedStatement{"FieldNode", split::FieldNodeQuery(kUnit)},
                      PlannedStatement{"UnitNode", split::UnitNodeQuery(kUnit)},
                      PlannedStatement{"Numbering", split::NumberingQuery(kUnit, "2007", "1")},
                      PlannedStatement{"NumberingAllYears", split::NumberingQuery(kUnit, "", "1")},
                      PlannedStatement{"NumberedUnits", split::NumberedUnitsQuery(kUnit, "2007")},
                      PlannedStatement{"SourceRows", split::SourceRowsQuery(kUnit, "2007")},
                      PlannedStatement{"LineageQuantities", split::LineageQuantitiesQuery(kUnit)},
                      PlannedStatement{"MasterRow", split::MasterRowQuery(kUnit)},
                      PlannedStatement{"ReservesDelete", split::ReservesDelete(kUnit)},
                      PlannedStatement{"UnitRows", split::UnitRowsQuery(kUnits)},
                      PlannedStatement{"UnitsReserveRows", split::UnitsReserveRowsQuery(kUnits)}),
    [](const auto& info) { return std::string(info.param.name); });

// The commit's read-back finds what it wrote through the indexes later reads use: the new units
// by the primary key of AJCL41A, their reserve rows by the JSDY_ID index of AJCL43GA, for lists
// from one ID to the most a statement takes.
class ReadBackPlanTest : public ::testing::TestWithParam<std::size_t> {
protected:
    // The IDs are numbered from 1 and padded to three digits, so a parameter of 2 gives
    // KLM01_2007_001 and KLM01_2007_002. They need no rows in the demo data, since the statements
    // are only planned.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_.emplace(dir_.filePath("reserves.db").toStdString(),
                    ReservesDatabase::OpenMode::CreateEmpty);
        LoadDemoData(*db_);
        for (std::size_t n = 1; n <= GetParam(); ++n) {
            char id[32];
            std::snprintf(id, sizeof id, "KLM01_2007_%03zu", n);
            units_.emplace_back(id);
        }
    }
    // Each step ends with a newline, which Scans relies on to find where a later step begins.
    std::string Plan(const std::string& sql) {
        std::string all;
        for (const std::string& line : PlanOf(db_->Handle(), sql)) all += line + "\n";
        return all;
    }
    QTemporaryDir dir_;
    std::optional<SqliteReservesDatabase> db_;
    std::vector<std::string> units_;
};

// True when any step starts with "SCAN ": the first is tested at position 0, later ones after a
// newline. "SEARCH A\nSCAN B\n" is caught by the second test.
bool Scans(const std::string& plan) {
    return plan.rfind("SCAN ", 0) == 0 || plan.find("\nSCAN ") != std::string::npos;
}

TEST_P(ReadBackPlanTest, NewUnitsAreFoundByThePrimaryKey) {
    const split::MasterValues master = {"KLM01", "一区", "", "", "", "", "", "", ""};
    for (const std::string& sql :
         {split::UnitRowsQuery(units_), split::UnitRowsCheckQuery(units_, master)}) {
        const std::string plan = Plan(sql);
        EXPECT_FALSE(Scans(plan)) << plan;
        // SQLite gives this automatic name to the index behind a key constraint. The text is
        // matched exactly, so renaming the table or a change in SQLite's plan wording fails the
        // test too.
        EXPECT_NE(plan.find("SEARCH AJCL41A USING INDEX sqlite_autoindex_AJCL41A_1 (JSDY_ID=?)"),
                  std::string::npos)
            << plan;
    }
}

TEST_P(ReadBackPlanTest, NewUnitsReserveRowsAreFoundByTheJsdyIdIndex) {
    const std::string plan = Plan(split::UnitsReserveRowsQuery(units_));
    EXPECT_FALSE(Scans(plan)) << plan;
    EXPECT_NE(plan.find("SEARCH AJCL43GA USING INDEX AJCL43GA_JSDY_ID (JSDY_ID=?)"),
              std::string::npos)
        << plan;
    // The same statement also reaches the unit table, and that step must be a key search as well.
    EXPECT_NE(plan.find("SEARCH AJCL41A USING INDEX sqlite_autoindex_AJCL41A_1 (JSDY_ID=?)"),
              std::string::npos)
        << plan;
}

// The list length names the test, as in "1_ids", so the three values must differ or gtest rejects
// the duplicate name.
INSTANTIATE_TEST_SUITE_P(Lists, ReadBackPlanTest,
                         ::testing::Values(std::size_t{1}, std::size_t{2},
                                           split::kUnitIdsPerStatement),
                         [](const auto& info) { return std::to_string(info.param) + "_ids"; });

}  // namespace
