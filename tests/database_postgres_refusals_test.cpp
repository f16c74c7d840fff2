// What the PostgreSQL engine refuses, and in which kind of failure: a database whose encoding is
// not UTF8 at open, and a statement the server's statement_timeout cancels while another session
// holds the reserves lock.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "database/Transaction.h"
#include "database/postgres/PostgresFailure.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"
#include "support/FailureOf.h"

namespace {

using database::DatabaseError;
using database::ErrorKind;

// A database in LATIN1 can hold no Chinese name: opening it, or creating the schema in it, is
// refused with what the database must be and how to make one, and nothing is created.
TEST(PostgresRefusalTest, ADatabaseThatIsNotUtf8IsRefusedAtOpenSayingHowToMakeOne) {
    const std::string admin = TestServerConnection();
    const std::string name = "kelvane_latin1_" + std::to_string(::getpid());
    ExecOnServer(admin, "CREATE DATABASE " + name +
                            " TEMPLATE template0 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'");
    const std::string server = WithDatabase(admin, name);
    for (const auto mode :
         {ReservesDatabase::OpenMode::Existing, ReservesDatabase::OpenMode::CreateEmpty,
          ReservesDatabase::OpenMode::OpenOrCreate}) {
        const auto failure = FailureOf([&] { OpenReservesDatabase(server, mode); });
        ASSERT_TRUE(failure);
        const std::string message = failure->what();
        EXPECT_EQ(failure->Kind(), ErrorKind::Schema) << message;
        EXPECT_NE(message.find("LATIN1"), std::string::npos) << message;
        EXPECT_NE(message.find("须是 UTF8"), std::string::npos) << message;
        EXPECT_NE(message.find("createdb -T template0 -E UTF8"), std::string::npos) << message;
    }
    PGconn* conn = PQconnectdb(server.c_str());
    PGresult* tables = PQexec(conn, "SELECT count(*) FROM pg_class WHERE relname = 'ajcl40'");
    EXPECT_STREQ(PQgetvalue(tables, 0, 0), "0") << "nothing created";
    PQclear(tables);
    PQfinish(conn);
    ExecOnServer(admin, "DROP DATABASE " + name);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapIsOurs = false;  // AddressSanitizer's allocator keeps its own books
#else
constexpr bool kHeapIsOurs = true;
#endif

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// An open the checks refuse has fetched their answers ahead already; a host that retries such an
// open keeps its heap where it was. Each refused open kept 7 to 85 KB before.
TEST(PostgresRefusalTest, ARefusedOpenGivesBackWhatItFetched) {
    if (!kHeapIsOurs) GTEST_SKIP() << "the sanitizer's leak check covers this in its own build";
    const std::string admin = TestServerConnection();
    const std::string name = "kelvane_latin1_leak_" + std::to_string(::getpid());
    ExecOnServer(admin, "CREATE DATABASE " + name +
                            " TEMPLATE template0 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'");
    const std::string latin1 = WithDatabase(admin, name);
    const std::string wrongPassword =
        WithDatabase(admin, "postgres") + " user=" + TestPostgresCluster::kPasswordRole +
        " password=wrong";
    for (const std::string& server : {latin1, wrongPassword}) {
        auto refuse = [&] {
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(FailureOf(
                    [&] { OpenReservesDatabase(server, ReservesDatabase::OpenMode::Existing); }));
        };
        refuse();  // what libpq and the process set up once
        const std::size_t before = HeapInUse();
        refuse();
        refuse();
        const std::size_t after = HeapInUse();
        EXPECT_LT(after, before + 16 * 1024) << server << ": " << before << " -> " << after;
    }
    ExecOnServer(admin, "DROP DATABASE " + name);
}

// The server's statement_timeout for the database cuts a writing transaction's wait for the lock
// another engineer holds shorter than the client's own lock wait: that is the database being
// busy, as a lock wait that runs out is.
TEST(PostgresRefusalTest, AStatementTimeoutWhileAnotherSessionHoldsTheLockIsBusy) {
    TestServerDatabase pg;
    pg.Exec("ALTER DATABASE " + pg.Name() + " SET statement_timeout = 200");
    setenv("KELVANE_BUSY_TIMEOUT_MS", "60000", 1);
    auto mine = OpenReservesDatabase(pg.Server(), ReservesDatabase::OpenMode::Existing);
    unsetenv("KELVANE_BUSY_TIMEOUT_MS");
    PGconn* other = PQconnectdb(pg.Server().c_str());
    PQclear(PQexec(other, "BEGIN"));
    PQclear(PQexec(other, "LOCK TABLE AJCL43GA IN SHARE ROW EXCLUSIVE MODE"));
    const auto failure = FailureOf([&] {
        database::Transaction transaction(*mine);
        mine->QueryPacket("Select count(*) as N from AJCL43GA");
    });
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::Busy) << failure->what();
    EXPECT_EQ(database::postgres::SqlStateText(failure->EngineCode()), "57014") << failure->what();
    // The limit that ran out is the server's, not the lock wait.
    EXPECT_NE(std::string(failure->what()).find("statement_timeout"), std::string::npos)
        << failure->what();
    EXPECT_FALSE(mine->InTransaction());
}

// The client's own lock wait running out names that limit and how it is set.
TEST(PostgresRefusalTest, ALockWaitThatRunsOutNamesTheLimitAndHowItIsSet) {
    TestServerDatabase pg;
    setenv("KELVANE_BUSY_TIMEOUT_MS", "200", 1);
    auto mine = OpenReservesDatabase(pg.Server(), ReservesDatabase::OpenMode::Existing);
    PGconn* other = PQconnectdb(pg.Server().c_str());
    PQclear(PQexec(other, "BEGIN"));
    PQclear(PQexec(other, "LOCK TABLE AJCL43GA IN SHARE ROW EXCLUSIVE MODE"));
    const auto failure = FailureOf([&] {
        database::Transaction transaction(*mine);
        mine->QueryPacket("Select count(*) as N from AJCL43GA");
    });
    unsetenv("KELVANE_BUSY_TIMEOUT_MS");
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::Busy) << failure->what();
    EXPECT_EQ(database::postgres::SqlStateText(failure->EngineCode()), "55P03") << failure->what();
    const std::string message = failure->what();
    for (const char* words : {"lock_timeout", "200 毫秒", "KELVANE_BUSY_TIMEOUT_MS"})
        EXPECT_NE(message.find(words), std::string::npos) << words << ": " << message;
}

// The wait is read by the same rule on both engines: a value that is no whole number of
// milliseconds in range refuses the open, naming the variable, rather than being replaced.
TEST(PostgresRefusalTest, AnInvalidBusyTimeoutRefusesTheOpenAsOnSqlite) {
    TestServerDatabase pg;
    for (const char* value : {"abc", "-1", "600001", "5000ms"}) {
        setenv("KELVANE_BUSY_TIMEOUT_MS", value, 1);
        const auto failure = FailureOf(
            [&] { OpenReservesDatabase(pg.Server(), ReservesDatabase::OpenMode::Existing); });
        unsetenv("KELVANE_BUSY_TIMEOUT_MS");
        ASSERT_TRUE(failure) << value;
        EXPECT_NE(std::string(failure->what()).find("KELVANE_BUSY_TIMEOUT_MS"), std::string::npos)
            << failure->what();
    }
}

}  // namespace
