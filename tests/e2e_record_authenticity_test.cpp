// The split history is evidence: the database writes it from the rows a transaction really
// changed, no working role writes it itself, a change made outside the plug-in is recorded too,
// and the undo trusts a record only where it agrees with the database.
#include <string>
#include <vector>

#include <QDialog>

#include <gtest/gtest.h>

#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/CanonicalDump.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TeamRole.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kSource = "ABCDE_2007_005";
// A unit of another field, split from nothing.
constexpr const char* kStranger = "FGHIJ_2010_001";

template <class Database>
void Arrange(Database& db) {
    db.AddField("ABCDE", "测试气田");
    db.AddField("FGHIJ", "另一气田");
    for (const char* id : {"ABCDE_2007_001", kSource}) db.AddUnit(id, "ABCDE", "一区");
    db.AddUnit(kStranger, "FGHIJ", "二区");
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "100"));
    db.AddReserves(kSource, "ABCDE", "2023", std::vector<std::string>(9, "7"));
    db.AddReserves(kStranger, "FGHIJ", "2010", std::vector<std::string>(9, "55"));
}

std::string Where(TestDatabase& db) {
    return db.Path();
}
std::string Where(TestServerDatabase& db) {
    return db.Server();
}
std::string Reserves(TestDatabase& db) {
    return db.ExactReservesDump();
}
std::string Reserves(TestServerDatabase& db) {
    return CanonicalDump(db);
}

// Splits the source into two for 2007 through the dialog; the dialog's error boxes.
QStringList SplitSource(const std::string& where) {
    MessageLog messages;
    PlugInHost host(where);
    host.Run(kSource, [](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "60");
        d.ComputeShare(1, "40");
        d.Click("btn_ok");
        d.Click("btn_cancle");
    });
    return messages.errors;
}

HostRun Undo(const std::string& where) {
    return RunHost({"--db", QString::fromStdString(where), "--undo-split", kSource});
}

// Writes history rows past every working role: on a server as its owner, in a file as its writer
// who knows how the file's triggers let rows in (a record open in the transaction).
void Plant(TestDatabase& db, const std::string& number, const std::vector<std::string>& rows) {
    db.Exec("BEGIN");
    db.Exec("INSERT INTO AJCL49K VALUES (" + number + ", 'CF')");
    for (const std::string& row : rows) db.Exec(row);
    db.Exec("DELETE FROM AJCL49K");
    db.Exec("COMMIT");
}
void Plant(TestServerDatabase& db, const std::string&, const std::vector<std::string>& rows) {
    for (const std::string& row : rows) db.Exec(row);
}

// A record of a split of the source that never happened: its "new unit" is a real unit of another
// field that carries no source, its copies are that unit's live rows, and it claims to have
// deleted a row of the source that never existed.
std::vector<std::string> FabricatedRecord() {
    const std::string stranger = kStranger;
    return {
        "INSERT INTO AJCL49A(CFJL_ID, JLLX, CZSJ, CZYH, JSDY_ID, TJND, LYJSDY_ID) VALUES (900, "
        "'CF', '2026-01-01 00:00:00', 'someone', 'ABCDE_2007_005', '2007', 'ABCDE_2007_005')",
        "INSERT INTO AJCL49B VALUES (900, 1, '" + stranger + "', 100)",
        "INSERT INTO AJCL49DA SELECT 900, 'CR', AJCL41A.* FROM AJCL41A WHERE JSDY_ID = '" +
            stranger + "'",
        "INSERT INTO AJCL49GA SELECT 900, 'CR', AJCL43GA.* FROM AJCL43GA WHERE JSDY_ID = '" +
            stranger + "'",
        "INSERT INTO AJCL49GA VALUES (900, 'SC', 'ABCDE_2007_005', 'ABCDE', '2019', 1, 1, 99999, "
        "1, 1, 1, 1, 1, 1, NULL)",
    };
}

template <class Database>
void AFabricatedRecordIsRefusedByTheUndoWithNothingWritten() {
    Database db;
    Arrange(db);
    Plant(db, "900", FabricatedRecord());
    const std::string before = Reserves(db);
    const HostRun undo = Undo(Where(db));
    EXPECT_EQ(undo.exitCode, 1) << undo.out.toStdString();
    EXPECT_TRUE(undo.err.contains("拆分记录 900 与数据库不符，不能据以撤销")) << undo.err.toStdString();
    EXPECT_EQ(Reserves(db), before);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'FGHIJ_2010_001'"), "1");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE TJND = '2019'"), "0");
}

TEST(RecordAuthenticityTest, AFabricatedRecordIsRefusedByTheUndoWithNothingWritten) {
    AFabricatedRecordIsRefusedByTheUndoWithNothingWritten<TestDatabase>();
}
TEST(PostgresRecordAuthenticityTest, AFabricatedRecordIsRefusedByTheUndoWithNothingWritten) {
    AFabricatedRecordIsRefusedByTheUndoWithNothingWritten<TestServerDatabase>();
}

