// The split history's chain of seals: an untouched history checks whole, a single changed byte in
// any of its rows names its record, and a head printed on a report finds a rewrite of the whole
// chain.
#include <string>
#include <vector>

#include <QDialog>

#include <gtest/gtest.h>

#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

constexpr const char* kSource = "ABCDE_2007_005";

template <class Database>
void Arrange(Database& db) {
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", kSource}) db.AddUnit(id, "ABCDE", "一'区");
    db.AddReserves(kSource, "ABCDE", "2007",
                   {"100", "70.35", "1e-5", "NULL", "33.333333333333336", "12345678.9", "0",
                    "-2.5", "1e125"});
    db.AddReserves(kSource, "ABCDE", "2023", std::vector<std::string>(9, "7"));
}

std::string Where(TestDatabase& db) {
    return db.Path();
}
std::string Where(TestServerDatabase& db) {
    return db.Server();
}

void Split(const std::string& where, const char* source = kSource) {
    MessageLog messages;
    PlugInHost host(where);
    host.Run(source, [](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "60");
        d.ComputeShare(1, "40");
        d.Click("btn_ok");
        d.Click("btn_cancle");
    });
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

HostRun Verify(const std::string& where, const QString& head = {}) {
    QStringList arguments = {"--db", QString::fromStdString(where), "--verify-history"};
    if (!head.isEmpty()) arguments << "--head" << head;
    return RunHost(arguments);
}

HostRun Undo(const std::string& where) {
    return RunHost({"--db", QString::fromStdString(where), "--undo-split", kSource, "--yes"});
}

std::string NewestSeal(ArrangedDatabase& db) {
    return db.Scalar("SELECT FCZ FROM AJCL49H WHERE CFJL_ID = (SELECT max(CFJL_ID) FROM AJCL49H)");
}

// A split, its undo, a change made outside the plug-in, and a split again.
template <class Database>
void FourRecords(Database& db) {
    Arrange(db);
    Split(Where(db));
    ASSERT_EQ(Undo(Where(db)).exitCode, 0);
    db.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005' AND TJND = '2023'");
    Split(Where(db));
}

// The four records, then manual changes up to the thousandth record but four, then under
// approval=required: a split proposed by another user and approved, and another proposed and
// rejected (records 997 to 1,000). A file names the proposer by the operating-system user: each
// proposal is made another user's and its seal taken away, so that the plug-in's next record
// seals it anew as it now stands.
constexpr int kDecidedRecords = 1000;

void DecidedRecords(TestDatabase& db) {
    FourRecords(db);
    ASSERT_EQ(RunHost({"--db", QString::fromStdString(db.Path()), "--set-policy",
                       "approval=required"})
                  .exitCode,
              0);
    const int padding = kDecidedRecords - 4 - std::stoi(db.Scalar("SELECT count(*) FROM AJCL49A"));
    db.Exec("BEGIN");
    for (int i = 1; i <= padding; ++i)
        db.Exec("INSERT INTO AJCL43GA(JSDY_ID, YQT_ID, TJND, GQDZCL) VALUES ('ABCDE_2007_001', "
                "'ABCDE', '" + std::to_string(1000 + i) + "', " + std::to_string(i) + ")");
    db.Exec("COMMIT");
    const auto proposeAndDecide = [&db](const char* source, const QStringList& decision) {
        Split(db.Path(), source);
        const std::string number = db.Scalar("SELECT max(CFJL_ID) FROM AJCL49A WHERE JLLX = 'SQ'");
        db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE CFJL_ID = " + number);
        db.Arrange("DELETE FROM AJCL49H WHERE CFJL_ID >= " + number);
        const HostRun decided = RunHost(QStringList{"--db", QString::fromStdString(db.Path())} +
                                        decision + QStringList{QString::fromStdString(number)} +
                                        QStringList{"--reason", "比例有误"});
        ASSERT_EQ(decided.exitCode, 0) << decided.err.toStdString() << decided.out.toStdString();
    };
    proposeAndDecide("ABCDE_2007_006", {"--approve-split"});
    proposeAndDecide("ABCDE_2007_007", {"--reject-split"});
}

