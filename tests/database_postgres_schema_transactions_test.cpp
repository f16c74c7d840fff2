// The server's schema transactions: making the reserves schema and bringing the split history up
// to date take no lock on the reserves, so they do not wait for a split being committed, and
// one that finds nothing to add leaves no transaction open and writes nothing.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "database/Transaction.h"
#include "database/postgres/PostgresReservesDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// Another user's split being committed: a writing transaction holding the reserves' lock.
class HeldReservesLock {
public:
    explicit HeldReservesLock(const std::string& server) : conn_(PQconnectdb(server.c_str())) {
        Run("BEGIN");
        Run("LOCK TABLE public.AJCL43GA IN SHARE ROW EXCLUSIVE MODE");
    }
    ~HeldReservesLock() {
        Run("ROLLBACK");
        PQfinish(conn_);
    }

private:
    void Run(const char* sql) {
        PGresult* result = PQexec(conn_, sql);
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn_);
        PQclear(result);
    }
    PGconn* conn_;
};

TEST(PostgresSchemaTransactionsTest, AnUpToDateHistoryAddsNothingWithoutWaitingForTheReserves) {
    TestServerDatabase db;
    const std::string objects =
        "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = 'public'";
    const std::string before = db.Scalar(objects);
    auto mine = std::make_unique<PostgresReservesDatabase>(db.Server(),
                                                           ReservesDatabase::OpenMode::Existing);
    {
        // A wait for the lock would end as a Busy failure, not as false.
        HeldReservesLock other(db.Server());
        EXPECT_FALSE(mine->AddSplitHistory());
        EXPECT_FALSE(mine->InTransaction());
    }
    EXPECT_TRUE(mine->KeepsSplitHistory());
    EXPECT_EQ(db.Scalar(objects), before);
    // The session goes on: its next transaction takes the lock and commits.
    {
        database::Transaction transaction(*mine);
        mine->Execute("Insert into AJCL41A(JSDY_ID) values('ABCDE_2007_020')");
        transaction.Commit();
    }
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_020'"), "1");
}

}  // namespace
