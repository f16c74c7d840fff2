// The reserves database on a PostgreSQL server, through the engine interface: the same packets
// as SQLite for every query of a split (numbering's Oracle answers are in the engines' table of
// host_numbering_dialect_test), typed errors, transactions whose failure leaves nothing, lock
// waits, lost connections and connection texts that never show a password.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "database/Transaction.h"
#include "database/postgres/PostgresConnectionText.h"
#include "database/postgres/PostgresReservesDatabase.h"
#include "platform/Conversions.h"
#include "platform/XmlPacket.h"
#include "split/Statements.h"
#include "support/DecimalSeparatorScope.h"
#include "support/SplitQueries.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"
#include "support/FailureOf.h"

namespace {

using database::DatabaseError;
using database::ErrorKind;

std::unique_ptr<PostgresReservesDatabase> OpenServer(const std::string& server) {
    return std::make_unique<PostgresReservesDatabase>(server, ReservesDatabase::OpenMode::Existing);
}

// Kills the server backend of a session from another one, and waits until it is gone.
void KillBackend(const std::string& server, int pid) {
    PGconn* admin = PQconnectdb(server.c_str());
    const std::string kill = "SELECT pg_terminate_backend(" + std::to_string(pid) + ", 10000)";
    PQclear(PQexec(admin, kill.c_str()));
    PQfinish(admin);
}

class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        tzset();
    }
    ~EnvironmentValue() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        tzset();
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The same rows in a new SQLite file and on the server, written through each engine.
class PostgresEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlitePath = dir.filePath("reserves.db").toStdString();
        sqlite = OpenReservesDatabase(sqlitePath, ReservesDatabase::OpenMode::CreateEmpty);
        server = OpenServer(pg.Server());
    }
    void OnBoth(const std::string& sql) {
        sqlite->Execute(sql);
        server->Execute(sql);
    }
    void Arrange() {
        OnBoth("Insert into AJCL40(YQT_ID,YQTHYQGZ) values('ABCDE','测试''气田')");
        OnBoth("Insert into AJCL43OA(YQT_ID,TJND) values('ABCDE','2007')");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2006_009"})
            OnBoth(std::string("Insert into AJCL41A values('") + id +
                   "','ABCDE','一区','井块A','层位B','凝析气','','2006','2007','类型D')");
        OnBoth(
            "Insert into AJCL43GA values('ABCDE_2007_005','ABCDE','2007','70.35','1E-5',"
            "'33.333333333333336','','0','12345678901234567','-2.5','1e125','0.1','')");
    }
    std::string RowCounts() {
        return pg.Scalar("SELECT count(*) FROM AJCL41A") + "/" +
               pg.Scalar("SELECT count(*) FROM AJCL43GA");
    }
    TestServerDatabase pg;
    QTemporaryDir dir;
    std::string sqlitePath;
    std::unique_ptr<ReservesDatabase> sqlite;
    std::unique_ptr<PostgresReservesDatabase> server;
};

TEST_F(PostgresEngineTest, EveryQueryOfASplitGivesTheSamePacketAsSqlite) {
    Arrange();
    for (const std::string& sql : SplitQueries("ABCDE_2007_005").All()) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(server->QueryPacket(sql), sqlite->QueryPacket(sql));
    }
}

