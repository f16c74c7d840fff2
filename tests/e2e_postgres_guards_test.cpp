// The guards of a split on a PostgreSQL server, through the real plug-in and its dialog: look-alike
// functions planted in public change nothing the split numbers or stores; a role without a right
// is told which one to ask for; a connection that breaks while COMMIT is out ends as the server
// says it ended.
#include <libpq-fe.h>
#include <unistd.h>

#include <QComboBox>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/postgres/CuttingProxy.h"
#include "support/postgres/PlantedLookAlikes.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A field with units up to sequence 007 of 2007 and a source unit with one reserves row.
void ArrangeField(TestServerDatabase& db) {
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
        db.AddUnit(id, "ABCDE");
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007",
                   {"10", "20", "30", "40", "50", "60", "70", "80", "90"});
}

std::string LastYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900 - 1);
}

// Every look-alike at once, planted by the database's owner: the dialog presets last year,
// numbers the field's next IDs and stores the split as on a server without them.
TEST(PostgresGuardTest, LookAlikesPlantedInPublicChangeNothingASplitNumbersOrStores) {
    TestServerDatabase db;
    ArrangeField(db);
    for (const PlantedLookAlike& plant : PlantedLookAlikes())
        for (const std::string& sql : plant.create) db.Exec(sql);
    MessageLog messages;
    PlugInHost host(db.Server());
    QString preset;
    QStringList listed;
    bool closed = false;
    const int result = host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        preset = d.Get<QComboBox>("cbbox_nd")->currentText();
        d.GenerateForYear("2007", "2");
        listed = d.ListItems();
        d.ComputeShare(0, "40");
        d.ComputeShare(1, "60");
        d.Click("btn_ok");
        closed = !dialog.isVisible();
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(closed);
    EXPECT_EQ(preset.toStdString(), LastYear());
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009"}));
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID FROM AJCL41A ORDER BY 1"),
              (Rows{{"ABCDE_2007_001", "ABCDE"},
                    {"ABCDE_2007_005", "ABCDE"},
                    {"ABCDE_2007_007", "ABCDE"},
                    {"ABCDE_2007_008", "ABCDE"},
                    {"ABCDE_2007_009", "ABCDE"}}));
    EXPECT_EQ(
        db.Rows("SELECT JSDY_ID, TJND, NXYDZCLTJ, TRQJJKCCL, BDQ_ID FROM AJCL43GA ORDER BY 1"),
        (Rows{{"ABCDE_2007_008", "2007", "4", "36", "ABCDE_2007_001"},
              {"ABCDE_2007_009", "2007", "6", "54", "ABCDE_2007_001"}}));
}

// A data module whose look at the role's rights finds them all, as one made just before an
// administrator revoked a right would.
class RightsSeenBeforeARevoke : public Tdm_Data {
public:
    database::WriteAccess CheckWriteAccess() override { return {}; }
};

// An engineer's role with every right the administrator's guide lists but DELETE on AJCL43GA, lost
// after the commit's look at the rights: numbering works; the commit is refused at its start, where
// it locks AJCL43GA, in words that name the right and the table the administrator must grant, not
// as a failed read; nothing is written.
TEST(PostgresGuardTest, ARoleWithoutTheDeleteRightIsToldWhichRightToAskFor) {
    TestServerDatabase db;
    ArrangeField(db);
    const std::string role = "kelvane_engineer_" + std::to_string(::getpid());
    db.Exec("CREATE ROLE " + role + " LOGIN");
    db.Exec("GRANT CONNECT ON DATABASE " + db.Name() + " TO " + role);
    db.Exec("GRANT USAGE ON SCHEMA public, kelvane_oracle TO " + role);
    db.Exec("GRANT SELECT ON AJCL40, AJCL41A_Q_V, AJCL43OA TO " + role);
    db.Exec("GRANT SELECT, INSERT ON AJCL41A TO " + role);
    db.Exec("GRANT SELECT, INSERT ON AJCL43GA TO " + role);
    const Rows before = db.Rows("SELECT * FROM AJCL43GA ORDER BY 1");
    QStringList listed;
    bool stayedOpen = false;
    MessageLog messages;
    {
        PlugInHost host(db.Server() + " user='" + role + "'",
                        std::make_unique<RightsSeenBeforeARevoke>());
        host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            listed = d.ListItems();
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        });
    }
    db.Exec("DROP OWNED BY " + role);
    db.Exec("DROP ROLE " + role);
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009"}));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
    const QString error = messages.errors[0];
    EXPECT_TRUE(
        error.startsWith("入库失败，本次拆分没有写入任何数据：入库时发现当前登录的数据库角色缺少所需的权限"))
        << error.toStdString();
    EXPECT_FALSE(error.contains("读取")) << error.toStdString();
    EXPECT_TRUE(error.contains(
        QString::fromStdString("GRANT SELECT, INSERT, DELETE ON AJCL43GA TO " + role)))
        << error.toStdString();
    EXPECT_TRUE(error.contains("表 AJCL43GA 的 DELETE 权限")) << error.toStdString();
    EXPECT_EQ(db.Rows("SELECT * FROM AJCL43GA ORDER BY 1"), before);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A"), "3");
}

