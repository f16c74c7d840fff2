// The reserves database itself: opening and creating files, refusing wrong ones, result packets,
// single statements and transactions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "database/DatabaseError.h"
#include "database/BusyTimeout.h"
#include "database/sqlite/SqliteFailure.h"
#include "database/sqlite/SqliteOpenCheck.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "kelvane-host/DemoData.h"
#include "platform/ClientDataSet.h"
#include "platform/XmlPacket.h"
#include "support/DamagedPage.h"
#include "support/crash_child/DatabaseFile.h"

namespace {

using platform::FieldType;
using ::testing::HasSubstr;
using ::testing::Not;
using Mode = ReservesDatabase::OpenMode;

// Gives each test a temporary folder of its own and the means to open a database in it by path.
// The tests open databases in inner scopes, because a connection closes only when its object goes
// out of scope, and a file has to be closed before it is damaged, write-protected or opened
// afresh.
class ReservesDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // The message of the exception that opening path in mode raises; empty when it opens.
    static std::string OpenError(const std::string& path, Mode mode) {
        // The connection lives only inside the try block, so it is closed again before the
        // function returns and the caller can reopen or measure the file. Success is the empty
        // string, so a test for a good file compares with "".
        try {
            SqliteReservesDatabase db(path, mode);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    // A database with the schema minus one object, made with SQLite alone.
    void CreateWithout(const std::string& path, const char* missing) {
        { SqliteReservesDatabase full(path, Mode::CreateEmpty); }
        // The table is dropped over a plain SQLite connection, after the scope above has closed
        // the full database. A failed ASSERT leaves only the function it stands in, which must
        // return void for it to compile.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string drop = std::string("DROP TABLE ") + missing;
        ASSERT_EQ(sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The folder is deleted with this member. Members of a derived fixture are destroyed before
    // those of its base, so a database held there is closed before its folder goes.
    QTemporaryDir dir_;
};

// A new database has to pass the same checks as an existing one: after the inner scope closes it,
// it is opened once more in Existing mode. Even without rows, each query has to give a packet that
// can be read.
TEST_F(ReservesDatabaseTest, CreateEmptyMakesTheSchemaWithoutRows) {
    const std::string path = Path("new.db");
    {
        SqliteReservesDatabase db(path, Mode::CreateEmpty);
        for (const char* table : {"AJCL40", "AJCL41A", "AJCL41A_Q_V", "AJCL43GA", "AJCL43OA"}) {
            const platform::Packet packet =
                platform::ReadPacket(db.QueryPacket(std::string("Select * from ") + table));
            EXPECT_TRUE(packet.rows.empty()) << table;
        }
        // SQLite has no built-in dual, so the schema has to supply it. It must hold exactly one
        // row: with none, a Select of constants from it would return nothing, with two it would
        // return each result twice.
        const platform::Packet dual = platform::ReadPacket(db.QueryPacket("Select * from dual"));
        EXPECT_EQ(dual.rows.size(), 1u);
    }
    EXPECT_EQ(OpenError(path, Mode::Existing), "");
}

// The order matters as much as the names: an Insert without a column list fills the columns by
// position, so a moved column would put values into the wrong fields without an error.
TEST_F(ReservesDatabaseTest, UnitTableHasTheTenColumnsInOrder) {
    SqliteReservesDatabase db(Path("new.db"), Mode::CreateEmpty);
    const platform::Packet packet = platform::ReadPacket(db.QueryPacket("Select * from AJCL41A"));
    std::vector<std::string> names;
    for (const auto& field : packet.fields) names.push_back(field.name);
    EXPECT_THAT(names, ::testing::ElementsAre("JSDY_ID", "YQT_ID", "QKMC", "JSDYJK", "JSDYCW",
                                              "YQLX", "CLLY", "FXND", "SBND", "CLLX"));
}

TEST_F(ReservesDatabaseTest, OpenOrCreateGivesMissingAndEmptyFilesTheSchema) {
    const std::string missing = Path("missing.db");
    { SqliteReservesDatabase db(missing, Mode::OpenOrCreate); }
    EXPECT_EQ(OpenError(missing, Mode::Existing), "");

    // Creating the stream and closing it leaves a file of zero bytes. OpenOrCreate has to treat it
    // like a missing file, although it exists; a file with other content is refused, as the
    // text2.db case below shows.
    const std::string empty = Path("empty.db");
    std::ofstream(empty).close();
    { SqliteReservesDatabase db(empty, Mode::OpenOrCreate); }
    EXPECT_EQ(OpenError(empty, Mode::Existing), "");

    // A database that already has the schema keeps its rows.
    {
        SqliteReservesDatabase db(missing, Mode::OpenOrCreate);
        db.Execute("Insert into AJCL40 values('ABCDE','测试气田')");
    }
    // The file is opened again after the row was stored. A schema laid down anew would show here
    // as zero rows instead of one.
    SqliteReservesDatabase again(missing, Mode::OpenOrCreate);
    EXPECT_EQ(platform::ReadPacket(again.QueryPacket("Select * from AJCL40")).rows.size(), 1u);
}

struct BadFile {
    // Serves both as the file's name in the temporary folder and, up to the dot, as the test's
    // name, so that part must be unique and made of letters, digits or underscores.
    const char* name;
    Mode mode;
    const char* content;  // nullptr: no file; "-": lacking AJCL43OA
    const char* message;
};
// Printed by name: the byte dump gtest would print says nothing.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class BadDatabaseTest : public ReservesDatabaseTest,
                        public ::testing::WithParamInterface<BadFile> {};

// Builds the file as the case describes, tries to open it, and then checks that the refusal
// neither created, removed nor resized anything. The message must give the path as well as the
// cause, so that a user can tell which file was meant.
TEST_P(BadDatabaseTest, IsRefusedWithAClearMessageAndLeftAsItWas) {
    const BadFile& c = GetParam();
    const std::string path = Path(c.name);
    // The marker is compared as a string, not by pointer. It has to be tested before the general
    // branch, which would otherwise write a file holding just the dash.
    if (c.content && std::string(c.content) == "-") {
        CreateWithout(path, "AJCL43OA");
    } else if (c.content) {
        std::ofstream(path, std::ios::binary) << c.content;
    }
    // file_size throws for a file that does not exist, so the missing-file case takes 0 and skips
    // the size comparison at the end.
    const auto sizeBefore = c.content ? std::filesystem::file_size(path) : 0;

    const std::string message = OpenError(path, c.mode);
    EXPECT_THAT(message, HasSubstr(c.message));
    EXPECT_THAT(message, HasSubstr(path));

    // Holds in both directions: a missing file must not appear through the failed open, and a file
    // that was there must not be deleted by it.
    EXPECT_EQ(std::filesystem::exists(path), c.content != nullptr);
    if (c.content) {
        EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
    }
}

// The text2.db case comes close to a real SQLite header and is not empty, so OpenOrCreate must
// refuse it rather than lay a schema over it. The taken.db case shows that CreateEmpty refuses a
// file because it exists; its content plays no part in the expected message.
INSTANTIATE_TEST_SUITE_P(
    Files, BadDatabaseTest,
    ::testing::Values(BadFile{"text.db", Mode::Existing,
                              "这不是一个数据库文件，只是一段文字。 0123456789abcdef",
                              "不是储量数据库：file is not a database"},
                      BadFile{"text2.db", Mode::OpenOrCreate, "SQLite format 2\nnot really",
                              "不是储量数据库：file is not a database"},
                      BadFile{"lacking.db", Mode::Existing, "-", "缺少表 AJCL43OA"},
                      BadFile{"missing.db", Mode::Existing, nullptr, "不存在"},
                      BadFile{"taken.db", Mode::CreateEmpty, "anything", "已存在"}),
    [](const auto& info) {
        // GoogleTest allows no dot in a test name, so the extension is cut off: "lacking.db"
        // becomes "lacking".
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

// The folders above the file do not exist, and opening must not create them on the way.
TEST_F(ReservesDatabaseTest, AFileThatCannotBeCreatedLeavesNothing) {
    const std::string path = Path("no/such/folder/new.db");
    EXPECT_THAT(OpenError(path, Mode::CreateEmpty), HasSubstr("无法新建储量数据库"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReservesDatabaseTest, AWriteProtectedFileIsReadButNotWritten) {
    const std::string path = Path("readonly.db");
    {
        SqliteReservesDatabase db(path, Mode::CreateEmpty);
        db.Execute("Insert into AJCL40 values('ABCDE','测试气田')");
    }
    // The permissions change only after the writing connection is closed, so the next open meets a
    // protected file from the start. That open has to succeed, which means it may not depend on
    // writing to the file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    SqliteReservesDatabase db(path, Mode::Existing);
    EXPECT_EQ(platform::ReadPacket(db.QueryPacket("Select * from AJCL40")).rows.size(), 1u);
    try {
        db.Execute("Delete from AJCL40");
        FAIL() << "a write-protected database was written";
    } catch (const std::runtime_error& e) {
        // The message carries both the Chinese wording and SQLite's own "readonly" text; each is
        // checked separately.
        EXPECT_THAT(e.what(), HasSubstr("只读"));
        EXPECT_THAT(e.what(), HasSubstr("readonly"));
    }
    // The refused Delete must leave the connection usable for reading, and the row in place.
    EXPECT_EQ(platform::ReadPacket(db.QueryPacket("Select * from AJCL40")).rows.size(), 1u);
}

// ---------------------------------------------------------------------------------------------

class OpenDatabaseTest : public ReservesDatabaseTest {
protected:
    // The base SetUp runs first because Path needs the temporary folder.
    void SetUp() override {
        ReservesDatabaseTest::SetUp();
        db_.emplace(Path("reserves.db"), Mode::CreateEmpty);
    }
    // The flag picks the entry point, since queries and changes follow different rules: a Delete
    // sent through QueryPacket is refused for being a change. The result is empty on success. An
    // exception not derived from std::runtime_error passes through and fails the test by itself.
    std::string Failure(const std::string& sql, bool query) {
        try {
            if (query) {
                db_->QueryPacket(sql);
            } else {
                db_->Execute(sql);
            }
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
    // Optional because the path is known only once the folder exists, so SetUp constructs the
    // database in place.
    std::optional<SqliteReservesDatabase> db_;
};

TEST_F(OpenDatabaseTest, PacketFieldsCarryTypesAndWidths) {
    db_->Execute("Create table T(N INTEGER, R REAL, S TEXT) STRICT");
    db_->Execute("Insert into T values(42, 2.5, 'x')");
    // AJCL41A is empty, so the left join keeps the one row of T and fills the AJCL41A columns with
    // nulls. Their widths, 14 and 60, can then come only from the declared columns, not from
    // values.
    const platform::Packet packet = platform::ReadPacket(
        db_->QueryPacket("Select N, R, S, AJCL41A.JSDY_ID, AJCL41A.QKMC as Q, 1+1 as E, 0.5 as H "
                         "from T left join AJCL41A on 1=1"));
    ASSERT_EQ(packet.fields.size(), 7u);
    // A text column without a declared width is as wide as its longest value.
    const std::vector<std::pair<FieldType, int>> expected = {
        {FieldType::Int64, 0},   {FieldType::Float, 0},   {FieldType::String, 1},
        {FieldType::String, 14}, {FieldType::String, 60}, {FieldType::String, 1},
        {FieldType::String, 3}};
    // The last two columns are expressions without a declared type. They arrive as text as wide as
    // their value: 1+1 gives "2" with width 1, and 0.5 gives "0.5" with width 3.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(packet.fields[i].type, expected[i].first) << packet.fields[i].name;
        EXPECT_EQ(packet.fields[i].width, expected[i].second) << packet.fields[i].name;
    }
    EXPECT_EQ(packet.fields[3].name, "JSDY_ID");
    EXPECT_EQ(packet.fields[4].name, "Q");
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0][0], platform::Value(std::int64_t{42}));
    EXPECT_EQ(packet.rows[0][1], platform::Value(2.5));
    EXPECT_TRUE(platform::IsNull(packet.rows[0][3]));
    EXPECT_EQ(packet.rows[0][5], platform::Value(std::string("2")));  // an expression is text
    EXPECT_EQ(packet.rows[0][6], platform::Value(std::string("0.5")));
}

// Both tables have JSDY_ID and YQT_ID, and a packet's fields are looked up by name, so the second
// occurrence gets the suffix _1. Both tables are empty here: the names must not depend on there
// being rows.
TEST_F(OpenDatabaseTest, DuplicateColumnNamesAreMadeUnique) {
    const platform::Packet packet = platform::ReadPacket(
        db_->QueryPacket("Select * from AJCL41A, AJCL43GA where AJCL41A.JSDY_ID=AJCL43GA.JSDY_ID"));
    std::vector<std::string> names;
    for (const auto& field : packet.fields) names.push_back(field.name);
    EXPECT_THAT(names, ::testing::Contains("JSDY_ID_1"));
    EXPECT_THAT(names, ::testing::Contains("YQT_ID_1"));
}

// One statement that must be refused, the entry point it goes through, and a part of the expected
// message. The name becomes the test's name, so it may hold no spaces or punctuation.
struct RefusedStatement {
    const char* name;
    const char* sql;
    bool query;
    const char* message;
};
// Printed by name: the byte dump gtest would print says nothing.
void PrintTo(const RefusedStatement& c, std::ostream* os) {
    *os << c.name;
}

class RefusedStatementTest : public OpenDatabaseTest,
                             public ::testing::WithParamInterface<RefusedStatement> {};

// The row stored first is the witness. With StackedChange, running only the first statement would
// turn its name into 'x', and running both would remove it, so checking the count and the name
// catches a partly executed text too.
TEST_P(RefusedStatementTest, FailsWithAClearMessageAndChangesNothing) {
    db_->Execute("Insert into AJCL40 values('ABCDE','测试气田')");
    EXPECT_THAT(Failure(GetParam().sql, GetParam().query), HasSubstr(GetParam().message));
    const platform::Packet packet = platform::ReadPacket(db_->QueryPacket("Select * from AJCL40"));
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0][1], platform::Value(std::string("测试气田")));
}

// Two cases are less plain than the rest. Empty holds a comment only, which counts as no statement
// at all. NameNotUsable is valid SQL, but count(*) cannot serve as a field name, so the message
// asks for an alias.
INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedStatementTest,
    ::testing::Values(
        RefusedStatement{"StackedChange", "Update AJCL40 set YQTHYQGZ='x'; Delete from AJCL40",
                         false, "一次只能执行一条语句"},
        RefusedStatement{"StackedQuery", "Select 1 as A; Delete from AJCL40", true,
                         "一次只能执行一条语句"},
        RefusedStatement{"TrailingGarbage", "Select 1 as A garbage here", true, "数据库错误"},
        RefusedStatement{"ChangeThroughQuery", "Delete from AJCL40", true, "只能读取数据"},
        RefusedStatement{"Empty", "  -- nothing\n", false, "语句为空"},
        RefusedStatement{"SyntaxError", "Delete fro AJCL40", false, "syntax error"},
        RefusedStatement{"NoSuchTable", "Select * from AJCL99", true, "no such table: AJCL99"},
        RefusedStatement{"NameNotUsable", "Select count(*) from AJCL40", true, "别名"}),
    [](const auto& info) { return std::string(info.param.name); });

// The other side of the stacked-statement refusals: what follows the first statement is accepted
// as long as it is only semicolons, blanks or comments.
TEST_F(OpenDatabaseTest, TrailingSemicolonsAndCommentsAreAccepted) {
    EXPECT_EQ(Failure("Insert into AJCL40 values('ABCDE','x'); -- done\n", false), "");
    EXPECT_EQ(Failure("Select * from AJCL40 ;  /* all */", true), "");
}

// The two inserts use different keys, so the final row tells which transaction was kept: BBBBB
// alone means that the first was undone and the second stored. Rollback after Commit has to be
// harmless, so that callers may roll back without asking first.
TEST_F(OpenDatabaseTest, TransactionsCommitAndRollBack) {
    EXPECT_FALSE(db_->InTransaction());
    db_->StartTransaction();
    EXPECT_TRUE(db_->InTransaction());
    db_->Execute("Insert into AJCL40 values('AAAAA','a')");
    db_->Rollback();
    EXPECT_FALSE(db_->InTransaction());
    db_->StartTransaction();
    db_->Execute("Insert into AJCL40 values('BBBBB','b')");
    db_->Commit();
    db_->Rollback();  // nothing open: nothing happens
    const platform::Packet packet = platform::ReadPacket(db_->QueryPacket("Select * from AJCL40"));
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0][0], platform::Value(std::string("BBBBB")));
}

TEST_F(OpenDatabaseTest, DemoDataLoadsAndCoversTheCasesOfASplit) {
    LoadDemoData(*db_);
    // The text goes straight after "from", so it may be a table with a condition or a subquery in
    // parentheses. The alias N is required, because a bare count(*) is refused as a field name.
    auto count = [this](const std::string& where) {
        platform::ClientDataSet cds;
        cds.SetXMLData(db_->QueryPacket("Select count(*) as N from " + where));
        return cds.FieldByName("N").AsInteger();
    };
    EXPECT_GE(count("AJCL40"), 3);
    EXPECT_EQ(count("(Select distinct YQT_ID from AJCL43OA)"), 2);
    EXPECT_GE(count("AJCL43GA where BDQ_ID is not null"), 1);
    // Inside an SQL string two quotes stand for one, so the pattern finds names containing an
    // apostrophe. Such a name makes a statement fail if it is put in without doubling the quote.
    EXPECT_GE(count("AJCL41A where QKMC like '%''%'"), 1);
    EXPECT_GE(count("AJCL43GA where NXYJJKCCLZL is null"), 1);
    EXPECT_EQ(count("(Select distinct TJND from AJCL43GA where TJND between '2023' and '2025')"),
              3);
    // A unit ID is the field's five characters, the year and a number, joined by underscores:
    // ABCDE_2007_005 has 5+1+4+1+3 = 14 characters, and its first five are the field ID ABCDE.
    // Both counts look for rows that break this, so they must be 0.
    EXPECT_EQ(count("AJCL41A where length(JSDY_ID) <> 14"), 0);
    EXPECT_EQ(count("AJCL41A where YQT_ID <> substr(JSDY_ID,1,5)"), 0);
}

// ---------------------------------------------------------------------------------------------

TEST_F(OpenDatabaseTest, EveryConnectionChecksTheCellsOfThePagesItReads) {
    // The setting belongs to the connection and is not stored in the file, so it has to be read
    // through the database's own handle; a second connection would report its own value.
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_->Handle(), "PRAGMA cell_size_check", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
}

// The parameter names the object in the file whose first cell is damaged.
class DamagedFileTest : public ReservesDatabaseTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedFileTest, IsRefusedAtOpenAndLeftAsItWas) {
    const std::string path = Path("damaged.db");
    {
        SqliteReservesDatabase db(path, Mode::CreateEmpty);
        LoadDemoData(db);
        // With the rollback journal, all content is in the main file and none in a -wal file
        // beside it. The bytes damaged next are therefore the ones a reader gets, and the
        // comparison at the end covers the whole database.
        db.Execute("PRAGMA journal_mode = DELETE");
    }
    ASSERT_TRUE(DamageFirstCell(path, GetParam()));
    // Guards the fixture: without real damage the refusal below would prove nothing.
    ASSERT_NE(DatabaseFile(path).IntegrityCheck(), "ok") << "the fixture damaged nothing";
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    try {
        SqliteReservesDatabase db(path, Mode::Existing);
        // ADD_FAILURE rather than FAIL, so the test goes on and still compares the file's bytes.
        ADD_FAILURE() << "a damaged file was opened";
    } catch (const database::DatabaseError& e) {
        EXPECT_EQ(e.Kind(), database::ErrorKind::Damaged) << e.what();
        // SQLite may report an extended code, whose low byte is the primary one.
        // SQLITE_CORRUPT_INDEX, for example, is 779, and 779 & 0xff is 11, which is
        // SQLITE_CORRUPT.
        EXPECT_EQ(e.EngineCode() & 0xff, SQLITE_CORRUPT);
        EXPECT_THAT(e.what(), HasSubstr("已损坏"));
        EXPECT_THAT(e.what(), HasSubstr(path));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

INSTANTIATE_TEST_SUITE_P(ReservePages, DamagedFileTest,
                         ::testing::Values("AJCL43GA", "AJCL43GA_JSDY_ID", "AJCL43GA_BDQ_ID"));

// Both limits are inclusive: a file of exactly the limit still gets the deeper check, and one page
// more moves it to the next lighter one.
TEST(OpenCheckTest, DepthFollowsTheFileSize) {
    using database::sqlite::OpenCheck;
    using database::sqlite::OpenCheckFor;
    EXPECT_EQ(OpenCheckFor(1), OpenCheck::Integrity);
    EXPECT_EQ(OpenCheckFor(database::sqlite::kIntegrityCheckPages), OpenCheck::Integrity);
    EXPECT_EQ(OpenCheckFor(database::sqlite::kIntegrityCheckPages + 1), OpenCheck::Quick);
    EXPECT_EQ(OpenCheckFor(database::sqlite::kQuickCheckPages), OpenCheck::Quick);
    EXPECT_EQ(OpenCheckFor(database::sqlite::kQuickCheckPages + 1), OpenCheck::SmallTables);
    EXPECT_EQ(OpenCheckFor(46356), OpenCheck::SmallTables);  // the 1,000,000-row database
}

// In a file too large for a whole check at open, the schema and the field tables are checked while
// they fit in a budget of pages, not whatever their size: a damaged AJCL40 is found when it fits,
// and left to the checks on reading when it does not.
TEST_F(ReservesDatabaseTest, TheSmallTablesAreCheckedWhileTheyFitTheirBudgetOfPages) {
    const std::string path = Path("fields.db");
    {
        SqliteReservesDatabase db(path, Mode::CreateEmpty);
        LoadDemoData(db);
        db.Execute("PRAGMA journal_mode = DELETE");
    }
    ASSERT_TRUE(DamageFirstCell(path, "AJCL40"));
    // Opened with SQLite alone, so that the test can choose the budget itself and no check at open
    // comes first. Read-only access keeps the damaged file as it is.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    using database::sqlite::SmallTablesFindings;
    EXPECT_FALSE(SmallTablesFindings(db, database::sqlite::kSmallTablesPages).empty());
    // The schema fits in one page, the damaged table with its index in no fewer than two.
    EXPECT_TRUE(SmallTablesFindings(db, 1).empty());
    // With a budget of 0 not even the schema's single page fits. An empty result therefore says
    // only that nothing was found in what was checked, not that the file is whole: the same damage
    // is reported under the full budget above.
    EXPECT_TRUE(SmallTablesFindings(db, 0).empty());
    sqlite3_close(db);
}

struct BusyTimeoutCase {
    const char* text;
    int expected;  // -1: refused
};

// Unset and empty both give the default of 5000, while "0" is a value of its own. The bounds 0 and
// 600000 are accepted and 600001 is not. The twenty-digit number exceeds 64 bits and must be
// refused, not wrapped. " 5", "+5" and "12ms" are there because the strtol family would take a
// number from each of them.
TEST(BusyTimeoutTest, AcceptsWholeMillisecondsInRangeAndRefusesTheRest) {
    const std::vector<BusyTimeoutCase> cases = {
        {nullptr, 5000}, {"", 5000},         {"0", 0},
        {"250", 250},    {"600000", 600000}, {"abc", -1},
        {"-5", -1},      {"600001", -1},     {"99999999999999999999", -1},
        {"12ms", -1},    {" 5", -1},         {"5.5", -1},
        {"+5", -1}};
    for (const BusyTimeoutCase& c : cases) {
        // A null pointer cannot be streamed as text, so the unset case gets a label.
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        if (c.expected >= 0) {
            EXPECT_EQ(database::BusyTimeoutFromText(c.text), c.expected);
            continue;
        }
        try {
            database::BusyTimeoutFromText(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const database::DatabaseError& e) {
            EXPECT_THAT(e.what(), HasSubstr("KELVANE_BUSY_TIMEOUT_MS"));
            EXPECT_THAT(e.what(), HasSubstr("0 到 600000"));
            // The text is never null here: the unset case expects 5000 and has already left
            // through the continue above.
            EXPECT_THAT(e.what(), HasSubstr(c.text));
        }
    }
}

TEST_F(ReservesDatabaseTest, AnInvalidBusyTimeoutRefusesTheOpenAndCreatesNothing) {
    const std::string path = Path("new.db");
    // The environment belongs to the whole process, so the variable is removed right after the
    // open and before the expectations. OpenError turns the exception into a string, so the
    // removal is reached even though the open fails.
    ASSERT_EQ(setenv("KELVANE_BUSY_TIMEOUT_MS", "abc", 1), 0);
    const std::string message = OpenError(path, Mode::OpenOrCreate);
    unsetenv("KELVANE_BUSY_TIMEOUT_MS");
    EXPECT_THAT(message, HasSubstr("KELVANE_BUSY_TIMEOUT_MS"));
    // OpenOrCreate would normally create this file, so its absence shows that the setting is
    // checked before anything is written.
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct FirstQueryCase {
    const char* name;
    int code;
    int systemErrno;
    database::sqlite::SideFiles sideFiles;
    database::ErrorKind kind;
    const char* words;
};

// SQLite's code alone does not settle the cause. SQLITE_IOERR_SHMSIZE means a full disk with
// ENOSPC but a file-size limit with EFBIG. SQLITE_FULL without a system error is decided by the
// side files, yet ENOSPC wins even when a file is at the limit. SQLITE_CANTOPEN with ENOENT
// likewise splits into a read-only folder and a missing -shm.
TEST(FirstQueryFailureTest, IsWordedByItsCause) {
    using database::ErrorKind;
    const database::sqlite::SideFiles writable;
    // These flags are set by position, so reordering the members of SideFiles would change the
    // cases without a compile error. The fifth is given only for atFileSizeLimit; elsewhere it
    // keeps its default.
    const database::sqlite::SideFiles readOnlyFolder{false, false, false, true};
    const database::sqlite::SideFiles walWithoutShm{false, true, false, true};
    const database::sqlite::SideFiles shmNotWritable{true, true, true, false};
    const database::sqlite::SideFiles atFileSizeLimit{true, true, true, true, true};
    const std::vector<FirstQueryCase> cases = {
        {"not a database", SQLITE_NOTADB, 0, writable, ErrorKind::Damaged, "不是储量数据库"},
        {"damaged", SQLITE_CORRUPT, 0, writable, ErrorKind::Damaged, "已损坏"},
        {"full disk", SQLITE_IOERR_SHMSIZE, ENOSPC, writable, ErrorKind::DiskFull, "磁盘已满"},
        {"full disk by SQLite", SQLITE_FULL, 0, writable, ErrorKind::DiskFull, "磁盘已满"},
        {"file-size limit", SQLITE_IOERR_SHMSIZE, EFBIG, writable, ErrorKind::FileSizeLimit,
         "ulimit -f"},
        {"file-size limit cutting a write short", SQLITE_FULL, 0, atFileSizeLimit,
         ErrorKind::FileSizeLimit, "ulimit -f"},
        {"full disk with a file at the file-size limit", SQLITE_IOERR_SHMSIZE, ENOSPC,
         atFileSizeLimit, ErrorKind::DiskFull, "磁盘已满"},
        {"read-only folder or mount", SQLITE_CANTOPEN, ENOENT, readOnlyFolder, ErrorKind::ReadOnly,
         "是只读的"},
        {"missing -shm", SQLITE_CANTOPEN, ENOENT, walWithoutShm, ErrorKind::ReadOnly,
         "缺少共享内存文件“/data/reserves.db-shm”"},
        {"-shm not writable", SQLITE_READONLY_CANTINIT, EACCES, shmNotWritable, ErrorKind::ReadOnly,
         "不可写"},
        {"lock", SQLITE_BUSY, 0, writable, ErrorKind::Busy, "锁定"},
        {"anything else", SQLITE_IOERR_READ, EIO, writable, ErrorKind::Other, "无法读取"},
    };
    for (const FirstQueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const database::DatabaseError error = database::sqlite::FirstQueryFailure(
            "/data/reserves.db", c.code, c.systemErrno, "engine text", c.sideFiles);
        EXPECT_EQ(error.Kind(), c.kind) << error.what();
        // The code is passed on unreduced, extended codes such as SQLITE_READONLY_CANTINIT
        // included.
        EXPECT_EQ(error.EngineCode(), c.code);
        EXPECT_THAT(error.what(), HasSubstr(c.words));
        EXPECT_THAT(error.what(), HasSubstr("/data/reserves.db"));
        EXPECT_THAT(error.what(), HasSubstr("engine text"));
        // The limit can arrive as SQLITE_FULL, the same code as a full disk, so the message is
        // also checked for not sending the user off to free disk space.
        if (c.kind == ErrorKind::FileSizeLimit) {
            EXPECT_THAT(error.what(), Not(HasSubstr("磁盘已满"))) << "a limit is no full disk";
        }
    }
}

}  // namespace