// The client rewrites Oracle's arithmetic, ||, SUBSTR and TRIM into ORA_* calls for every engine;
// SQLite registers those calls and the server holds them in its compatibility schema. Each
// expression gives the same value on both, or fails with the same kind on both. (Beyond 15 to 17
// significant digits they part: SQLite computes with doubles, the server with decimals, as Oracle.)
TEST_F(PostgresEngineTest, TheOracleCallsGiveTheSameAnswersOnBothEngines) {
    struct Expression {
        const char* oracle;
        std::optional<ErrorKind> failure = std::nullopt;
    };
    const Expression cases[] = {
        {"TO_CHAR(' 5 '+0)"},
        {"TO_CHAR('5.'+0)"},
        {"TO_CHAR('.5'+0)"},
        {"TO_CHAR('-1.5E-3'+0)"},
        {"TO_CHAR('+7'-2)"},
        {"TO_CHAR(7/2)"},
        {"TO_CHAR('05a'+0)", ErrorKind::NotNumber},
        {"TO_CHAR('1,000'+0)", ErrorKind::NotNumber},
        {"TO_CHAR('inf'+0)", ErrorKind::NotNumber},
        {"TO_CHAR('0x10'+0)", ErrorKind::NotNumber},
        {"TO_CHAR('1e126'+0)", ErrorKind::OutOfRange},
        {"TO_CHAR(''+1)"},
        {"SUBSTR('ABCDEF',0,2)"},
        {"SUBSTR('ABCDEF',-2)"},
        {"SUBSTR('ABCDEF',-7,2)"},
        {"SUBSTR('ABCDEF',2.9,1.9)"},
        {"SUBSTR('ABCDEF',7)"},
        {"SUBSTR('ABCDEF',2,0)"},
        {"SUBSTR('克拉美丽',2,2)"},
        {"SUBSTR('',1,1)"},
        {"TRIM('  a b  ')"},
        {"TRIM('   ')"},
        {"TRIM(NULL)"},
        {"'a'||NULL||'b'"},
        {"''||''"},
        {"NULL||SUBSTR('AB',5)"},
        {"'x'||LPAD('7'+'1',3,'0')"},
        {"LPAD('',3,'0')"},
    };
    for (const Expression& c : cases) {
        const std::string sql = std::string("Select ") + c.oracle + " as V from dual";
        SCOPED_TRACE(sql);
        if (c.failure) {
            const auto onSqlite = FailureOf([&] { sqlite->QueryPacket(sql); });
            const auto onServer = FailureOf([&] { server->QueryPacket(sql); });
            ASSERT_TRUE(onSqlite);
            ASSERT_TRUE(onServer);
            EXPECT_EQ(onSqlite->Kind(), *c.failure) << onSqlite->what();
            EXPECT_EQ(onServer->Kind(), *c.failure) << onServer->what();
            continue;
        }
        const platform::Packet onSqlite = platform::ReadPacket(sqlite->QueryPacket(sql));
        const platform::Packet onServer = platform::ReadPacket(server->QueryPacket(sql));
        ASSERT_EQ(onSqlite.rows.size(), 1u);
        ASSERT_EQ(onServer.rows.size(), 1u);
        const platform::Value& a = onSqlite.rows[0][0];
        const platform::Value& b = onServer.rows[0][0];
        EXPECT_EQ(platform::IsNull(a) ? "<null>" : std::get<std::string>(a),
                  platform::IsNull(b) ? "<null>" : std::get<std::string>(b));
    }
}

// The client's local time, to the second, as sysdate's text shows it.
std::string LocalSecond(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Waits until the client's clock is in the latter part of a second (past .6), or, with
// nextSecond, until it has turned to the second after from.
void AwaitClock(bool nextSecond, std::time_t from = 0) {
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (nextSecond ? now.tv_sec > from : now.tv_nsec >= 600'000'000) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// sysdate is the second, truncated, at which the statement runs, in the client's zone: read late
// in a second it is still that second (not the next, as rounding would make it), and a second
// statement of one transaction reads a later second than its first (not the transaction's start).
TEST_F(PostgresEngineTest, SysdateIsTheClientsLocalTimeWhenTheStatementRuns) {
    EnvironmentValue zone("TZ", "Asia/Kolkata");  // +05:30, far from the server's UTC
    auto db = OpenServer(pg.Server());
    const std::string sql = "Select to_char(sysdate,'YYYY-MM-DD HH24:MI:SS') as T From dual";
    auto sysdate = [&] {
        return std::get<std::string>(platform::ReadPacket(db->QueryPacket(sql)).rows[0][0]);
    };
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "the second statement of a transaction" : "alone");
        std::optional<database::Transaction<PostgresReservesDatabase>> transaction;
        if (inTransaction) {
            transaction.emplace(*db);
            const std::time_t first = std::time(nullptr);
            sysdate();
            AwaitClock(true, first);
        }
        AwaitClock(false);
        const std::time_t before = std::time(nullptr);
        const std::string shown = sysdate();
        const std::time_t after = std::time(nullptr);
        EXPECT_LE(LocalSecond(before), shown);
        EXPECT_LE(shown, LocalSecond(after));
    }
}

struct RefusedWrite {
    const char* name;
    const char* sql;
    ErrorKind kind;
};

