// Statements prepared once per shape: a shape rewritten into the dialect once, then every
// statement of that shape run with its own values, '' kept apart as empty text or NULL, and the
// statements the cache leaves to the long way still giving what they gave.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "database/LiteralParameters.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "database/sqlite/SqliteStatementCache.h"
#include "platform/ClientDataSet.h"

namespace {

using database::EmptyLiteral;

TEST(RewriteShapeTest, FindsEachValueAgainAfterTheRewriteAndKeepsItsOwnLiterals) {
    const auto shape =
        database::ParameteriseLiterals("select a||'x' from t where b='y'", EmptyLiteral::Text);
    ASSERT_TRUE(shape.has_value());
    // A rewrite that swaps two operands and adds a literal of its own.
    const auto engine = database::RewriteShape(*shape, [](std::string_view sql) {
        const std::string text(sql);
        const std::size_t bar = text.find("||");
        const std::size_t from = text.find(" from");
        return "select f(" + text.substr(bar + 2, from - bar - 2) + ", a, '-')" + text.substr(from);
    });
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->text, "select f(?, a, ?) from t where b=?");
    EXPECT_EQ(engine->sources, (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(engine->constants[1], "-");
}

TEST(RewriteShapeTest, RefusesARewriteThatDropsAValue) {
    const auto shape = database::ParameteriseLiterals("select 'a', 'b'", EmptyLiteral::Text);
    ASSERT_TRUE(shape.has_value());
    EXPECT_FALSE(database::RewriteShape(*shape, [](std::string_view sql) {
                     return std::string(sql.substr(0, sql.find(',')));
                 }).has_value());
}

class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<SqliteReservesDatabase>(dir_.filePath("r.db").toStdString(),
                                                       ReservesDatabase::OpenMode::CreateEmpty);
    }
    // Every row of a query, each value in its text form.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        platform::ClientDataSet data("rows");
        data.SetXMLData(db_->QueryPacket(sql));
        std::vector<std::vector<std::string>> rows;
        for (data.First(); !data.Eof(); data.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < data.FieldCount(); ++i) {
                platform::Field& field = data.Fields(i);
                row.push_back(field.IsNull() ? "<null>" : field.AsString());
            }
            rows.push_back(row);
        }
        return rows;
    }
    QTemporaryDir dir_;
    std::unique_ptr<SqliteReservesDatabase> db_;
};

TEST_F(StatementCacheTest, StatementsOfOneShapeEachRunWithTheirOwnValues) {
    const std::vector<std::string> names = {"一区", "", "it''s", "二区"};
    for (std::size_t i = 0; i < names.size(); ++i)
        db_->Execute("Insert into AJCL41A values('U" + std::to_string(i) + "','F0001','" +
                     names[i] + "','','a','b','c','d','e','f')");
    db_->Execute("Insert into AJCL43GA(JSDY_ID,TJND,GQDZCL,BDQ_ID) values('U1','2024','70.35','')");
    db_->Execute("Insert into AJCL43GA(JSDY_ID,TJND,GQDZCL,BDQ_ID) values('U2','2024','','U1')");

    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto rows =
            Rows("Select QKMC, JSDYJK from AJCL41A where JSDY_ID='U" + std::to_string(i) + "'");
        ASSERT_EQ(rows.size(), 1u);
        // A change stores '' as NULL; an apostrophe doubled in the literal is one in the value.
        EXPECT_EQ(rows[0][0], names[i].empty() ? "<null>" : i == 2 ? "it's" : names[i]);
        EXPECT_EQ(rows[0][1], "<null>");
    }
    EXPECT_EQ(Rows("Select GQDZCL, BDQ_ID from AJCL43GA where JSDY_ID='U1'"),
              (std::vector<std::vector<std::string>>{{"70.35", "<null>"}}));
    EXPECT_EQ(Rows("Select GQDZCL, BDQ_ID from AJCL43GA where JSDY_ID='U2'"),
              (std::vector<std::vector<std::string>>{{"<null>", "U1"}}));
    // A query keeps '' as empty text: || joins it.
    EXPECT_EQ(Rows("Select 'a'||''||'b' as J from dual"),
              (std::vector<std::vector<std::string>>{{"ab"}}));
    EXPECT_EQ(Rows("Select 'c'||''||'d' as J from dual"),
              (std::vector<std::vector<std::string>>{{"cd"}}));
    // Text arithmetic, rewritten once for the shape, with each statement's own numbers.
    const std::vector<std::pair<std::string, std::string>> numbered = {
        {"1", "006"}, {"7", "012"}, {"41", "046"}};
    for (const auto& [counter, expected] : numbered)
        EXPECT_EQ(
            Rows("Select LPAD(SUBSTR('X_2024_005',8,3)+'" + counter + "',3,'0') as JG from dual"),
            (std::vector<std::vector<std::string>>{{expected}}));
}