TEST(HistoryChainTest, AnUntouchedThousandRecordsWithProposalsAndDecisionsAreWhole) {
    TestDatabase db;
    DecidedRecords(db);
    EXPECT_EQ(db.Scalar("SELECT count(*) || '/' || (SELECT count(*) FROM AJCL49H) FROM AJCL49A"),
              "1000/1000");
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX FROM AJCL49A WHERE CFJL_ID > 996 ORDER BY CFJL_ID"),
              (std::vector<std::vector<std::string>>{
                  {"997", "SQ"}, {"998", "CF"}, {"999", "SQ"}, {"1000", "BH"}}));
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, SQJL_ID FROM AJCL49S ORDER BY CFJL_ID"),
              (std::vector<std::vector<std::string>>{{"998", "997"}, {"1000", "999"}}));
    const HostRun verify = Verify(db.Path());
    ASSERT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains("完整：1000 条拆分记录的封存值都与内容相符，链头 " +
                                    QString::fromStdString(NewestSeal(db))))
        << verify.out.toStdString();
}

template <class Database>
void AnUntouchedHistoryIsWholeAndItsHeadIsTheNewestSeal() {
    Database db;
    FourRecords(db);
    EXPECT_EQ(db.Scalar("SELECT count(*) || '/' || (SELECT count(*) FROM AJCL49H) FROM AJCL49A"),
              "4/4")
        << "every record sealed, the manual change too";
    const HostRun verify = Verify(Where(db));
    ASSERT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    const std::string head = NewestSeal(db);
    EXPECT_EQ(head.size(), 64u);
    EXPECT_TRUE(verify.out.contains(QString::fromStdString("完整：4 条拆分记录的封存值都与内容相符，链头 " + head)))
        << verify.out.toStdString();
    // Four different seals: each depends on its own content and the one before.
    EXPECT_EQ(db.Scalar("SELECT count(DISTINCT FCZ) FROM AJCL49H"), "4");
}

TEST(HistoryChainTest, AnUntouchedHistoryIsWholeAndItsHeadIsTheNewestSeal) {
    AnUntouchedHistoryIsWholeAndItsHeadIsTheNewestSeal<TestDatabase>();
}
TEST(PostgresHistoryChainTest, AnUntouchedHistoryIsWholeAndItsHeadIsTheNewestSeal) {
    AnUntouchedHistoryIsWholeAndItsHeadIsTheNewestSeal<TestServerDatabase>();
}

struct Rewrite {
    const char* name;
    const char* statement;  // made past the history's guards, as its owner or a file's writer
    const char* finding;
};

// One byte of any row of any record's tables, or of a seal: the check names the first record that
// no longer matches.
const Rewrite kRewrites[] = {
    {"head_who", "UPDATE AJCL49A SET CZYH = CZYH || 'x' WHERE CFJL_ID = 1", "拆分记录 1的内容与它的封存值不符"},
    {"head_time", "UPDATE AJCL49A SET CZSJ = replace(CZSJ, '2', '3') WHERE CFJL_ID = 2",
     "拆分记录 2的内容与它的封存值不符"},
    {"percentage", "UPDATE AJCL49B SET ZBFL = 61 WHERE CFJL_ID = 1 AND XH = 1",
     "拆分记录 1的内容与它的封存值不符"},
    {"totals", "UPDATE AJCL49C SET GQDZCL = GQDZCL * 2 WHERE CFJL_ID = 4 AND HJLX = 'YDY'",
     "拆分记录 4的内容与它的封存值不符"},
    {"unit_copy", "UPDATE AJCL49DA SET QKMC = '二区' WHERE CFJL_ID = 2",
     "拆分记录 2的内容与它的封存值不符"},
    {"reserve_copy_quantity",
     "UPDATE AJCL49GA SET TRQJJKCCL = 1e125 * (1 + 1e-15) WHERE CFJL_ID = 1 AND HLX = 'SC' AND "
     "TJND = '2007'",
     "拆分记录 1的内容与它的封存值不符"},
    {"manual_change_copy", "UPDATE AJCL49GA SET GQDZCL = 8 WHERE CFJL_ID = 3",
     "拆分记录 3的内容与它的封存值不符"},
    {"row_added", "INSERT INTO AJCL49B VALUES (4, 3, 'ABCDE_2007_099', 0)",
     "拆分记录 4的内容与它的封存值不符"},
    {"row_removed", "DELETE FROM AJCL49GA WHERE CFJL_ID = 2 AND HLX = 'CR' AND TJND = '2023'",
     "拆分记录 2的内容与它的封存值不符"},
    {"seal_changed", "UPDATE AJCL49H SET FCZ = replace(FCZ, substr(FCZ, 1, 1), 'x') WHERE CFJL_ID = 2",
     "拆分记录 2的内容与它的封存值不符"},
    {"seal_removed", "DELETE FROM AJCL49H WHERE CFJL_ID = 3", "拆分记录 3没有封存值"},
    {"record_planted",
     "INSERT INTO AJCL49A(CFJL_ID, JLLX, CZSJ, JSDY_ID) VALUES (900, 'CF', '2026-01-01 00:00:00', "
     "'ABCDE_2007_001')",
     "拆分记录 900没有封存值"},
    {"record_removed", "DELETE FROM AJCL49A WHERE CFJL_ID = 4", "拆分记录 4 已不存在"},
};