TEST_F(PostgresEngineTest, RefusedWritesSayWhyAndChangeNothing) {
    Arrange();
    const std::string before =
        pg.Scalar("SELECT count(*) FROM AJCL43GA") + pg.Scalar("SELECT count(*) FROM AJCL41A");
    const std::vector<RefusedWrite> cases = {
        {"a taken unit ID",
         "Insert into AJCL41A values('ABCDE_2007_001','ABCDE','','','','','','','','')",
         ErrorKind::DuplicateKey},
        {"a quantity that is not a number",
         "Insert into AJCL43GA(JSDY_ID,NXYDZCLTJ) values('ABCDE_2007_001','abc')",
         ErrorKind::NotNumber},
        {"NaN", "Insert into AJCL43GA(JSDY_ID,NXYDZCLTJ) values('X','NaN')", ErrorKind::NotNumber},
        {"infinity", "Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','Infinity')",
         ErrorKind::NotNumber},
        {"minus infinity", "Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','-Infinity')",
         ErrorKind::NotNumber},
        {"beyond the range of a double", "Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','1e999')",
         ErrorKind::OutOfRange},
        {"a second statement riding along",
         "Insert into AJCL43GA(JSDY_ID) values('X'); Delete from AJCL43GA", ErrorKind::Other},
    };
    for (const RefusedWrite& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = FailureOf([&] { server->Execute(c.sql); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind(), c.kind) << failure->what();
        EXPECT_TRUE(std::string(failure->what()).starts_with("数据库错误：")) << failure->what();
        EXPECT_FALSE(server->InTransaction());
    }
    const auto duplicate = FailureOf([&] {
        server->Execute("Insert into AJCL41A values('ABCDE_2007_005','','','','','','','','','')");
    });
    ASSERT_TRUE(duplicate);
    EXPECT_NE(std::string(duplicate->what()).find("ABCDE_2007_005"), std::string::npos)
        << "names the taken ID: " << duplicate->what();
    EXPECT_EQ(
        pg.Scalar("SELECT count(*) FROM AJCL43GA") + pg.Scalar("SELECT count(*) FROM AJCL41A"),
        before);

    const auto writingQuery = FailureOf([&] { server->QueryPacket("Delete from AJCL43GA"); });
    ASSERT_TRUE(writingQuery);
    EXPECT_EQ(pg.Scalar("SELECT count(*) FROM AJCL43GA"), "1");
}

// Both engines hold what Oracle's NUMBER holds and refuse the rest the same way: a magnitude of
// 1E126 or more (also one beyond a double, which reads as infinity) by the columns' range check,
// a text that is no number, 'NaN' and 'Infinity' included, as no number.
TEST_F(PostgresEngineTest, BothEnginesRefuseTheSameNumbersWithTheSameKind) {
    Arrange();
    struct Refused {
        const char* sql;
        ErrorKind kind;
    };
    const Refused cases[] = {
        {"Insert into AJCL43GA(JSDY_ID,NXYDZCLTJ) values('X','1e126')", ErrorKind::OutOfRange},
        {"Insert into AJCL43GA(JSDY_ID,TRQJJKCCL) values('X','-1e126')", ErrorKind::OutOfRange},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','1e999')", ErrorKind::OutOfRange},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','-1e999')", ErrorKind::OutOfRange},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X',1e300)", ErrorKind::OutOfRange},
        {"Insert into AJCL43OA(YQT_ID,YYDZCL) values('X','1e126')", ErrorKind::OutOfRange},
        {"Update AJCL43GA set NXYJJKCCLZL='2e126' where JSDY_ID='ABCDE_2007_005'",
         ErrorKind::OutOfRange},
        {"Insert into AJCL43GA(JSDY_ID,NXYDZCLTJ) values('X','NaN')", ErrorKind::NotNumber},
        {"Insert into AJCL43GA(JSDY_ID,NXYDZCLTJ) values('X','nan')", ErrorKind::NotNumber},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','Infinity')", ErrorKind::NotNumber},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','-inf')", ErrorKind::NotNumber},
        {"Insert into AJCL43OA(YQT_ID,TRQDZCL) values('X','Infinity')", ErrorKind::NotNumber},
        {"Update AJCL43GA set GQDZCL='NaN' where JSDY_ID='ABCDE_2007_005'", ErrorKind::NotNumber},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','0x10')", ErrorKind::NotNumber},
        {"Insert into AJCL43GA(JSDY_ID,GQDZCL) values('X','12a')", ErrorKind::NotNumber},
    };
    const std::string sql = "Select * from AJCL43GA";
    const std::string before = sqlite->QueryPacket(sql);
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto onSqlite = FailureOf([&] { sqlite->Execute(c.sql); });
        const auto onServer = FailureOf([&] { server->Execute(c.sql); });
        ASSERT_TRUE(onSqlite);
        ASSERT_TRUE(onServer);
        EXPECT_EQ(onSqlite->Kind(), c.kind) << onSqlite->what();
        EXPECT_EQ(onServer->Kind(), c.kind) << onServer->what();
    }
    EXPECT_EQ(sqlite->QueryPacket(sql), before);
    EXPECT_EQ(server->QueryPacket(sql), before);
    OnBoth("Insert into AJCL43GA(JSDY_ID,GQDZCL,TRQJJKCCL) values('Y','9.99e125','-9.99e125')");
    EXPECT_EQ(server->QueryPacket(sql), sqlite->QueryPacket(sql));
}

