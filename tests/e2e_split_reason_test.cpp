// The database's policy asks for a reason with every split and undo: the dialog asks before
// anything is written, Cancel writes nothing, the reason is stored with the record and sealed
// with it, an undo without a required reason is refused, and on a server only the owner sets the
// policy.
#include <string>
#include <vector>

#include <QDialog>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/HostProcess.h"
#include "support/PdfText.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/OneSourceSplit.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A split through the dialog answered with reason; whether the dialog stayed open.
bool Split(const std::string& where, MessageLog& messages, std::optional<QString> reason) {
    return SplitSixtyForty(where, messages, std::move(reason));
}

template <class Database>
void ARequiredReasonIsAskedStoredAndSealed() {
    Database db;
    Arrange(db);
    const HostRun set = Host(Where(db), {"--set-policy", "reason=required"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_TRUE(Host(Where(db), {"--show-policy"}).out.contains("必须填写理由"));

    MessageLog messages;
    // Cancel in the reason box: nothing written, the dialog open.
    EXPECT_TRUE(Split(Where(db), messages, std::nullopt));
    EXPECT_EQ(messages.reasonRequired, QList<bool>{true});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005'"), "0");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CF'"), "0");

    EXPECT_FALSE(Split(Where(db), messages, QString("区块边界调整，\n按新井资料重算")));
    EXPECT_EQ(db.Rows("SELECT a.JLLX, e.LY FROM AJCL49A a, AJCL49E e WHERE e.CFJL_ID = a.CFJL_ID"),
              (Rows{{"CF", "区块边界调整，\n按新井资料重算"}}));
    const HostRun verify = Host(Where(db), {"--verify-history"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    // Shown wherever the record is: the lineage, its CSV, the signed report with the chain's head.
    EXPECT_TRUE(Host(Where(db), {"--history", kSource}).out.contains("理由：区块边界调整"));
    EXPECT_TRUE(Host(Where(db), {"--history", kSource, "--csv"}).out.contains(",理由,"));
    QTemporaryDir folder;
    const QString pdf = folder.filePath("report.pdf");
    ASSERT_EQ(Host(Where(db), {"--history", kSource, "--pdf", pdf}).exitCode, 0);
    const QString report = PdfText(pdf).remove(QRegularExpression("\\s"));
    EXPECT_TRUE(report.contains("理由：区块边界调整")) << report.toStdString();
    EXPECT_TRUE(report.contains(QString::fromStdString(
        db.Scalar("SELECT FCZ FROM AJCL49H WHERE CFJL_ID = (SELECT max(CFJL_ID) FROM AJCL49H)"))))
        << "the chain's head";

    // The undo: refused without a reason, nothing changed; stored with one.
    const HostRun refused = Host(Where(db), {"--undo-split", kSource, "--yes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("要求每次撤销拆分都写明理由")) << refused.err.toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CX'"), "0");
    const HostRun undone =
        Host(Where(db), {"--undo-split", kSource, "--yes", "--reason", "  录入有误  "});
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_EQ(db.Rows("SELECT e.LY FROM AJCL49A a, AJCL49E e WHERE e.CFJL_ID = a.CFJL_ID AND "
                      "a.JLLX = 'CX'"),
              (Rows{{"录入有误"}}));
    EXPECT_TRUE(Host(Where(db), {"--history", kSource}).out.contains("撤销理由：录入有误"));
    // Changing the reason afterwards is found by the chain.
    db.Arrange("UPDATE AJCL49E SET LY = '另一个理由' WHERE LY = '录入有误'");
    EXPECT_EQ(Host(Where(db), {"--verify-history"}).exitCode, 1);
}

TEST(SplitReasonTest, ARequiredReasonIsAskedStoredAndSealed) {
    ARequiredReasonIsAskedStoredAndSealed<TestDatabase>();
}
TEST(PostgresSplitReasonTest, ARequiredReasonIsAskedStoredAndSealed) {
    ARequiredReasonIsAskedStoredAndSealed<TestServerDatabase>();
}

TEST(SplitReasonTest, AnOptionalReasonMayBeLeftEmptyAndNoPolicyAsksNothing) {
    TestDatabase db;
    Arrange(db);
    MessageLog messages;
    EXPECT_FALSE(Split(db.Path(), messages, QString("unused")));
    EXPECT_TRUE(messages.reasonQuestions.isEmpty()) << "no policy: no question";
    ASSERT_EQ(RunHost({"--db", QString::fromStdString(db.Path()), "--undo-split", kSource, "--yes"})
                  .exitCode,
              0);
    ASSERT_EQ(Host(db.Path(), {"--set-policy", "reason=optional"}).exitCode, 0);
    EXPECT_FALSE(Split(db.Path(), messages, QString("")));
    EXPECT_EQ(messages.reasonRequired, QList<bool>{false});
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CF'"), "2");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49E"), "0");
}

TEST(SplitReasonTest, CreateDbTakesThePolicyAndAWrongRuleIsRefused) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("new.db").toStdString();
    const HostRun create = RunHost({"--create-db", QString::fromStdString(path), "--set-policy",
                                    "reason=optional"});
    ASSERT_EQ(create.exitCode, 0) << create.err.toStdString();
    EXPECT_TRUE(Host(path, {"--show-policy"}).out.contains("可填写理由")) << create.out.toStdString();
    const HostRun wrong = Host(path, {"--set-policy", "approval=sometimes"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains("可设 reason=off")) << wrong.err.toStdString();
}

TEST(PostgresSplitReasonTest, OnlyTheSchemasOwnerSetsThePolicy) {
    TestServerDatabase db;
    Arrange(db);
    const std::string role = db.Name() + "_engineer";
    db.Exec("CREATE ROLE " + role + " LOGIN");
    for (const std::string& grant : db.EngineerGrants(role)) db.Exec(grant);
    const HostRun refused =
        RunHost({"--db", QString::fromStdString(db.Server() + " user=" + role), "--set-policy",
                 "reason=off"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("只有储量数据库的所有者能改拆分规则")) << refused.err.toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49P"), "0");
    db.Exec("DROP OWNED BY " + role);
    db.Exec("DROP ROLE " + role);
}

}  // namespace

namespace {

// A reason given on the command line is kept with the undo, also where the policy asks for none.
TEST(SplitReasonTest, AReasonGivenForAnUndoIsKeptWhereThePolicyAsksNone) {
    TestDatabase db;
    Arrange(db);
    MessageLog messages;
    EXPECT_FALSE(Split(db.Path(), messages, std::nullopt));
    EXPECT_TRUE(messages.reasonQuestions.isEmpty()) << "no policy, no question";
    const HostRun undone = Host(db.Path(), {"--undo-split", kSource, "--yes", "--reason", "录入有误"});
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_EQ(db.Rows("SELECT e.LY FROM AJCL49A a, AJCL49E e WHERE e.CFJL_ID = a.CFJL_ID AND "
                      "a.JLLX = 'CX'"),
              (Rows{{"录入有误"}}));
}

}  // namespace