// A row appended to a genuine record past every working role (its owner, a file's writer): the
// record no longer matches its seal, and the undo refuses it with nothing written.
template <class Database>
void ARowAppendedToAGenuineRecordIsRefusedByTheUndo() {
    Database db;
    Arrange(db);
    ASSERT_TRUE(SplitSource(Where(db)).isEmpty());
    Plant(db, "1",
          {"INSERT INTO AJCL49GA VALUES (1, 'SC', 'ABCDE_2007_005', 'ABCDE', '2019', 1, 1, 777777, "
           "1, 1, 1, 1, 1, 1, NULL)"});
    const std::string split = Reserves(db);
    const HostRun undo = Undo(Where(db));
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_TRUE(undo.err.contains("拆分记录 1 与数据库不符，不能据以撤销：它的内容与封存值不符"))
        << undo.err.toStdString();
    EXPECT_EQ(Reserves(db), split);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE TJND = '2019'"), "0");
}

TEST(RecordAuthenticityTest, ARowAppendedToAGenuineRecordIsRefusedByTheUndo) {
    ARowAppendedToAGenuineRecordIsRefusedByTheUndo<TestDatabase>();
}
TEST(PostgresRecordAuthenticityTest, ARowAppendedToAGenuineRecordIsRefusedByTheUndo) {
    ARowAppendedToAGenuineRecordIsRefusedByTheUndo<TestServerDatabase>();
}

// An undo head planted for a standing split, without the rows an undo changes, undoes nothing: the
// split stands and its real undo goes through.
template <class Database>
void AForgedUndoHeadLeavesTheSplitStanding() {
    Database db;
    Arrange(db);
    const std::string before = Reserves(db);
    ASSERT_TRUE(SplitSource(Where(db)).isEmpty());
    Plant(db, "901",
          {"INSERT INTO AJCL49A(CFJL_ID, JLLX, CXJL_ID, CZSJ, JSDY_ID) VALUES (901, 'CX', 1, "
           "'2026-01-01 00:00:00', 'ABCDE_2007_005')"});
    const HostRun undo = Undo(Where(db));
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(undo.out.contains("拆分记录 1")) << undo.out.toStdString();
    EXPECT_EQ(Reserves(db), before);
}

TEST(RecordAuthenticityTest, AForgedUndoHeadLeavesTheSplitStanding) {
    AForgedUndoHeadLeavesTheSplitStanding<TestDatabase>();
}
TEST(PostgresRecordAuthenticityTest, AForgedUndoHeadLeavesTheSplitStanding) {
    AForgedUndoHeadLeavesTheSplitStanding<TestServerDatabase>();
}

// A record number planted at the top of the range is no base for the next one: splits and undos
// go on, numbered after the real records.
template <class Database>
void APlantedTopRecordNumberBlocksNobody() {
    Database db;
    Arrange(db);
    ASSERT_TRUE(SplitSource(Where(db)).isEmpty());
    Plant(db, "9223372036854775807",
          {"INSERT INTO AJCL49A(CFJL_ID, JLLX, CZSJ, JSDY_ID) VALUES (9223372036854775807, 'CF', "
           "'2026-01-01 00:00:00', 'ABCDE_2007_001')"});
    const HostRun undo = Undo(Where(db));
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    ASSERT_TRUE(SplitSource(Where(db)).isEmpty());
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX FROM AJCL49A WHERE CFJL_ID < 1000 ORDER BY CFJL_ID"),
              (Rows{{"1", "CF"}, {"2", "CX"}, {"3", "CF"}}));
}

TEST(RecordAuthenticityTest, APlantedTopRecordNumberBlocksNobody) {
    APlantedTopRecordNumberBlocksNobody<TestDatabase>();
}
TEST(PostgresRecordAuthenticityTest, APlantedTopRecordNumberBlocksNobody) {
    APlantedTopRecordNumberBlocksNobody<TestServerDatabase>();
}

// A reserve row changed by a tool other than the plug-in leaves a record of its own kind, with the
// row before and after; nothing of the change is lost.
template <class Database>
void AChangeMadeOutsideThePlugInIsRecorded(Database& db, const std::string& expectedRole) {
    db.Exec("UPDATE AJCL43GA SET GQDZCL = 1 WHERE JSDY_ID = 'ABCDE_2007_005' AND TJND = '2023'");
    EXPECT_EQ(db.Rows("SELECT JLLX, HHJS FROM AJCL49A"), (Rows{{"SG", expectedRole}}));
    EXPECT_EQ(db.Rows("SELECT HLX, JSDY_ID, TJND, GQDZCL FROM AJCL49GA ORDER BY HLX"),
              (Rows{{"CR", kSource, "2023", "1.0"}, {"SC", kSource, "2023", "7.0"}}));
}