class HistoryRewriteTest : public ::testing::TestWithParam<Rewrite> {};

template <class Database>
void ARewriteNamesItsRecord(const Rewrite& rewrite, void (*history)(Database&) = FourRecords) {
    Database db;
    history(db);
    ASSERT_EQ(Verify(Where(db)).exitCode, 0);
    db.Arrange(rewrite.statement);
    const HostRun verify = Verify(Where(db));
    EXPECT_EQ(verify.exitCode, 1) << verify.out.toStdString();
    EXPECT_TRUE(verify.err.contains(rewrite.finding)) << verify.err.toStdString();
}

TEST_P(HistoryRewriteTest, OnAFileTheFirstRecordThatNoLongerMatchesIsNamed) {
    ARewriteNamesItsRecord<TestDatabase>(GetParam());
}
TEST_P(HistoryRewriteTest, OnAServerTheFirstRecordThatNoLongerMatchesIsNamed) {
    ARewriteNamesItsRecord<TestServerDatabase>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rewrites, HistoryRewriteTest, ::testing::ValuesIn(kRewrites),
                         [](const auto& info) { return std::string(info.param.name); });

// The same on the thousand records with their proposals and decisions: a byte of a decision's
// link, of a proposal's rows, of a rejection's reason, of a manual change far back in the chain.
const Rewrite kDecidedRewrites[] = {
    {"approval_link", "UPDATE AJCL49S SET SQJL_ID = 996 WHERE CFJL_ID = 998",
     "拆分记录 998的内容与它的封存值不符"},
    {"rejection_link_moved", "UPDATE AJCL49S SET CFJL_ID = 1001 WHERE SQJL_ID = 999",
     "拆分记录 1000的内容与它的封存值不符"},
    {"proposal_new_unit", "UPDATE AJCL49B SET ZBFL = 61 WHERE CFJL_ID = 997 AND XH = 1",
     "拆分记录 997的内容与它的封存值不符"},
    {"proposal_reserve_row",
     "UPDATE AJCL49GA SET GQDZCL = GQDZCL + 1 WHERE CFJL_ID = 999 AND HLX = 'CR' AND TJND = '2007' "
     "AND JSDY_ID = (SELECT min(JSDY_ID) FROM AJCL49GA WHERE CFJL_ID = 999 AND HLX = 'CR')",
     "拆分记录 999的内容与它的封存值不符"},
    {"rejection_reason", "UPDATE AJCL49E SET LY = replace(LY, '比例', '比列') WHERE CFJL_ID = 1000",
     "拆分记录 1000的内容与它的封存值不符"},
    {"approval_head", "UPDATE AJCL49A SET CZYH = CZYH || 'x' WHERE CFJL_ID = 998",
     "拆分记录 998的内容与它的封存值不符"},
    {"manual_change_far_back", "UPDATE AJCL49GA SET GQDZCL = GQDZCL + 1 WHERE CFJL_ID = 500",
     "拆分记录 500的内容与它的封存值不符"},
};