TEST_F(PostgresEngineTest, AnEmptyLiteralIsStoredAsNull) {
    server->Execute(
        "Insert into AJCL43GA(JSDY_ID,YQT_ID,TJND,NXYDZCLTJ,BDQ_ID) values('A','','2007','','')");
    EXPECT_EQ(pg.Rows("SELECT YQT_ID, NXYDZCLTJ, BDQ_ID FROM AJCL43GA"),
              (std::vector<std::vector<std::string>>{{"<null>", "<null>", "<null>"}}));
}

// Statements of one shape go as text at first sight, then prepared with their literals as
// parameters: a '' stays NULL and every other value arrives as written, whichever way it went.
TEST_F(PostgresEngineTest, RepeatedStatementsStoreTheirValuesAsWrittenAndEmptyLiteralsAsNull) {
    const char* const rows[][3] = {{"A", "", ""}, {"B", "", ""},       {"C", "", ""},
                                   {"D", "1.5", "X"}, {"E", "2.5", "Y"}, {"F", "1E-5", "甲'乙"},
                                   {"G", "", "Z"}};
    for (const auto& row : rows) {
        std::string bdq;
        for (const char* c = row[2]; *c; ++c) bdq += *c == '\'' ? "''" : std::string(1, *c);
        server->Execute(std::string("Insert into AJCL43GA(JSDY_ID,YQT_ID,TJND,NXYDZCLTJ,BDQ_ID)"
                                    " values('") +
                        row[0] + "','','2007','" + row[1] + "','" + bdq + "')");
    }
    EXPECT_EQ(pg.Rows("SELECT JSDY_ID, YQT_ID, NXYDZCLTJ, BDQ_ID FROM AJCL43GA ORDER BY JSDY_ID"),
              (std::vector<std::vector<std::string>>{{"A", "<null>", "<null>", "<null>"},
                                                      {"B", "<null>", "<null>", "<null>"},
                                                      {"C", "<null>", "<null>", "<null>"},
                                                      {"D", "<null>", "1.5", "X"},
                                                      {"E", "<null>", "2.5", "Y"},
                                                      {"F", "<null>", "1e-05", "甲'乙"},
                                                      {"G", "<null>", "<null>", "Z"}}));
}

