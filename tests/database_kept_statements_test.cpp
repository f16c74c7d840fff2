// Statements kept with a connection for its split-history procedures: taken again as they were
// left, reset and unbound; a second use of a text in use gets a statement of its own; a bounded
// number kept; none left behind when the connection's kept statements end, so it closes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>

#include "database/sqlite/SqliteKeptStatements.h"

namespace {

using database::sqlite::GiveBackStatement;
using database::sqlite::KeptStatements;
using database::sqlite::TakeStatement;

class KeptStatementsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
    void TearDown() override {
        kept_.reset();
        // Every statement finalized: a plain close succeeds.
        EXPECT_EQ(sqlite3_close(db_), SQLITE_OK);
    }
    // The statements the connection holds.
    int Open() const {
        int count = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
            ++count;
        return count;
    }
    // The first value of the statement's first row as text, "NULL" for a null.
    static std::string First(sqlite3_stmt* stmt) {
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        return text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3* db_ = nullptr;
    std::optional<KeptStatements> kept_;
};

TEST_F(KeptStatementsTest, WithoutKeptStatementsEachUseIsPreparedAndFinalized) {
    sqlite3_stmt* first = TakeStatement(db_, "SELECT 1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Open(), 1);
    GiveBackStatement(db_, first);
    EXPECT_EQ(Open(), 0);
}

TEST_F(KeptStatementsTest, AKeptStatementComesBackResetWithItsBindingsCleared) {
    kept_.emplace(db_);
    sqlite3_stmt* first = TakeStatement(db_, "SELECT ?1");
    ASSERT_NE(first, nullptr);
    sqlite3_bind_text(first, 1, "70.35", -1, SQLITE_TRANSIENT);
    EXPECT_EQ(First(first), "70.35");
    // Given back in the middle of its rows.
    GiveBackStatement(db_, first);
    EXPECT_EQ(Open(), 1);
    sqlite3_stmt* again = TakeStatement(db_, "SELECT ?1");
    EXPECT_EQ(again, first);
    EXPECT_EQ(First(again), "NULL");
    GiveBackStatement(db_, again);
    EXPECT_EQ(Open(), 1);
}

TEST_F(KeptStatementsTest, ATextInUseGetsAStatementOfItsOwnThatIsNotKept) {
    kept_.emplace(db_);
    sqlite3_stmt* outer = TakeStatement(db_, "SELECT 'a'");
    sqlite3_stmt* inner = TakeStatement(db_, "SELECT 'a'");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(outer, inner);
    EXPECT_EQ(First(outer), "a");
    EXPECT_EQ(First(inner), "a");
    GiveBackStatement(db_, inner);
    GiveBackStatement(db_, outer);
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(TakeStatement(db_, "SELECT 'a'"), outer);
    GiveBackStatement(db_, outer);
}

TEST_F(KeptStatementsTest, KeepsABoundedNumberTheMostRecentlyUsedStaying) {
    kept_.emplace(db_);
    sqlite3_stmt* often = TakeStatement(db_, "SELECT 'often'");
    GiveBackStatement(db_, often);
    for (int i = 0; i < 200; ++i) {
        // A text met once, as a record's own number makes it.
        GiveBackStatement(db_, TakeStatement(db_, "SELECT " + std::to_string(i)));
        if (i % 10 == 0) {
            EXPECT_EQ(TakeStatement(db_, "SELECT 'often'"), often) << i;
            GiveBackStatement(db_, often);
        }
    }
    EXPECT_LE(Open(), 32);
    EXPECT_GE(Open(), 2);
}

TEST_F(KeptStatementsTest, ATextThatDoesNotPrepareKeepsNothingAndLeavesTheMessage) {
    kept_.emplace(db_);
    EXPECT_EQ(TakeStatement(db_, "SELECT FROM nowhere"), nullptr);
    EXPECT_NE(std::string(sqlite3_errmsg(db_)).find("syntax error"), std::string::npos);
    EXPECT_EQ(Open(), 0);
}

TEST_F(KeptStatementsTest, EndingTheKeptStatementsFinalizesThemAndLaterUsesAreNotKept) {
    kept_.emplace(db_);
    GiveBackStatement(db_, TakeStatement(db_, "SELECT 1"));
    GiveBackStatement(db_, TakeStatement(db_, "SELECT 2"));
    EXPECT_EQ(Open(), 2);
    kept_.reset();
    EXPECT_EQ(Open(), 0);
    GiveBackStatement(db_, TakeStatement(db_, "SELECT 1"));
    EXPECT_EQ(Open(), 0);
}

TEST_F(KeptStatementsTest, EachConnectionKeepsItsOwn) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &other), SQLITE_OK);
    {
        kept_.emplace(db_);
        KeptStatements otherKept(other);
        sqlite3_stmt* mine = TakeStatement(db_, "SELECT 1");
        sqlite3_stmt* theirs = TakeStatement(other, "SELECT 1");
        EXPECT_EQ(sqlite3_db_handle(mine), db_);
        EXPECT_EQ(sqlite3_db_handle(theirs), other);
        GiveBackStatement(other, theirs);
        GiveBackStatement(db_, mine);
    }
    EXPECT_EQ(sqlite3_close(other), SQLITE_OK);
}

}  // namespace
