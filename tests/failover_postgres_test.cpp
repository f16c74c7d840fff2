// A team's server with a streaming standby, through the real plug-in and its dialog: a multi-host
// connection text reaches the primary whichever host it lists first; a session on the standby
// alone is told at open that it only reads and "入库" is refused as 只读 with nothing sent; when
// the primary fails and the standby is promoted, the action after the one that meets the broken
// connection reconnects to the new primary, the dialog's state kept, and the split is stored
// there. One program with servers of its own, stopped on every path.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>

#include "database/ReservesDatabase.h"
#include "database/postgres/PostgresReservesDatabase.h"
#include "host/zelDataMod70.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/RecordingHost.h"
#include "support/FailureOf.h"
#include "support/postgres/TestPostgresCluster.h"

namespace {

std::string Scalar(const std::string& server, const std::string& sql) {
    PGconn* conn = PQconnectdb(server.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                            ? PQgetvalue(result, 0, 0)
                            : "<" + std::string(PQerrorMessage(conn)) + ">";
    PQclear(result);
    PQfinish(conn);
    return value;
}

// server: the host and user, without a database.
void ArrangeReserves(const std::string& server) {
    ExecOnServer(server + " dbname=postgres",
                 "CREATE DATABASE reserves TEMPLATE template0 ENCODING 'UTF8'");
    const std::string reserves = server + " dbname=reserves";
    OpenReservesDatabase(reserves, ReservesDatabase::OpenMode::CreateEmpty);
    auto db = OpenReservesDatabase(reserves, ReservesDatabase::OpenMode::Existing);
    db->Execute("Insert into AJCL40 values('ABCDE','测试气田')");
    db->Execute("Insert into AJCL43OA(YQT_ID,TJND) values('ABCDE','2007')");
    db->Execute("Insert into AJCL41A values('ABCDE_2007_005','ABCDE','一区','','','','','','','')");
    db->Execute(
        "Insert into AJCL43GA values('ABCDE_2007_005','ABCDE','2007','100','100','100',"
        "'100','100','100','100','100','100','')");
}

void GenerateTwo(DialogDriver& d) {
    d.GenerateForYear("2007", "2");
}

TEST(PostgresFailoverTest, ThePrimaryIsFoundAStandbyRefusesAsReadOnlyAndAPromotedStandbyTakesOver) {
    TestPostgresCluster primary(MakeClusterFolder());
    primary.StopWhenProcessEnds();
    ArrangeReserves("host=" + primary.Folder() + " user=postgres");
    std::unique_ptr<TestPostgresCluster> standby = primary.MakeStandby(MakeClusterFolder());
    standby->StopWhenProcessEnds();
    const std::string a = primary.Folder(), b = standby->Folder();
    const std::string user = " user=postgres dbname=reserves";
    ASSERT_EQ(Scalar("host=" + b + user, "SELECT pg_is_in_recovery()"), "t");
    ASSERT_EQ(Scalar("host=" + b + user, "SELECT count(*) FROM AJCL43GA"), "1");

    // The host list names the standby first: read-write takes the primary.
    {
        auto db = OpenReservesDatabase("host=" + b + "," + a + user +
                                           " target_session_attrs=read-write",
                                       ReservesDatabase::OpenMode::Existing);
        EXPECT_TRUE(db->CheckWriteAccess().Allowed());
        EXPECT_NE(db->Location().find("host=" + b + "," + a), std::string::npos)
            << db->Location();
    }

    // The standby alone: said at open, refused at the commit with nothing sent.
    {
        MessageLog messages;
        Writes writes;
        bool refused = false;
        {
            PlugInHost host("host=" + b + user, std::make_unique<RecordingHost>(writes));
            host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
                DialogDriver d(dialog);
                GenerateTwo(d);
                d.ComputeShare(0, "50");
                d.ComputeShare(1, "50");
                d.Click("btn_ok");
                refused = dialog.isVisible();
                d.Click("btn_cancle");
            });
            EXPECT_FALSE(host.WatchdogFired());
        }
        ASSERT_EQ(messages.warnings.size(), 1);
        EXPECT_TRUE(messages.warnings[0].contains("只读")) << messages.warnings[0].toStdString();
        EXPECT_TRUE(refused);
        ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
        EXPECT_TRUE(messages.errors[0].contains("未入库") && messages.errors[0].contains("只读"))
            << messages.errors[0].toStdString();
        EXPECT_EQ(writes.transactions, 0);
        EXPECT_TRUE(writes.commands.empty());
    }

    // The primary fails while the dialog is open and the standby is promoted: the next action
    // says the connection is gone, the one after reconnects to the new primary and the split is
    // stored there.
    MessageLog messages;
    QStringList whileDown, afterFailover;
    bool closed = false;
    {
        PlugInHost host("host=" + a + "," + b + user + " target_session_attrs=read-write");
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            GenerateTwo(d);
            primary.Stop();
            standby->Promote();
            d.Click("btn_part");
            whileDown = messages.errors;
            d.Click("btn_part");
            afterFailover = d.ListItems();
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            d.Click("btn_ok");
            closed = !dialog.isVisible();
            if (!closed) d.Click("btn_cancle");
        });
        EXPECT_FALSE(host.WatchdogFired());
    }
    ASSERT_EQ(whileDown.size(), 1) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(whileDown[0].contains("与数据库服务器的连接已断开")) << whileDown[0].toStdString();
    EXPECT_EQ(afterFailover, QStringList({"ABCDE_2007_006", "ABCDE_2007_007"}));
    EXPECT_TRUE(closed) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join("\n").toStdString();
    EXPECT_EQ(Scalar("host=" + b + user, "SELECT pg_is_in_recovery()"), "f");
    EXPECT_EQ(Scalar("host=" + b + user,
                     "SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005'"),
              "2");
}