// A shape whose preparing was skipped because an earlier statement of the batch failed is not
// taken for prepared afterwards.
TEST_F(PostgresEngineTest, AShapeLeftUnpreparedByAFailedTransactionWorksAfterwards) {
    Arrange();
    auto unit = [](const char* id) {
        return std::string("Insert into AJCL41A values('") + id +
               "','ABCDE','','','','','','','','')";
    };
    const auto failure = FailureOf([&] {
        database::Transaction transaction(*server);
        server->Execute(unit("ABCDE_2007_020"));
        server->Execute(
            "Insert into AJCL41A values('ABCDE_2007_005','ABCDE','一区','','','','','','','')");
        server->Execute(unit("ABCDE_2007_021"));
        transaction.Commit();
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::DuplicateKey) << failure->what();
    for (const char* id : {"ABCDE_2007_022", "ABCDE_2007_023", "ABCDE_2007_024"})
        EXPECT_FALSE(FailureOf([&] { server->Execute(unit(id)); })) << id;
    EXPECT_EQ(pg.Scalar("SELECT string_agg(JSDY_ID, ',' ORDER BY JSDY_ID) FROM AJCL41A WHERE"
                        " JSDY_ID > 'ABCDE_2007_019'"),
              "ABCDE_2007_022,ABCDE_2007_023,ABCDE_2007_024");
}

// The session's settings travel as startup options: options of the connection text's own, or
// of PGOPTIONS, still count, and ours hold beside them.
TEST_F(PostgresEngineTest, TheConnectionTextsOwnOptionsAreKeptBesideTheSessionsSettings) {
    const std::string sql =
        "Select current_setting('work_mem') as W, current_setting('search_path') as P,"
        " current_setting('default_transaction_read_only') as R From dual";
    struct Case {
        const char* name;
        std::string server;
        const char* environment;
        const char* workMem;
    };
    const Case cases[] = {
        {"the text's options", pg.Server() + " options='-c work_mem=7MB'", nullptr, "7MB"},
        {"PGOPTIONS", pg.Server(), "-c work_mem=9MB", "9MB"},
        {"the text's options before PGOPTIONS", pg.Server() + " options='-c work_mem=7MB'",
         "-c work_mem=9MB", "7MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentValue options("PGOPTIONS", c.environment);
        auto db = OpenServer(c.server);
        const auto rows = platform::ReadPacket(db->QueryPacket(sql)).rows;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::get<std::string>(rows[0][0]), c.workMem);
        EXPECT_EQ(std::get<std::string>(rows[0][1]), "kelvane_oracle, pg_catalog, pg_temp");
        EXPECT_EQ(std::get<std::string>(rows[0][2]), "on");
    }
}

// A query on the SQLite file itself, beside the engine: each value as SQLite gives its text,
// NULL as "<null>".
std::vector<std::vector<std::string>> SqliteRows(const std::string& path, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.push_back(text ? text : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Under a decimal-comma locale the client writes shares as 35,175: both engines read such a
// literal for a number column with the client's separator and keep a text column as typed, an
// empty literal is NULL, and a statement of a shape the engine has prepared before reads the comma
// in its new values too.
struct DecimalCommaCase {
    const char* name;
    std::vector<std::string> statements;  // run on both engines under the comma
    std::string serverQuery;
    std::vector<std::vector<std::string>> onServer;
    std::string sqliteQuery;  // on the SQLite file itself; empty for none
    std::vector<std::vector<std::string>> inSqliteFile;
};

TEST_F(PostgresEngineTest, NumberLiteralsAreReadWithTheClientsDecimalSeparatorOnBothEngines) {
    const std::vector<DecimalCommaCase> cases = {
        {"a share's quantities, inserted and updated",
         {"Insert into AJCL43GA(JSDY_ID,YQT_ID,TJND,NXYDZCLTJ,NXYDZCLZL,GQDZCL,BDQ_ID)"
          " values('A_1','ABCDE','2007','35,175','0,5','1,5E-3','1,5')",
          "Insert into AJCL43GA values('A_2','ABCDE','2007','6172,839','-2,5','1e-5','12','',"
          "'0','1','2','3','A_1')",
          "Update AJCL43GA set TRQJJKCCL='70,35', YQT_ID='7,5' where JSDY_ID='A_1'"},
         "SELECT JSDY_ID, YQT_ID, NXYDZCLTJ, NXYDZCLZL, GQDZCL, TRQJJKCCL, BDQ_ID FROM AJCL43GA"
         " WHERE JSDY_ID IN ('A_1','A_2') ORDER BY 1",
         {{"A_1", "7,5", "35.175", "0.5", "0.0015", "70.35", "1,5"},
          {"A_2", "ABCDE", "6172.839", "-2.5", "1e-05", "3", "A_1"}},
         "",
         {}},
        {"text columns beside a number column and an empty one",
         {"Insert into AJCL43GA(JSDY_ID,TJND,NXYDZCLTJ,GQDZCL) values('70,35','1,5','70,35','')"},
         "SELECT JSDY_ID, TJND, NXYDZCLTJ, GQDZCL FROM AJCL43GA WHERE JSDY_ID = '70,35'",
         {{"70,35", "1,5", "70.35", "<null>"}},
         "SELECT JSDY_ID, TJND, typeof(NXYDZCLTJ), NXYDZCLTJ = 70.35, quote(GQDZCL) FROM AJCL43GA"
         " WHERE JSDY_ID = '70,35'",
         {{"70,35", "1,5", "real", "1", "NULL"}}},
        {"one shape twice",
         {"Insert into AJCL43GA(JSDY_ID,TJND,GQDZCL) values('U1','2024','70,35')",
          "Insert into AJCL43GA(JSDY_ID,TJND,GQDZCL) values('U2','2024','1,5')"},
         "SELECT JSDY_ID, GQDZCL FROM AJCL43GA WHERE JSDY_ID IN ('U1','U2') ORDER BY 1",
         {{"U1", "70.35"}, {"U2", "1.5"}},
         "SELECT JSDY_ID, GQDZCL = 70.35, GQDZCL = 1.5 FROM AJCL43GA WHERE JSDY_ID IN ('U1','U2')"
         " ORDER BY 1",
         {{"U1", "1", "0"}, {"U2", "0", "1"}}},
    };
    for (const DecimalCommaCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const DecimalSeparatorScope comma(',');
            for (const std::string& sql : c.statements) OnBoth(sql);
        }
        EXPECT_EQ(pg.Rows(c.serverQuery), c.onServer);
        if (!c.sqliteQuery.empty()) EXPECT_EQ(SqliteRows(sqlitePath, c.sqliteQuery), c.inSqliteFile);
    }
    const std::string sql = "Select * from AJCL43GA order by JSDY_ID";
    EXPECT_EQ(server->QueryPacket(sql), sqlite->QueryPacket(sql));
}

// One failing statement among many: the failure comes out of Commit at the latest, the
// transaction is over and nothing of it is stored.
TEST_F(PostgresEngineTest, AFailedStatementRollsTheWholeTransactionBack) {
    Arrange();
    const std::string before = RowCounts();
    const auto failure = FailureOf([&] {
        database::Transaction transaction(*server);
        server->Execute(
            "Insert into AJCL41A values('ABCDE_2007_010','ABCDE','','','','','','','','')");
        server->Execute(
            "Insert into AJCL41A values('ABCDE_2007_005','ABCDE','','','','','','','','')");
        server->Execute("Delete from AJCL43GA where JSDY_ID='ABCDE_2007_005'");
        transaction.Commit();
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::DuplicateKey) << failure->what();
    EXPECT_FALSE(server->InTransaction());
    EXPECT_EQ(RowCounts(), before);
    // The session goes on.
    server->Execute("Insert into AJCL41A values('ABCDE_2007_011','ABCDE','','','','','','','','')");
    EXPECT_EQ(pg.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID='ABCDE_2007_011'"), "1");
}

// Another session's uncommitted insert of the same unit ID: our insert waits for it. Past the
// wait it is refused as busy; when the other commits within the wait, as a taken ID.
TEST_F(PostgresEngineTest, AnInsertWaitsForAnotherSessionsSameKeyWithinTheLockTimeout) {
    struct LockCase {
        const char* name;
        const char* timeoutMs;
        bool otherCommitsAfter300Ms;
        ErrorKind kind;
    };
    const std::vector<LockCase> cases = {
        {"held beyond a 200 ms wait", "200", false, ErrorKind::Busy},
        {"committed within the default wait", nullptr, true, ErrorKind::DuplicateKey},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentValue timeout("KELVANE_BUSY_TIMEOUT_MS", c.timeoutMs);
        auto mine = OpenServer(pg.Server());
        PGconn* other = PQconnectdb(pg.Server().c_str());
        PQclear(PQexec(other, "BEGIN"));
        PQclear(PQexec(other, "INSERT INTO AJCL41A(JSDY_ID) VALUES('ABCDE_2007_020')"));
        std::thread finisher([&] {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(c.otherCommitsAfter300Ms ? 300 : 1500));
            PQclear(PQexec(other, c.otherCommitsAfter300Ms ? "COMMIT" : "ROLLBACK"));
        });
        const auto started = std::chrono::steady_clock::now();
        const auto failure = FailureOf([&] {
            database::Transaction transaction(*mine);
            mine->Execute(
                "Insert into AJCL41A values('ABCDE_2007_020','ABCDE','','','','','','','','')");
            transaction.Commit();
        });
        const auto waited = std::chrono::steady_clock::now() - started;
        finisher.join();
        PQfinish(other);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind(), c.kind) << failure->what();
        EXPECT_LT(waited, std::chrono::milliseconds(1400)) << "no hang beyond the wait";
        EXPECT_FALSE(mine->InTransaction());
        pg.Exec("DELETE FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_020'");
    }
}

// Writing transactions take turns: a second one waits at its start for the first to end, then its
// first read sees what the first committed; one held longer than the wait fails as Busy. Readers
// outside a transaction never wait.
TEST_F(PostgresEngineTest, AWritingTransactionWaitsForAnotherToEndAndThenSeesItsRows) {
    Arrange();
    const std::string count = "Select count(*) as N from AJCL43GA where BDQ_ID='ABCDE_2007_005'";
    auto countOf = [&](PostgresReservesDatabase& db) {
        return std::get<std::string>(platform::ReadPacket(db.QueryPacket(count)).rows[0][0]);
    };
    struct TurnCase {
        const char* name;
        const char* timeoutMs;
        bool firstCommitsAfter300Ms;
    };
    for (const TurnCase& c : {TurnCase{"the first ends within the wait", nullptr, true},
                              TurnCase{"the first is held beyond a 200 ms wait", "200", false}}) {
        SCOPED_TRACE(c.name);
        EnvironmentValue timeout("KELVANE_BUSY_TIMEOUT_MS", c.timeoutMs);
        auto first = OpenServer(pg.Server());
        auto second = OpenServer(pg.Server());
        first->StartTransaction();
        first->Execute("Insert into AJCL43GA(JSDY_ID,BDQ_ID) values('N_" + std::string(c.name) +
                       "','ABCDE_2007_005')");
        EXPECT_EQ(countOf(*first), c.firstCommitsAfter300Ms ? "1" : "2");
        EXPECT_EQ(countOf(*second), c.firstCommitsAfter300Ms ? "0" : "1") << "a reader never waits";
        std::thread finisher([&] {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(c.firstCommitsAfter300Ms ? 300 : 800));
            if (c.firstCommitsAfter300Ms)
                first->Commit();
            else
                first->Rollback();
        });
        std::optional<std::string> seen;
        const auto failure = FailureOf([&] {
            database::Transaction transaction(*second);
            seen = countOf(*second);
        });
        finisher.join();
        if (c.firstCommitsAfter300Ms) {
            EXPECT_FALSE(failure) << failure->what();
            EXPECT_EQ(seen, "1") << "the first's rows, committed while the second waited";
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->Kind(), ErrorKind::Busy) << failure->what();
        }
        EXPECT_FALSE(second->InTransaction());
    }
}