TEST_F(StatementCacheTest, AColumnWithoutAliasIsNamedAfterItsLiteralNotAPlaceholder) {
    // Such a name is no field name: the message names the column as the statement wrote it.
    for (int run = 0; run < 2; ++run) {
        try {
            db_->QueryPacket("Select 'x' from dual");
            ADD_FAILURE() << "a column named 'x' was accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("'x'"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('?'), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Rows("Select 'abc' as N from dual"),
              (std::vector<std::vector<std::string>>{{"abc"}}));
}

TEST_F(StatementCacheTest, AFailingStatementOfAKnownShapeStillFailsAndTheNextOneRuns) {
    db_->Execute("Insert into AJCL41A(JSDY_ID) values('U1')");
    EXPECT_THROW(db_->Execute("Insert into AJCL41A(JSDY_ID) values('U1')"), std::exception);
    db_->Execute("Insert into AJCL41A(JSDY_ID) values('U2')");
    EXPECT_THROW(db_->Execute("Insert into AJCL43GA(JSDY_ID,GQDZCL) values('U1','abc')"),
                 std::exception);
    db_->Execute("Insert into AJCL43GA(JSDY_ID,GQDZCL) values('U1','5')");
    EXPECT_EQ(Rows("Select count(*) as N from AJCL41A").at(0).at(0), "2");
    EXPECT_EQ(Rows("Select GQDZCL from AJCL43GA").at(0).at(0), "5");
}

// Prepares a text on db's connection, as the engine asks of the cache's prepare function.
auto PreparingOn(SqliteReservesDatabase& db) {
    return [&db](const std::string& text) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), text.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        return stmt;
    };
}

}  // namespace

// The values are bound without a copy: they stay with the use wherever it is moved, and the
// statement lets go of them when the use ends.
TEST(StatementCacheUseTest, KeepsItsBoundValuesWhenMovedAndClearsThemAtTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SqliteReservesDatabase db(dir.filePath("r.db").toStdString(),
                              ReservesDatabase::OpenMode::CreateEmpty);
    SqliteStatementCache cache;
    const auto prepare = PreparingOn(db);
    const std::string longText(100, 'L');  // kept on the heap; 's' inside the string itself
    CachedStatementUse moved;
    sqlite3_stmt* stmt = nullptr;
    {
        CachedStatementUse first = cache.Use("select '" + longText + "' as a, 's' as b", prepare);
        ASSERT_TRUE(first);
        stmt = first.get();
        CachedStatementUse second(std::move(first));
        moved = std::move(second);
    }
    ASSERT_EQ(sqlite3_step(moved.get()), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))), longText);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))), "s");
    moved = CachedStatementUse();
    char* expanded = sqlite3_expanded_sql(stmt);
    EXPECT_STREQ(expanded, "select NULL as a, NULL as b");
    sqlite3_free(expanded);
}

namespace {

// Under a decimal comma as under a point, a change's shape is rewritten once: each statement's
// values for number columns are read with the client's separator as they are bound, and the
// other values, the rewrite's own literals included, go as they stand.
TEST(StatementCacheUseTest, AChangesShapeIsRewrittenOnceAndItsNumbersReadWithTheComma) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SqliteReservesDatabase db(dir.filePath("r.db").toStdString(),
                              ReservesDatabase::OpenMode::CreateEmpty);
    SqliteStatementCache cache;
    int rewrites = 0;
    const auto rewrite = [&rewrites](std::string_view sql) {
        ++rewrites;
        const std::size_t values = sql.find("values(") + 7;
        return "select * from (values(" + std::string(sql.substr(values, sql.rfind(')') - values)) +
               ", '1,5'))";
    };
    const database::TableColumnsLookup columns = [](std::string_view table) {
        return table == "T" ? std::vector<database::TableColumn>{{"N", true}, {"S", false}}
                            : std::vector<database::TableColumn>{};
    };
    const auto text = [](sqlite3_stmt* stmt, int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return value ? std::string(value) : std::string("<null>");
    };
    struct Case {
        const char* sql;
        std::vector<std::string> row;  // N, S, K
    };
    const Case cases[] = {
        {"Insert into T(N,S) values('70,35','70,35')", {"70.35", "70,35", "1,5"}},
        {"Insert into T(N,S) values('1,5E3','a,b')", {"1.5E3", "a,b", "1,5"}},
        {"Insert into T(N,S) values('1,5,5','')", {"1,5,5", "<null>", "1,5"}},
        {"Insert into T(N,S) values('','x')", {"<null>", "x", "1,5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        CachedStatementUse use =
            cache.UseRewritten(c.sql, EmptyLiteral::Null, rewrite, PreparingOn(db), columns, ',');
        ASSERT_TRUE(use);
        ASSERT_EQ(sqlite3_step(use.get()), SQLITE_ROW);
        EXPECT_EQ(
            (std::vector<std::string>{text(use.get(), 0), text(use.get(), 1), text(use.get(), 2)}),
            c.row);
    }
    EXPECT_EQ(rewrites, 1);
    EXPECT_EQ(cache.Size(), 1u);
}

// The values list of a use that ended serves the next statement; a use still running meanwhile
// keeps its own values, whatever the cache binds for the next one.
TEST(StatementCacheUseTest, AUseKeepsItsValuesWhileTheNextStatementsAreBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SqliteReservesDatabase db(dir.filePath("r.db").toStdString(),
                              ReservesDatabase::OpenMode::CreateEmpty);
    SqliteStatementCache cache;
    const auto prepare = PreparingOn(db);
    const auto text = [](sqlite3_stmt* stmt, int column) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    };
    const std::string longText(40, 'L');  // kept on the heap
    CachedStatementUse running = cache.Use("select '" + longText + "' as a, 'r' as b", prepare);
    ASSERT_TRUE(running);
    // Statements of another shape, each ended before the next.
    for (int i = 0; i < 3; ++i) {
        const std::string value = std::to_string(i) + std::string(30, 'x');
        CachedStatementUse other = cache.Use("select '" + value + "' as c", prepare);
        ASSERT_TRUE(other);
        ASSERT_EQ(sqlite3_step(other.get()), SQLITE_ROW);
        EXPECT_EQ(text(other.get(), 0), value);
    }
    ASSERT_EQ(sqlite3_step(running.get()), SQLITE_ROW);
    EXPECT_EQ(text(running.get(), 0), longText);
    EXPECT_EQ(text(running.get(), 1), "r");
}

}  // namespace