// The primary fails after the shares are computed and the standby is promoted: the first 入库
// says the connection was lost, in the user's words and without libpq's own state, and the
// second stores the split on the new primary.
TEST(PostgresFailoverTest, TheFirstCommitAfterAFailoverSaysTheConnectionWasLostAndTheNextStores) {
    TestPostgresCluster primary(MakeClusterFolder());
    primary.StopWhenProcessEnds();
    ArrangeReserves("host=" + primary.Folder() + " user=postgres");
    std::unique_ptr<TestPostgresCluster> standby = primary.MakeStandby(MakeClusterFolder());
    standby->StopWhenProcessEnds();
    const std::string a = primary.Folder(), b = standby->Folder();
    const std::string user = " user=postgres dbname=reserves";
    MessageLog messages;
    QStringList afterFirst;
    bool closedByFirst = false, closed = false;
    {
        PlugInHost host("host=" + a + "," + b + user + " target_session_attrs=read-write");
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            GenerateTwo(d);
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            primary.Stop();
            standby->Promote();
            d.Click("btn_ok");
            closedByFirst = !dialog.isVisible();
            afterFirst = messages.errors;
            if (closedByFirst) return;
            d.Click("btn_ok");
            closed = !dialog.isVisible();
            if (!closed) d.Click("btn_cancle");
        });
        EXPECT_FALSE(host.WatchdogFired());
    }
    ASSERT_FALSE(closedByFirst);
    ASSERT_EQ(afterFirst.size(), 1) << messages.errors.join("\n").toStdString();
    const std::string said = afterFirst[0].toStdString();
    EXPECT_NE(said.find("连接断开"), std::string::npos) << said;
    EXPECT_EQ(said.find("pipeline"), std::string::npos) << said;
    EXPECT_EQ(said.find("重新打开"), std::string::npos) << said;
    EXPECT_TRUE(closed) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(Scalar("host=" + b + user,
                     "SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005'"),
              "2");
}

// The answer to a COMMIT is lost and the host then reaches another server, whose own transactions
// have used the same ids: that server's word on the id is about another transaction, so the
// outcome stays in doubt rather than being reported stored; the server that ran it stored nothing.
// On the same server the outcome is settled as before (the commit guards' tests).
TEST(PostgresFailoverTest, ALostCommitIsNotSettledByAServerThatDidNotRunTheTransaction) {
    TestPostgresCluster first(MakeClusterFolder());
    first.StopWhenProcessEnds();
    TestPostgresCluster other(MakeClusterFolder());
    other.StopWhenProcessEnds();
    const std::string user = " user=postgres";
    ArrangeReserves("host=" + first.Folder() + user);
    ArrangeReserves("host=" + other.Folder() + user);
    // Ids well past any the first server hands out here, each committed.
    ExecOnServer("host=" + other.Folder() + user + " dbname=postgres",
                 "DO $$ BEGIN FOR i IN 1..3000 LOOP PERFORM pg_catalog.pg_current_xact_id();"
                 " COMMIT; END LOOP; END $$");
    // The other server first, then the first: while the other is down the session reaches the
    // first server, and once it is up a new session reaches the other.
    const std::string server =
        "host=" + other.Folder() + "," + first.Folder() + user + " dbname=reserves";
    other.Stop();
    auto db = OpenReservesDatabase(server, ReservesDatabase::OpenMode::Existing);
    other.Start();
    db->StartTransaction();
    db->Execute("Insert into AJCL40 values('ZZZZZ','不应保存')");
    db->QueryPacket("Select count(*) as N from AJCL40");  // the transaction's id is in hand
    // The session breaks as COMMIT goes out: the first server rolls the transaction back.
    const int pid = dynamic_cast<PostgresReservesDatabase&>(*db).BackendPid();
    ASSERT_NE(pid, 0);
    ExecOnServer("host=" + first.Folder() + user + " dbname=postgres",
                 "DO $$ BEGIN PERFORM pg_catalog.pg_terminate_backend(" + std::to_string(pid) +
                     ", 10000); END $$");
    const auto failure = FailureOf([&] { db->Commit(); });
    ASSERT_TRUE(failure) << "reported stored";
    EXPECT_EQ(failure->Kind(), database::ErrorKind::CommitInDoubt) << failure->what();
    EXPECT_FALSE(db->LastCommitStoredWithoutAnswer());
    const std::string reserves = user + " dbname=reserves";
    EXPECT_EQ(Scalar("host=" + first.Folder() + reserves,
                     "SELECT count(*) FROM AJCL40 WHERE YQT_ID = 'ZZZZZ'"),
              "0");
}

}  // namespace