TEST(RecordAuthenticityTest, AChangeMadeWithTheSqliteShellIsRecorded) {
    TestDatabase db;
    Arrange(db);
    AChangeMadeOutsideThePlugInIsRecorded(db, "<null>");
    // A deleted unit row too.
    db.Exec("DELETE FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_001'");
    EXPECT_EQ(db.Rows("SELECT a.JLLX, d.HLX, d.JSDY_ID FROM AJCL49A a, AJCL49DA d WHERE "
                      "d.CFJL_ID = a.CFJL_ID"),
              (Rows{{"SG", "SC", "ABCDE_2007_001"}}));
}

// The history's rows cannot be edited, deleted or added to a closed record with the sqlite3 shell.
TEST(RecordAuthenticityTest, TheFilesHistoryRefusesEditsDeletesAndRowsAddedToAClosedRecord) {
    TestDatabase db;
    Arrange(db);
    ASSERT_TRUE(SplitSource(db.Path()).isEmpty());
    const std::string history = db.Dump();
    for (const char* statement :
         {"UPDATE AJCL49GA SET GQDZCL = 1000000 WHERE HLX = 'SC'", "DELETE FROM AJCL49B",
          "UPDATE AJCL49A SET CZYH = 'someone'",
          "INSERT INTO AJCL49GA VALUES (1, 'SC', 'ABCDE_2007_005', 'ABCDE', '2019', 1, 1, 777777, "
          "1, 1, 1, 1, 1, 1, NULL)"}) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(db.Exec(statement), std::runtime_error);
    }
    EXPECT_EQ(db.Dump(), history);
}

// A file whose writer set its guards aside and edited a copy: the undo compares the deleted rows
// with the totals of the row apportioned, refuses and names the record.
TEST(RecordAuthenticityTest, AnUndoOfARecordEditedPastTheFilesGuardsIsRefused) {
    TestDatabase db;
    Arrange(db);
    ASSERT_TRUE(SplitSource(db.Path()).isEmpty());
    db.Exec("DROP TRIGGER AJCL49GA_NO_UPDATE");
    db.Exec("UPDATE AJCL49GA SET GQDZCL = 1000000 WHERE HLX = 'SC'");
    const std::string split = db.ExactReservesDump();
    const HostRun undo = Undo(db.Path());
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_TRUE(undo.err.contains("拆分记录 1 与数据库不符")) << undo.err.toStdString();
    EXPECT_EQ(db.ExactReservesDump(), split);
}

TEST(PostgresRecordAuthenticityTest, NoWorkingRoleWritesAHistoryRowItself) {
    TestServerDatabase db;
    Arrange(db);
    TeamRole engineer(db);
    ASSERT_TRUE(SplitSource(engineer.Server()).isEmpty());
    const std::string history = db.Scalar(
        "SELECT count(*) || '/' || (SELECT count(*) FROM AJCL49GA) FROM AJCL49A");
    std::vector<std::string> attempts;
    for (const std::string& row : FabricatedRecord()) attempts.push_back(row);
    attempts.push_back(
        "INSERT INTO public.ajcl49ga VALUES (1, 'SC', 'ABCDE_2007_005', 'ABCDE', '2019', 1, 1, "
        "777777, 1, 1, 1, 1, 1, 1, NULL)");
    attempts.push_back("INSERT INTO AJCL49A(CFJL_ID, JLLX, CXJL_ID) VALUES (902, 'CX', 1)");
    attempts.push_back("INSERT INTO AJCL49A(CFJL_ID, JLLX) VALUES (9223372036854775807, 'CF')");
    attempts.push_back("UPDATE AJCL49GA SET GQDZCL = 1000000");
    attempts.push_back("DELETE FROM AJCL49B");
    attempts.push_back("TRUNCATE AJCL49C");
    attempts.push_back(
        "SELECT kelvane_history.new_record('CF', NULL, 'x', 'x', NULL, 'ABCDE_2007_005', '2007', "
        "'ABCDE_2007_005')");
    for (const std::string& attempt : attempts) {
        SCOPED_TRACE(attempt);
        EXPECT_NE(engineer.Refusal(attempt).find("permission denied"), std::string::npos);
    }
    EXPECT_EQ(db.Scalar("SELECT count(*) || '/' || (SELECT count(*) FROM AJCL49GA) FROM AJCL49A"),
              history);
    // Not even the owner empties a reserves table unseen: DELETE, which the record sees, does it.
    try {
        db.Exec("TRUNCATE AJCL43GA");
        ADD_FAILURE() << "TRUNCATE went through";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("不能用 TRUNCATE"), std::string::npos) << e.what();
    }
}