struct LostAnswerCase {
    const char* name;
    CuttingProxy::Cut cut;
    bool serverOutOfReach;  // after the cut
    bool stored;            // what the server did with the commit
    const char* says;       // in the one message box the press gives
};

// The connection breaks while the commit's COMMIT is out, before or after the server got it.
// Connected again, the client asks the server what became of the transaction: stored, the dialog
// closes and says so; not stored, it says nothing was written and stays open for another press,
// which stores the split; a server out of reach leaves the doubt, said as such, and the dialog
// open.
TEST(PostgresGuardTest, ACommitWhoseAnswerIsLostEndsAsTheServerSaysItEnded) {
    using Cut = CuttingProxy::Cut;
    const std::vector<LostAnswerCase> cases = {
        {"stored, answer lost", Cut::AfterServerAnswersCommit, false, true,
         "的拆分已经入库。入库时与储量数据库服务器的连接断开了"},
        {"never reached the server", Cut::BeforeCommitReachesServer, false, false,
         "没有完成，没有写入任何数据"},
        {"stored, server then out of reach", Cut::AfterServerAnswersCommit, true, true,
         "无法确定本次拆分是否已经入库。请先在主窗口中查看计算单元“ABCDE_2007_001”和新单元是否已"
         "经入库"},
        {"never reached a server then out of reach", Cut::BeforeCommitReachesServer, true, false,
         "无法确定本次拆分是否已经入库"},
    };
    const Rows stored = {{"ABCDE_2007_008", "2007", "4", "36", "ABCDE_2007_001"},
                         {"ABCDE_2007_009", "2007", "6", "54", "ABCDE_2007_001"}};
    const Rows unchanged = {{"ABCDE_2007_001", "2007", "10", "90", "<null>"}};
    for (const LostAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestServerDatabase db;
        ArrangeField(db);
        CuttingProxy proxy(db.Server());
        proxy.RefuseAfterCut(c.serverOutOfReach);
        MessageLog messages;
        bool closedByTheFirstPress = false, closedByTheSecondPress = false;
        Rows afterFirstPress;
        int result = 0;
        {
            PlugInHost host(proxy.Server());
            result = host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
                DialogDriver d(dialog);
                d.GenerateForYear("2007", "2");
                d.ComputeShare(0, "40");
                d.ComputeShare(1, "60");
                proxy.CutAtNextCommit(c.cut);
                d.Click("btn_ok");
                closedByTheFirstPress = !dialog.isVisible();
                afterFirstPress = db.Rows(
                    "SELECT JSDY_ID, TJND, NXYDZCLTJ, TRQJJKCCL, BDQ_ID FROM AJCL43GA"
                    " ORDER BY 1");
                if (closedByTheFirstPress) return;
                if (!c.serverOutOfReach) {
                    d.Click("btn_ok");
                    closedByTheSecondPress = !dialog.isVisible();
                }
                if (dialog.isVisible()) d.Click("btn_cancle");
            });
            EXPECT_FALSE(host.WatchdogFired());
        }
        EXPECT_TRUE(proxy.HasCut());
        EXPECT_EQ(afterFirstPress, c.stored ? stored : unchanged);
        const QStringList boxes = messages.notices + messages.errors;
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.says))) << boxes.join("\n").toStdString();
        if (c.stored && !c.serverOutOfReach) {
            EXPECT_TRUE(closedByTheFirstPress);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(messages.notices.size(), 1);
            EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
        } else {
            EXPECT_FALSE(closedByTheFirstPress);
            EXPECT_TRUE(messages.notices.isEmpty());
            ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
            // Nothing written is said only where it is known.
            EXPECT_EQ(messages.errors[0].startsWith("入库失败，本次拆分没有写入任何数据："),
                      !c.serverOutOfReach)
                << messages.errors[0].toStdString();
        }
        if (!c.stored && !c.serverOutOfReach) {
            EXPECT_TRUE(closedByTheSecondPress) << "pressing again stores the split";
            EXPECT_EQ(db.Rows("SELECT JSDY_ID, TJND, NXYDZCLTJ, TRQJJKCCL, BDQ_ID FROM AJCL43GA"
                              " ORDER BY 1"),
                      stored);
        }
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A"),
                  c.stored || !c.serverOutOfReach ? "5" : "3");
    }
}

}  // namespace