// The backend of our session is killed between two actions: the next action says the connection
// is lost, the one after connects again.
TEST_F(PostgresEngineTest, ALostConnectionIsReportedOnceAndTheNextActionReconnects) {
    Arrange();
    const std::string sql = split::YearsQuery("ABCDE_2007_005");
    const std::string packet = server->QueryPacket(sql);
    KillBackend(pg.Server(), server->BackendPid());
    const auto failure = FailureOf([&] { server->QueryPacket(sql); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::ConnectionLost) << failure->what();
    EXPECT_EQ(server->QueryPacket(sql), packet);
    server->Execute("Insert into AJCL40(YQT_ID) values('FGHIJ')");
    EXPECT_EQ(pg.Scalar("SELECT count(*) FROM AJCL40"), "2");
}

// The backend dies in the middle of a commit's statements, after the server has run a first
// batch of them inside the transaction: nothing is stored, and the session goes on afterwards.
TEST_F(PostgresEngineTest, ABackendKilledMidCommitLeavesNothingHalfWritten) {
    Arrange();
    const std::string before = RowCounts();
    const int units = PostgresReservesDatabase::kPipelineBatch + 50;
    const auto failure = FailureOf([&] {
        database::Transaction transaction(*server);
        for (int i = 0; i < units; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "ABCDE_2008_%03d", i);
            server->Execute(std::string("Insert into AJCL41A values('") + id +
                            "','ABCDE','','','','','','','','')");
            if (i == PostgresReservesDatabase::kPipelineBatch + 10)
                KillBackend(pg.Server(), server->BackendPid());
        }
        server->Execute("Delete from AJCL43GA where JSDY_ID='ABCDE_2007_005'");
        transaction.Commit();
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::ConnectionLost) << failure->what();
    EXPECT_FALSE(server->InTransaction());
    EXPECT_EQ(RowCounts(), before);
    server->Execute("Insert into AJCL40(YQT_ID) values('FGHIJ')");
    EXPECT_EQ(pg.Scalar("SELECT count(*) FROM AJCL40"), "2");
}

// A database the engine will not use as it stands: refused as a schema fault naming what is
// wrong, with its rows left as they were.
struct SchemaRefusalCase {
    const char* name;
    bool withSchema;
    std::vector<std::string> arrange;  // statements run on the database first
    ReservesDatabase::OpenMode mode;
    std::vector<std::string> named;  // what the message must name
};

TEST(PostgresSchemaRefusalTest, ADatabaseNotShapedAsTheReservesIsRefusedNamingWhatIsWrong) {
    const std::vector<std::string> rows = {
        "INSERT INTO AJCL40(YQT_ID,YQTHYQGZ) VALUES('ABCDE','测试气田')",
        "INSERT INTO AJCL43OA(YQT_ID,TJND) VALUES('ABCDE','2007')",
        "INSERT INTO AJCL41A(JSDY_ID,YQT_ID) VALUES('ABCDE_2007_001','ABCDE'),"
        "('ABCDE_2007_005','ABCDE'),('ABCDE_2006_009','ABCDE')",
        "INSERT INTO AJCL43GA(JSDY_ID,YQT_ID,TJND) VALUES('ABCDE_2007_005','ABCDE','2007')"};
    std::vector<std::string> withoutCllx = rows;
    withoutCllx.push_back("ALTER TABLE AJCL41A DROP COLUMN CLLX CASCADE");
    const std::vector<SchemaRefusalCase> cases = {
        {"an empty database",
         false,
         {},
         ReservesDatabase::OpenMode::Existing,
         {"缺少", "AJCL40", "AJCL41A", "AJCL41A_Q_V", "AJCL43GA", "AJCL43OA", "dual"}},
        {"the schema created a second time",
         true,
         rows,
         ReservesDatabase::OpenMode::CreateEmpty,
         {"已有", "AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"}},
        {"a unit table without one of its columns",
         true,
         withoutCllx,
         ReservesDatabase::OpenMode::Existing,
         {"AJCL41A", "应有 10 列，实有 9 列", "缺少 CLLX"}},
    };
    for (const SchemaRefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestServerDatabase db(c.withSchema);
        for (const std::string& sql : c.arrange) db.Exec(sql);
        const auto counts = [&] {
            return db.Scalar("SELECT count(*) FROM AJCL41A") + "/" +
                   db.Scalar("SELECT count(*) FROM AJCL43GA");
        };
        const std::string before = c.withSchema ? counts() : "";
        const auto failure =
            FailureOf([&] { PostgresReservesDatabase opened(db.Server(), c.mode); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind(), ErrorKind::Schema);
        for (const std::string& name : c.named)
            EXPECT_NE(std::string(failure->what()).find(name), std::string::npos)
                << name << " in " << failure->what();
        if (c.withSchema) EXPECT_EQ(counts(), before) << "nothing changed";
    }
}

struct ServerTextCase {
    const char* text;
    bool server;
};

TEST(PostgresServerTextTest, ConnectionStringsAndUrisNameAServerEverythingElseAFile) {
    const std::vector<ServerTextCase> cases = {
        {"postgresql://user@dbhost:5432/reserves", true},
        {"postgres://dbhost/reserves", true},
        {"host=dbhost dbname=reserves", true},
        {"dbname = reserves", true},
        {"service=reserves", true},
        {"/home/user/reserves.db", false},
        {"reserves.db", false},
        {"./a=b.db", false},
        {"a=b.db", false},  // not a libpq keyword
        {"C:\\data\\reserves.db", false},
        {"", false},
    };
    for (const ServerTextCase& c : cases)
        EXPECT_EQ(database::NamesPostgresServer(c.text), c.server) << c.text;
}

struct ShownCase {
    const char* text;
    const char* secret;
};

// Whatever a connection text holds, what is shown of it, and every message about it, leaves the
// password out.
TEST(PostgresServerTextTest, NoMessageShowsThePassword) {
    const std::string missing = MakeClusterFolder();  // a folder without a server
    const std::vector<ShownCase> cases = {
        {"host=/nonexistent-socket-dir dbname=r user=u password=Sekret1", "Sekret1"},
        {"postgresql://u:Sekret2@/r?host=/nonexistent-socket-dir", "Sekret2"},
        {"postgresql://u:Sekret3@%zz/r", "Sekret3"},
        {"host=x password='Sekret4", "Sekret4"},
        {"host=x password=Sekret5 bogus", "Sekret5"},
        {"host=x password=Sekret6 nokeyword=1", "Sekret6"},
        {"postgresql://u:Sekret7@/r?host=/x&sslmode=nonsense", "Sekret7"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(database::ServerForDisplay(c.text).find(c.secret), std::string::npos)
            << database::ServerForDisplay(c.text);
        const auto failure =
            FailureOf([&] { OpenReservesDatabase(c.text, ReservesDatabase::OpenMode::Existing); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(std::string(failure->what()).find(c.secret), std::string::npos)
            << failure->what();
    }
    std::filesystem::remove_all(missing);
}

// A server that is not there: refused at once, as a connection that could not be made.
TEST(PostgresServerTextTest, AnUnreachableServerIsRefusedQuickly) {
    const std::string folder = MakeClusterFolder();
    const auto started = std::chrono::steady_clock::now();
    const auto failure = FailureOf([&] {
        OpenReservesDatabase("host=" + folder + " dbname=r", ReservesDatabase::OpenMode::Existing);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::ConnectionLost) << failure->what();
    EXPECT_TRUE(std::string(failure->what()).starts_with("无法连接到数据库服务器"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    std::filesystem::remove_all(folder);
}

// A wrong password, given in the text or through PGPASSWORD, on a server that asks for one.
TEST(PostgresServerTextTest, AWrongPasswordIsRefusedWithoutEchoingIt) {
    TestPostgresCluster cluster(MakeClusterFolder());
    const std::string base =
        "host=" + cluster.Folder() + " dbname=postgres user=" + TestPostgresCluster::kPasswordRole;
    {
        const auto failure = FailureOf([&] {
            OpenReservesDatabase(base + " password=Wrong-Pass-1",
                                 ReservesDatabase::OpenMode::Existing);
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind(), ErrorKind::ConnectionLost) << failure->what();
        EXPECT_EQ(std::string(failure->what()).find("Wrong-Pass-1"), std::string::npos)
            << failure->what();
    }
    {
        EnvironmentValue password("PGPASSWORD", "Wrong-Pass-2");
        const auto failure =
            FailureOf([&] { OpenReservesDatabase(base, ReservesDatabase::OpenMode::Existing); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(std::string(failure->what()).find("Wrong-Pass-2"), std::string::npos)
            << failure->what();
    }
    // The right password gets as far as the schema check.
    const auto failure = FailureOf([&] {
        OpenReservesDatabase(base + " password=" + TestPostgresCluster::kPassword,
                             ReservesDatabase::OpenMode::Existing);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::Schema) << failure->what();
    EXPECT_EQ(std::string(failure->what()).find(TestPostgresCluster::kPassword), std::string::npos);
}

}  // namespace
