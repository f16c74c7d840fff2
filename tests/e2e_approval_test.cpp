// Four eyes: where the database's policy asks for approval, a split or an undo through the real
// dialog and host is stored as a proposal and changes no reserves row until another engineer
// approves it; approval writes exactly what the proposal showed, after every check of a commit is
// made again; rejection writes no reserves row; the proposer may decide neither, and on a server
// the database itself refuses it even when the client's check is bypassed.
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include <gtest/gtest.h>

#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/OneSourceSplit.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TeamRole.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every reserves row, as the database holds it.
template <class Database>
Rows Reserves(Database& db) {
    Rows rows = db.Rows("SELECT * FROM AJCL41A ORDER BY 1");
    for (std::vector<std::string>& row : db.Rows("SELECT * FROM AJCL43GA ORDER BY 1, 2, 3"))
        rows.push_back(std::move(row));
    return rows;
}

// A 60/40 split of the source through the dialog; the boxes it showed.
void Split(const std::string& where, MessageLog& messages) {
    SplitSixtyForty(where, messages);
}

// What the two new units must hold after the split: 60 and 40 of each of the nine quantities,
// their source in BDQ_ID.
template <class Database>
void ExpectSplitWritten(Database& db) {
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, BDQ_ID, CAST(NXYDZCLTJ AS INTEGER), CAST(TRQJJKCCL AS "
                      "INTEGER) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005' ORDER BY JSDY_ID"),
              (Rows{{"ABCDE_2007_006", kSource, "60", "60"},
                    {"ABCDE_2007_007", kSource, "40", "40"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005'"), "0");
}

// The whole round on either engine: proposer makes, approver decides. approver is the
// database location of another engineer.
template <class Database>
void ProposalWaitsAndIsDecided(Database& db, const std::string& proposer,
                               const std::string& approver, const std::function<void()>& byAnother,
                               const std::function<void()>& whileItWaits = [] {}) {
    const HostRun set = Host(Where(db), {"--set-policy", "approval=required"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_TRUE(Host(Where(db), {"--show-policy"}).out.contains("须经另一位工程师批准"));

    const Rows before = Reserves(db);
    MessageLog proposed;
    Split(proposer, proposed);
    EXPECT_TRUE(proposed.errors.isEmpty()) << proposed.errors.join("\n").toStdString();
    ASSERT_EQ(proposed.notices.size(), 1);
    EXPECT_TRUE(proposed.notices[0].contains("拆分申请 1")) << proposed.notices[0].toStdString();
    EXPECT_EQ(Reserves(db), before) << "a proposal changes no reserves row";
    const HostRun pending = Host(proposer, {"--pending"});
    EXPECT_TRUE(pending.out.contains("申请 1  待审核")) << pending.out.toStdString();
    EXPECT_TRUE(pending.out.contains("ABCDE_2007_006、ABCDE_2007_007")) << pending.out.toStdString();

    // A second split of the same source waits for the first: refused, naming it.
    MessageLog second;
    Split(proposer, second);
    ASSERT_EQ(second.errors.size(), 1);
    EXPECT_TRUE(second.errors[0].contains("已有待审核的拆分申请 1")) << second.errors[0].toStdString();

    // The proposer may not approve it.
    const HostRun own = Host(proposer, {"--approve-split", "1"});
    EXPECT_EQ(own.exitCode, 1);
    EXPECT_TRUE(own.err.contains("须由另一位工程师审核")) << own.err.toStdString();
    whileItWaits();
    EXPECT_EQ(Reserves(db), before);

    // The source changed after the proposal: the approval is refused and writes nothing; the
    // proposal is then rejected, which writes no reserves row either.
    db.Exec("UPDATE AJCL43GA SET NXYDZCLTJ = 101 WHERE JSDY_ID = 'ABCDE_2007_005'");
    byAnother();
    const Rows changed = Reserves(db);
    const HostRun stale = Host(approver, {"--approve-split", "1"});
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_TRUE(stale.err.contains("提出后已被修改")) << stale.err.toStdString();
    EXPECT_EQ(Reserves(db), changed);
    EXPECT_EQ(Host(approver, {"--reject-split", "1"}).exitCode, 2) << "a rejection needs a reason";
    const HostRun rejected = Host(approver, {"--reject-split", "1", "--reason", "源单元储量已改"});
    ASSERT_EQ(rejected.exitCode, 0) << rejected.err.toStdString();
    EXPECT_EQ(Reserves(db), changed);
    EXPECT_TRUE(Host(approver, {"--pending"}).out.contains("没有待审核的申请"));
    const HostRun again = Host(approver, {"--approve-split", "1"});
    EXPECT_TRUE(again.err.contains("已驳回")) << again.err.toStdString();

    db.Exec("UPDATE AJCL43GA SET NXYDZCLTJ = 100 WHERE JSDY_ID = 'ABCDE_2007_005'");
    MessageLog anew;
    Split(proposer, anew);
    ASSERT_EQ(anew.notices.size(), 1);
    byAnother();
    const std::string number = db.Scalar("SELECT max(CFJL_ID) FROM AJCL49A WHERE JLLX = 'SQ'");
    const HostRun approved = Host(
        approver, {"--approve-split", QString::fromStdString(number), "--reason", "已核对"});
    ASSERT_EQ(approved.exitCode, 0) << approved.err.toStdString() << approved.out.toStdString();
    ExpectSplitWritten(db);
    // The approval is a split record that points at its proposal.
    EXPECT_EQ(db.Rows("SELECT a.JLLX, s.SQJL_ID, e.LY FROM AJCL49A a, AJCL49S s, AJCL49E e WHERE "
                      "s.CFJL_ID = a.CFJL_ID AND e.CFJL_ID = a.CFJL_ID ORDER BY a.CFJL_ID"),
              (Rows{{"BH", "1", "源单元储量已改"}, {"CF", number, "已核对"}}));
}

TEST(ApprovalTest, OnAFileASplitWaitsForAnotherUsersApproval) {
    TestDatabase db;
    Arrange(db);
    // A file tells its writers apart by the operating-system user the client names: here the
    // proposal is made another user's, as another login on the machine would have made it.
    const auto byAnother = [&db] {
        db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SQ'");
    };
    ProposalWaitsAndIsDecided(db, db.Path(), db.Path(), byAnother);
}

TEST(PostgresApprovalTest, OnAServerAnotherRoleApprovesAndTheDatabaseRefusesSelfApproval) {
    TestServerDatabase db;
    Arrange(db);
    // The proposer may only read: a proposal changes no reserves row.
    TeamRole engineer(db, "kelvane_engineer", TeamRole::Grants::Proposer);
    TeamRole reviewer(db, "kelvane_reviewer");
    db.Exec("GRANT DELETE ON AJCL41A TO " + reviewer.Name());
    // The proposer's own approval, the client's check bypassed: the database refuses it.
    const auto selfApproval = [&] {
        const std::string refused = engineer.Refusal(
            "BEGIN; CALL kelvane_history.begin_record('CF', NULL, 'x', 'h', NULL, "
            "'ABCDE_2007_005', '2007', 'ABCDE_2007_005'); CALL kelvane_history.decide('1'); "
            "COMMIT");
        EXPECT_NE(refused.find("须由另一个角色审核"), std::string::npos) << refused;
    };
    ProposalWaitsAndIsDecided(db, engineer.Server(), reviewer.Server(), [] {}, selfApproval);

    // A split written past the client, without a proposal, is refused by the database.
    const std::string direct = reviewer.Refusal(
        "BEGIN; CALL kelvane_history.begin_record('CF', NULL, 'x', 'h', NULL, 'ABCDE_2007_006', "
        "'2007', 'ABCDE_2007_006'); CREATE TEMP TABLE t AS SELECT * FROM ajcl41a WHERE jsdy_id = "
        "'ABCDE_2007_006'; UPDATE t SET jsdy_id = 'ABCDE_2007_099'; INSERT INTO ajcl41a SELECT * "
        "FROM t; CALL kelvane_history.add_new_unit('1', 'ABCDE_2007_099', NULL); CALL "
        "kelvane_history.close_record(); COMMIT");
    EXPECT_NE(direct.find("须经另一位工程师批准"), std::string::npos) << direct;
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_099'"), "0");

    // The undo waits too: proposed by the engineer, who may not change a reserves row, applied by
    // the reviewer.
    const Rows split = Reserves(db);
    const HostRun undo =
        Host(engineer.Server(), {"--undo-split", kSource, "--yes", "--reason", "比例有误"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(undo.out.contains("已提交撤销申请")) << undo.out.toStdString();
    EXPECT_EQ(Reserves(db), split);
    const std::string number = db.Scalar("SELECT max(CFJL_ID) FROM AJCL49A WHERE JLLX = 'SX'");
    const HostRun undone =
        Host(reviewer.Server(), {"--approve-split", QString::fromStdString(number)});
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005'"), "1");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID IN ('ABCDE_2007_006', "
                        "'ABCDE_2007_007')"),
              "0");
    EXPECT_EQ(db.Scalar("SELECT a.JLLX FROM AJCL49A a, AJCL49S s WHERE s.CFJL_ID = a.CFJL_ID AND "
                        "s.SQJL_ID = " + number),
              "CX");
    const HostRun verify = Host(db.Server(), {"--verify-history"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
}

// Shares that no binary fraction holds exactly come out of the approval as the proposal held them,
// to the last bit, and as the direct split would have written them.
template <class Database>
void ApprovedSharesAreTheProposedOnes(Database& db, const std::function<std::string()>& proposer,
                                      const std::function<void()>& byAnother) {
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", kSource}) db.AddUnit(id, "ABCDE", "一区");
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "1234.567"));
    ASSERT_EQ(Host(Where(db), {"--set-policy", "approval=required"}).exitCode, 0);
    {
        MessageLog messages;
        PlugInHost host(proposer());
        host.Run(kSource, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "3");
            d.ComputeShare(0, "33");
            d.ComputeShare(1, "33");
            d.ComputeShare(2, "34");
            d.Click("btn_ok");
            if (dialog.isVisible()) d.Click("btn_cancle");
        });
        ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    }
    byAnother();
    const HostRun approved = Host(Where(db), {"--approve-split", "1"});
    ASSERT_EQ(approved.exitCode, 0) << approved.err.toStdString();
    const std::string quantity = "TRQJJKCCL";
    const Rows written = db.Rows("SELECT JSDY_ID, " + quantity +
                                 " FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005' ORDER BY JSDY_ID");
    EXPECT_EQ(written, db.Rows("SELECT JSDY_ID, " + quantity + " FROM AJCL49GA WHERE CFJL_ID = 1 "
                               "AND HLX = 'CR' ORDER BY JSDY_ID"));
    ASSERT_EQ(written.size(), 3u);
    // 33 %, 33 % and 34 % of 1234.567.
    const double expected[] = {407.40711, 407.40711, 419.75278};
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_NEAR(std::stod(written[i][1]), expected[i], 1e-9) << written[i][0];
}

TEST(ApprovalTest, OnAFileApprovedSharesAreTheProposedOnes) {
    TestDatabase db;
    ApprovedSharesAreTheProposedOnes(
        db, [&db] { return db.Path(); },
        [&db] { db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SQ'"); });
}
TEST(PostgresApprovalTest, OnAServerApprovedSharesAreTheProposedOnes) {
    TestServerDatabase db;
    // The role is made once the schema is there; the owner approves.
    std::optional<TeamRole> engineer;
    ApprovedSharesAreTheProposedOnes(
        db,
        [&] {
            engineer.emplace(db, "kelvane_engineer", TeamRole::Grants::Proposer);
            return engineer->Server();
        },
        [] {});
}

void byAnotherUser(TestDatabase& db) {
    db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SQ'");
}

// A proposal to split a unit that came from a recorded split: the rows it would delete are copied
// into the proposal, and they are no deleted rows — the lineage and the period's figures stay
// what they were, the proposal only listed beside them.
TEST(ApprovalTest, AWaitingProposalChangesNoFigureOfTheLineageOrThePeriod) {
    TestDatabase db;
    Arrange(db);
    {
        MessageLog first;
        Split(db.Path(), first);
        ASSERT_TRUE(first.errors.isEmpty());
    }
    const QString lineage = Host(db.Path(), {"--history", kSource, "--csv"}).out;
    const QString report = Host(db.Path(), {"--report", "--csv"}).out;
    ASSERT_EQ(Host(db.Path(), {"--set-policy", "approval=required"}).exitCode, 0);
    MessageLog messages;
    {
        PlugInHost host(db.Path());
        host.Run("ABCDE_2007_006", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            d.Click("btn_ok");
            if (dialog.isVisible()) d.Click("btn_cancle");
        });
    }
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'SQ'"), "1");
    // What was printed before stands first, unchanged; the proposal may only follow it.
    const QString lineageNow = Host(db.Path(), {"--history", kSource, "--csv"}).out;
    const QString reportNow = Host(db.Path(), {"--report", "--csv"}).out;
    EXPECT_TRUE(lineageNow.startsWith(lineage)) << lineage.toStdString() << "\n---\n"
                                                << lineageNow.toStdString();
    EXPECT_TRUE(reportNow.startsWith(report)) << report.toStdString() << "\n---\n"
                                              << reportNow.toStdString();

    // Rejected, its new IDs are free again: a script that then writes one of them as split from
    // the unit makes a split without a record, which the period's figures count as such.
    byAnotherUser(db);
    const QString number =
        QString::fromStdString(db.Scalar("SELECT CFJL_ID FROM AJCL49A WHERE JLLX = 'SQ'"));
    ASSERT_EQ(Host(db.Path(), {"--reject-split", number, "--reason", "不拆"}).exitCode, 0);
    db.AddUnit("ABCDE_2007_008", "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_008", "ABCDE", "2007", std::vector<std::string>(9, "10"),
                   "ABCDE_2007_006");
    const QString unrecorded = Host(db.Path(), {"--report"}).out;
    EXPECT_TRUE(unrecorded.contains("ABCDE_2007_008")) << unrecorded.toStdString();
}

// Two reviewers approve the same proposal at once: it is applied once, the other told it was
// decided already, and the reserves are written once.
TEST(PostgresApprovalTest, TwoApprovalsAtOnceApplyTheProposalOnce) {
    TestServerDatabase db;
    Arrange(db);
    ASSERT_EQ(Host(Where(db), {"--set-policy", "approval=required"}).exitCode, 0);
    TeamRole engineer(db, "kelvane_engineer", TeamRole::Grants::Proposer);
    TeamRole first(db, "kelvane_reviewer"), second(db, "kelvane_reviewer");
    MessageLog messages;
    Split(engineer.Server(), messages);
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'SQ'"), "1");
    const auto approve = [](const std::string& where) {
        return Host(where, {"--approve-split", "1"});
    };
    auto one = std::async(std::launch::async, approve, first.Server());
    auto other = std::async(std::launch::async, approve, second.Server());
    const HostRun a = one.get(), b = other.get();
    EXPECT_EQ(int(a.exitCode == 0) + int(b.exitCode == 0), 1)
        << a.err.toStdString() << "\n" << b.err.toStdString();
    ExpectSplitWritten(db);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49S"), "1");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005'"), "2");
}

// A history made before proposals: its file or server lacks the table of decisions (and on a file
// the triggers that keep a proposal from changing reserves).
void RemoveDecisions(TestDatabase& db) {
    for (const auto& trigger : db.Rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                       "(name LIKE 'AJCL49S%' OR name LIKE '%PROPOSAL%')"))
        db.Exec("DROP TRIGGER " + trigger[0]);
    db.Exec("DROP TABLE AJCL49S");
}
void RemoveDecisions(TestServerDatabase& db) {
    db.Exec("DROP TABLE public.ajcl49s CASCADE");
}

// Its records' seals stay true through the upgrade, which adds what proposals need.
template <class Database>
void AHistoryMadeBeforeProposalsKeepsItsSealsAndIsUpgraded() {
    Database db;
    Arrange(db);
    MessageLog split;
    Split(Where(db), split);
    ASSERT_TRUE(split.errors.isEmpty()) << split.errors.join("\n").toStdString();
    RemoveDecisions(db);
    const HostRun before = Host(Where(db), {"--verify-history"});
    EXPECT_EQ(before.exitCode, 0) << before.err.toStdString();
    const HostRun refused = Host(Where(db), {"--set-policy", "approval=required"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("--upgrade-db")) << refused.err.toStdString();
    EXPECT_FALSE(Host(Where(db), {"--pending"}).out.contains("申请 "));

    const HostRun upgrade = Host(Where(db), {"--upgrade-db"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    const HostRun after = Host(Where(db), {"--verify-history"});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, before.out) << "the same records, the same head";
    EXPECT_EQ(Host(Where(db), {"--set-policy", "approval=required"}).exitCode, 0);
}

TEST(ApprovalTest, AFileMadeBeforeProposalsKeepsItsSealsAndIsUpgraded) {
    AHistoryMadeBeforeProposalsKeepsItsSealsAndIsUpgraded<TestDatabase>();
}
TEST(PostgresApprovalTest, AServerMadeBeforeProposalsKeepsItsSealsAndIsUpgraded) {
    AHistoryMadeBeforeProposalsKeepsItsSealsAndIsUpgraded<TestServerDatabase>();
}

// On a file made before proposals, a split is still checked and recorded as before.
TEST(ApprovalTest, AFileMadeBeforeProposalsSplitsAsBefore) {
    TestDatabase db;
    Arrange(db);
    RemoveDecisions(db);
    MessageLog split;
    Split(db.Path(), split);
    ASSERT_TRUE(split.errors.isEmpty()) << split.errors.join("\n").toStdString();
    ExpectSplitWritten(db);
    EXPECT_EQ(db.Scalar("SELECT JLLX FROM AJCL49A"), "CF");
    EXPECT_EQ(Host(db.Path(), {"--verify-history"}).exitCode, 0);
}

}  // namespace
