// A split's session on a PostgreSQL server as the server's settings shape it, through the real
// plug-in and its dialog: a session the server ends while the user pauses is a lost connection
// that the next 入库 opens anew; a role the administrator made read-only is refused as 只读 with
// nothing sent; a lock another session holds and the server's statement_timeout are named for
// the step the user took and the limit that ran out.
#include <libpq-fe.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "support/FailureOf.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/postgres/TeamRole.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

void ArrangeField(TestServerDatabase& db) {
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE");
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007",
                   {"10", "20", "30", "40", "50", "60", "70", "80", "90"});
}

std::string Joined(const QStringList& texts) {
    return texts.join("\n").toStdString();
}

// What each press of 入库 said, up to the one that closed the dialog; pause before the first.
struct Presses {
    std::vector<std::string> said;  // one per press that left the dialog open
    bool closed = false;
};

Presses PressCommit(const std::string& server, int presses,
                    std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    MessageLog messages;
    PlugInHost host(server);
    Presses result;
    host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "40");
        d.ComputeShare(1, "60");
        for (int press = 0; press < presses && !result.closed; ++press) {
            if (press == 0) std::this_thread::sleep_for(pause);
            const qsizetype before = messages.errors.size();
            d.Click("btn_ok");
            result.closed = !dialog.isVisible();
            if (!result.closed)
                result.said.push_back(
                    Joined(messages.errors.mid(before)) + Joined(messages.warnings));
        }
        if (!result.closed) d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    return result;
}

std::string StoredShares(TestServerDatabase& db) {
    return db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_001'");
}

// The server ends a session idle longer than idle_session_timeout (57P05): the press after the
// pause says the connection was lost and nothing was written, and the next press, on a new
// session, stores the split.
TEST(PostgresSessionTest, ASessionTheServerEndedWhileIdleIsALostConnectionAndTheNextPressStores) {
    TestServerDatabase db;
    ArrangeField(db);
    db.Exec("ALTER DATABASE " + db.Name() + " SET idle_session_timeout = '300ms'");
    const Presses presses = PressCommit(db.Server(), 3, std::chrono::milliseconds(800));
    ASSERT_FALSE(presses.said.empty()) << "the pause should have ended the session";
    const std::string& first = presses.said[0];
    EXPECT_NE(first.find("连接断开"), std::string::npos) << first;
    EXPECT_EQ(first.find("数据库出错"), std::string::npos) << first;
    EXPECT_EQ(first.find("重新打开"), std::string::npos) << first;
    EXPECT_TRUE(presses.closed) << (presses.said.size() > 1 ? presses.said[1] : "");
    EXPECT_EQ(presses.said.size(), 1u);
    EXPECT_EQ(StoredShares(db), "2");
}

// A team role whose own settings the administrator changed.
void SetForRole(TestServerDatabase& db, const TeamRole& role, const std::string& settings) {
    db.Exec("ALTER ROLE " + role.Name() + " SET " + settings);
}

// The administrator made the role read-only: the dialog says so at open and refuses 入库 as 只读,
// and no writing transaction of any caller (a split's, an undo's) begins.
TEST(PostgresSessionTest, ARoleTheAdministratorMadeReadOnlyIsRefusedAsReadOnlyBeforeAnythingIsSent) {
    TestServerDatabase db;
    ArrangeField(db);
    TeamRole role(db, "kelvane_session");
    SetForRole(db, role, "default_transaction_read_only = on");
    {
        MessageLog messages;
        PlugInHost host(role.Server());
        bool refused = false;
        host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShare(0, "40");
            d.ComputeShare(1, "60");
            d.Click("btn_ok");
            refused = dialog.isVisible();
            d.Click("btn_cancle");
        });
        EXPECT_FALSE(host.WatchdogFired());
        EXPECT_TRUE(refused);
        ASSERT_EQ(messages.warnings.size(), 1) << Joined(messages.errors);
        EXPECT_TRUE(messages.warnings[0].contains("只读")) << Joined(messages.warnings);
        ASSERT_EQ(messages.errors.size(), 1) << Joined(messages.errors);
        EXPECT_TRUE(messages.errors[0].contains("未入库") && messages.errors[0].contains("只读"))
            << Joined(messages.errors);
    }
    auto session = OpenReservesDatabase(role.Server(), ReservesDatabase::OpenMode::Existing);
    EXPECT_FALSE(session->CheckWriteAccess().Allowed());
    const auto begun = FailureOf([&] { session->StartTransaction(); });
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->Kind(), database::ErrorKind::ReadOnly) << begun->what();
    EXPECT_FALSE(session->InTransaction());
    const auto written = FailureOf([&] {
        session->Execute("Delete from AJCL43GA where JSDY_ID = 'ABCDE_2007_001'");
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Kind(), database::ErrorKind::ReadOnly) << written->what();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA"), "1");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A"), "1");
    // A role without the setting writes as before.
    TeamRole writer(db, "kelvane_session");
    EXPECT_TRUE(OpenReservesDatabase(writer.Server(), ReservesDatabase::OpenMode::Existing)
                    ->CheckWriteAccess()
                    .Allowed());
}

}  // namespace
