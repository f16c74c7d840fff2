// A role without a right a split needs, through the real plug-in and its dialog on the test
// server: the dialog says at open which right on which table is missing and whether browsing
// works, and "入库" is refused before anything is written, naming it.
#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QStatusBar>

#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"

#include "host/zelDataMod70.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/RecordingHost.h"
#include "support/postgres/CanonicalDump.h"
#include "support/postgres/TeamRole.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// A team role without the right revoke names (none: every grant of the administrator's guide).
class RevokedRole : public TeamRole {
public:
    RevokedRole(TestServerDatabase& db, const std::string& revoke) : TeamRole(db, "kelvane_rights") {
        if (revoke.empty()) return;
        // Both schemas are usable by everyone unless PUBLIC loses it too.
        if (revoke.find("SCHEMA") != std::string::npos) db.Exec("REVOKE " + revoke + " FROM PUBLIC");
        db.Exec("REVOKE " + revoke + " FROM " + Name());
    }
};

void Arrange(TestServerDatabase& db) {
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE");
    db.AddUnit("ABCDE_2007_005", "ABCDE");
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                   {"100", "70", "10", "20", "30", "40", "50", "60", "80"});
}

struct RightCase {
    const char* name;
    const char* revoke;  // the REVOKE's privilege and object
    const char* named;   // how the messages name the missing right
    bool browsing;       // the dialog still reads what it needs
};

void PrintTo(const RightCase& c, std::ostream* os) {
    *os << c.name;
}

class PostgresRightsTest : public ::testing::TestWithParam<RightCase> {};