class DecidedHistoryRewriteTest : public ::testing::TestWithParam<Rewrite> {};

TEST_P(DecidedHistoryRewriteTest, OnAFileTheFirstRecordThatNoLongerMatchesIsNamed) {
    ARewriteNamesItsRecord<TestDatabase>(GetParam(), DecidedRecords);
}

INSTANTIATE_TEST_SUITE_P(Rewrites, DecidedHistoryRewriteTest,
                         ::testing::ValuesIn(kDecidedRewrites),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer who rewrites a record and seals the whole chain anew gets a chain that checks whole,
// but not the head a report printed before: that head is gone.
TEST(HistoryChainTest, AHeadPrintedBeforeFindsAChainSealedAnew) {
    TestDatabase db;
    Arrange(db);
    Split(db.Path());
    const std::string printed = NewestSeal(db);
    ASSERT_EQ(Undo(db.Path()).exitCode, 0);
    const HostRun later = Verify(db.Path(), QString::fromStdString(printed));
    ASSERT_EQ(later.exitCode, 0) << later.err.toStdString();
    EXPECT_TRUE(later.out.contains("仍在拆分记录中")) << later.out.toStdString();

    db.Arrange("UPDATE AJCL49GA SET GQDZCL = 1000000 WHERE CFJL_ID = 1 AND HLX = 'SC'");
    db.Arrange("DELETE FROM AJCL49H");
    // The next record the plug-in writes seals every record after the newest sealed one.
    Split(db.Path());
    ASSERT_EQ(Verify(db.Path()).exitCode, 0) << "the rewritten chain is whole in itself";
    const HostRun against = Verify(db.Path(), QString::fromStdString(printed));
    EXPECT_EQ(against.exitCode, 1);
    EXPECT_TRUE(against.err.contains(QString::fromStdString("没有封存值为 " + printed)))
        << against.err.toStdString();
}

// On a file, a change made with the sqlite3 shell is sealed when the plug-in next writes; until
// then the check lists it as waiting, and the chain is whole.
TEST(HistoryChainTest, AFilesManualChangeWaitsToBeSealedAndIsListed) {
    TestDatabase db;
    Arrange(db);
    Split(db.Path());
    db.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_001'");
    db.Exec("UPDATE AJCL41A SET QKMC = '三区' WHERE JSDY_ID = 'ABCDE_2007_001'");
    const HostRun verify = Verify(db.Path());
    ASSERT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains("完整：1 条")) << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains("另有 1 条其他工具写入的手工修改记录尚未封存")) << verify.out.toStdString();
}

// A shell's edit of many rows leaves a record per row: the plug-in's next record seals them all
// in their order, and the chain checks whole.
TEST(HistoryChainTest, AFilesManyManualChangesAreSealedInTheirOrderBeforeTheNextRecord) {
    TestDatabase db;
    Arrange(db);
    db.Exec("BEGIN");
    for (int i = 1; i <= 40; ++i)
        db.Exec("INSERT INTO AJCL43GA(JSDY_ID, YQT_ID, TJND, GQDZCL) VALUES ('ABCDE_2007_001', "
                "'ABCDE', '" + std::to_string(1980 + i) + "', " + std::to_string(i) + ")");
    db.Exec("COMMIT");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'SG'"), "40");
    Split(db.Path());
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49H"), "41");
    const HostRun verify = Verify(db.Path());
    ASSERT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains("完整：41 条")) << verify.out.toStdString();
    // The 20th change altered afterwards is named.
    db.Arrange("UPDATE AJCL49GA SET GQDZCL = 0 WHERE CFJL_ID = 20");
    const HostRun after = Verify(db.Path());
    EXPECT_EQ(after.exitCode, 1);
    EXPECT_TRUE(after.err.contains("拆分记录 20的内容与它的封存值不符")) << after.err.toStdString();
}

}  // namespace