// The history's procedures, called straight by a role that bypasses the client: what a record
// names is checked against what the transaction really changed, and the role is the session's.
TEST(PostgresRecordAuthenticityTest, TheServerChecksARecordAgainstTheTransactionsOwnChanges) {
    TestServerDatabase db;
    Arrange(db);
    TeamRole engineer(db);
    const std::string before = Reserves(db);
    const std::string open =
        "BEGIN; CALL kelvane_history.begin_record('CF', NULL, 'x', 'x', NULL, "
        "'ABCDE_2007_005', '2007', 'ABCDE_2007_005'); ";
    struct Case {
        const char* what;
        std::string sql;
        const char* refusal;
    };
    const Case cases[] = {
        {"another unit's rows deleted under a split record",
         open + "DELETE FROM ajcl43ga WHERE jsdy_id = 'FGHIJ_2010_001'; CALL "
                "kelvane_history.close_record(); COMMIT",
         "本次拆分删除或修改了源单元以外的计算单元“FGHIJ_2010_001”的储量记录"},
        {"a unit of another field named as a new unit",
         open + "CALL kelvane_history.add_new_unit('1', 'FGHIJ_2010_001', '100'); COMMIT",
         "新单元“FGHIJ_2010_001”不是本次拆分在AJCL41A中写入的计算单元"},
        {"a record never checked", open + "COMMIT", "没有检查完毕"},
        {"a role the session may not take",
         "CALL kelvane_history.begin_record('CF', NULL, 'x', 'x', 'postgres', 'ABCDE_2007_005', "
         "'2007', 'ABCDE_2007_005')",
         "不是本会话的角色"},
        {"an undo of a record that is no split",
         "CALL kelvane_history.begin_record('CX', '77', 'x', 'x', NULL, 'ABCDE_2007_005', '2007', "
         "NULL)",
         "没有要撤销的拆分记录 77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string refusal = engineer.Refusal(c.sql);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
    EXPECT_EQ(Reserves(db), before);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A"), "0");
}

TEST(PostgresRecordAuthenticityTest, AChangeMadeWithPsqlIsRecordedUnderTheSessionsRole) {
    TestServerDatabase db;
    Arrange(db);
    TeamRole engineer(db);
    // One transaction, one record: the row taken out and put back with another value.
    ExecOnServer(engineer.Server(),
                 "DELETE FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005' AND TJND = '2023'; INSERT "
                 "INTO AJCL43GA(JSDY_ID, YQT_ID, TJND, GQDZCL) VALUES ('ABCDE_2007_005', 'ABCDE', "
                 "'2023', 1)");
    EXPECT_EQ(db.Rows("SELECT JLLX, HHJS FROM AJCL49A"), (Rows{{"SG", engineer.Name()}}));
    EXPECT_EQ(db.Rows("SELECT HLX, JSDY_ID, TJND, GQDZCL FROM AJCL49GA ORDER BY HLX"),
              (Rows{{"CR", kSource, "2023", "1"}, {"SC", kSource, "2023", "7"}}));
    // A split's record names the session's own role, whatever the client claims.
    ASSERT_TRUE(SplitSource(engineer.Server()).isEmpty());
    EXPECT_EQ(db.Rows("SELECT HHJS, DQJS FROM AJCL49A WHERE JLLX = 'CF'"),
              (Rows{{engineer.Name(), engineer.Name()}}));
}

// A database made before the server wrote its history keeps working as before, the client writing
// the record with the old grants; the owner's upgrade makes the server write it and takes the old
// rights to write history rows.
TEST(PostgresRecordAuthenticityTest, AnOlderDatabaseWorksAsBeforeUntilTheOwnersUpgrade) {
    TestServerDatabase db;
    Arrange(db);
    db.RemoveHistoryCapture();
    TeamRole engineer(db);
    ASSERT_TRUE(SplitSource(engineer.Server()).isEmpty());
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX FROM AJCL49A"), (Rows{{"1", "CF"}}));
    EXPECT_EQ(engineer.Refusal("INSERT INTO AJCL49A(CFJL_ID, JLLX) VALUES (5, 'CX')"), "");

    const HostRun upgrade = RunHost({"--db", QString::fromStdString(db.Server()), "--upgrade-db"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_NE(engineer.Refusal("INSERT INTO AJCL49A(CFJL_ID, JLLX) VALUES (6, 'CX')")
                  .find("permission denied"),
              std::string::npos);
    const HostRun undo = Undo(engineer.Server());
    EXPECT_EQ(undo.exitCode, 1) << "the engineer's grants do not allow removing units";
    db.Exec("GRANT DELETE ON AJCL41A TO " + engineer.Name());
    const HostRun undone = Undo(engineer.Server());
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_EQ(db.Rows("SELECT JLLX, HHJS FROM AJCL49A WHERE CFJL_ID = 6"),
              (Rows{{"CX", engineer.Name()}}));
}

}  // namespace