TEST_P(PostgresRightsTest, AMissingRightIsSaidAtOpenAndTheCommitIsRefusedWithNothingWritten) {
    const RightCase& c = GetParam();
    TestServerDatabase db;
    Arrange(db);
    const std::string before = CanonicalDump(db);
    RevokedRole role(db, c.revoke);
    MessageLog messages;
    Writes writes;
    auto data = std::make_unique<RecordingHost>(writes);
    bool committedOrRefused = false;
    QString notice;
    try {
        PlugInHost host(role.Server(), std::move(data));
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            if (d.ListItems().size() == 2) {
                d.ComputeShare(0, "50");
                d.ComputeShare(1, "50");
            }
            d.Click("btn_ok");
            committedOrRefused = true;
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open after the refusal";
            d.Click("btn_cancle");
        });
        EXPECT_FALSE(host.WatchdogFired());
        ASSERT_EQ(messages.warnings.size(), 1) << messages.errors.join("\n").toStdString();
        notice = messages.warnings[0];
        EXPECT_TRUE(notice.contains(c.browsing ? "可以浏览" : "浏览和“入库”都会失败"))
            << notice.toStdString();
    } catch (const std::exception& e) {
        // Without a reading right the database cannot be opened, or the dialog cannot load the
        // unit: the failure names the rights.
        EXPECT_FALSE(c.browsing) << e.what();
        notice = messages.warnings.isEmpty() ? QString::fromUtf8(e.what()) : messages.warnings[0];
    }
    EXPECT_TRUE(notice.contains(c.named)) << notice.toStdString();
    if (c.browsing) {
        EXPECT_TRUE(committedOrRefused);
        ASSERT_FALSE(messages.errors.isEmpty());
        const QString refusal = messages.errors.back();
        EXPECT_TRUE(refusal.contains("未入库") && refusal.contains(c.named))
            << refusal.toStdString();
    }
    EXPECT_EQ(writes.transactions, 0);
    EXPECT_TRUE(writes.commands.empty()) << writes.commands.front();
    EXPECT_EQ(CanonicalDump(db), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, PostgresRightsTest,
    ::testing::Values(
        RightCase{"InsertOnUnits", "INSERT ON AJCL41A", "表 AJCL41A 的 INSERT", true},
        RightCase{"InsertOnReserves", "INSERT ON AJCL43GA", "表 AJCL43GA 的 INSERT", true},
        RightCase{"DeleteOnReserves", "DELETE ON AJCL43GA", "表 AJCL43GA 的 DELETE", true},
        RightCase{"SelectOnFields", "SELECT ON AJCL40", "表 AJCL40 的 SELECT", false},
        RightCase{"SelectOnUnitView", "SELECT ON AJCL41A_Q_V", "表 AJCL41A_Q_V 的 SELECT", false},
        RightCase{"SelectOnFieldYears", "SELECT ON AJCL43OA", "表 AJCL43OA 的 SELECT", false},
        RightCase{"SelectOnUnits", "SELECT ON AJCL41A", "表 AJCL41A 的 SELECT", false},
        RightCase{"SelectOnReserves", "SELECT ON AJCL43GA", "表 AJCL43GA 的 SELECT", false},
        RightCase{"UsageOnPublic", "USAGE ON SCHEMA public", "模式 public 的 USAGE", false},
        RightCase{"UsageOnOracleSchema", "USAGE ON SCHEMA kelvane_oracle",
                  "模式 kelvane_oracle 的 USAGE", false},
        // The server writes the split's record through the history's procedures, found in their
        // schema; no working role writes a history table itself.
        RightCase{"UsageOnHistorySchema", "USAGE ON SCHEMA kelvane_history",
                  "模式 kelvane_history 的 USAGE", true},
        RightCase{"SelectOnRecordedRows", "SELECT ON AJCL49GA", "表 AJCL49GA 的 SELECT", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A reading right revoked while the dialog is open, after its look at the rights: the commit's
// first reads (asked together with the rights) fail for want of it, and the refusal names the
// right, as for a right missing from the start; nothing is written.
class PostgresRightRevokedWhileOpenTest : public ::testing::TestWithParam<RightCase> {};

TEST_P(PostgresRightRevokedWhileOpenTest, TheCommitIsRefusedNamingTheRightNotAsAFailedRead) {
    const RightCase& c = GetParam();
    TestServerDatabase db;
    Arrange(db);
    const std::string before = CanonicalDump(db);
    RevokedRole role(db, "");
    MessageLog messages;
    Writes writes;
    {
        PlugInHost host(role.Server(), std::make_unique<RecordingHost>(writes));
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            db.Exec(std::string("REVOKE ") + c.revoke + " FROM PUBLIC");
            db.Exec(std::string("REVOKE ") + c.revoke + " FROM " + role.Name());
            d.Click("btn_ok");
            EXPECT_TRUE(dialog.isVisible());
            d.Click("btn_cancle");
        });
    }
    EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join("\n").toStdString();
    ASSERT_EQ(messages.errors.size(), 1);
    const QString refusal = messages.errors[0];
    EXPECT_TRUE(refusal.startsWith("未入库：") && refusal.contains(c.named)) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("读取")) << refusal.toStdString();
    EXPECT_EQ(writes.transactions, 0);
    EXPECT_TRUE(writes.commands.empty());
    EXPECT_EQ(CanonicalDump(db), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, PostgresRightRevokedWhileOpenTest,
    ::testing::Values(
        // The master row's read.
        RightCase{"SelectOnUnits", "SELECT ON AJCL41A", "表 AJCL41A 的 SELECT", false},
        // The picked unit's years.
        RightCase{"SelectOnReserves", "SELECT ON AJCL43GA", "表 AJCL43GA 的 SELECT", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every right granted: no notice, and the split is stored; on a database made before the split
// history, whose record tables are not there, their rights are not asked for.
class PostgresRightsGrantedTest : public ::testing::TestWithParam<bool> {};

TEST_P(PostgresRightsGrantedTest, TheReadmesGrantsAreEnoughForASplit) {
    const bool keepsHistory = GetParam();
    TestServerDatabase db;
    Arrange(db);
    if (!keepsHistory) db.RemoveHistory();
    RevokedRole role(db, "");
    MessageLog messages;
    {
        PlugInHost host(role.Server());
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            d.Click("btn_ok");
            if (dialog.isVisible()) d.Click("btn_cancle");
        });
    }
    EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join("\n").toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005'"), "2");
}

INSTANTIATE_TEST_SUITE_P(History, PostgresRightsGrantedTest, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "KeepingHistory" : "MadeBeforeHistory");
                         });

// The host's status line says the same as the dialog, from its own first look at the database.
TEST(PostgresRightsHostWindowTest, TheStatusLineNamesTheMissingRightsAndThatBrowsingWorks) {
    TestServerDatabase db;
    Arrange(db);
    RevokedRole role(db, "DELETE ON AJCL43GA");
    PlugInModule module(std::getenv("KELVANE_PLUGIN"));
    {
        HostSession host(role.Server(), "演示");
        HostWindow window(host, module);
        const QString status = window.StatusText();
        EXPECT_TRUE(status.contains("表 AJCL43GA 的 DELETE") && status.contains("可以浏览"))
            << status.toStdString();
    }
    RevokedRole granted(db, "");
    HostSession host(granted.Server(), "演示");
    HostWindow window(host, module);
    EXPECT_FALSE(window.StatusText().contains("权限"))
        << window.StatusText().toStdString();
}

}  // namespace
