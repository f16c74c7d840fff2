// The split history from end to end: the real plug-in's dialog splits a unit, the record of the
// split is read from the database, and the undo puts the reserves tables back as they were.
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <optional>

#include <QComboBox>
#include <QFile>
#include <QLabel>

#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "history/Lineage.h"
#include "history/LineageText.h"
#include "history/UndoSplit.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/HostProcess.h"
#include "support/crash_child/ChildProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/CanonicalDump.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// One value for each of the nine quantity columns of AJCL43GA, in the table's order from NXYDZCLTJ
// to TRQJJKCCL. The last has a fraction, so a share of it, 900.25 * 0.3, does not come out as a
// whole number.
const std::vector<std::string> kSourceQuantities = {"100", "200", "300", "400", "500",
                                                    "600", "700", "800", "900.25"};

// The account of the effective user, compared with CZYH in the records. getpwuid returns storage
// of its own that a later call may overwrite, so the name is copied into the string; without an
// entry the result is empty.
std::string ThisUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

// gethostname need not end a cut-off name with a zero. The array starts as zeros and the call is
// told of one byte less, so the last byte stays zero and the string ends.
std::string ThisHost() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Field ABCDE with units up to sequence 007 of 2007; the source ABCDE_2007_005 has reserves of
// 2007 and of 2023, a unit split from it earlier (before there were records) has one of 2006.
class SplitHistoryTest : public ::testing::Test {
protected:
    // Runs before every test on a fresh fixture, so each test starts from this state. The highest
    // sequence, 007, decides the ids the dialog generates: the next are 008, 009 and 010.
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            db.AddUnit(id, "ABCDE", "一区");
        // Both years matter: a split for 2007 apportions the first row alone, but deletes both
        // rows of the source, and an undo has to bring both back.
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", kSourceQuantities);
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "7"));
        // The last argument goes to BDQ_ID, the unit this row was split from. As no record tells
        // of that split, this column is the only trace of it.
        db.AddReserves("ABCDE_2007_007", "ABCDE", "2006", std::vector<std::string>(9, "3"),
                       "ABCDE_2007_005");
    }

    // Splits the source into three through the dialog: 50, 30 and 20 %, the second renamed after
    // its share was computed.
    void SplitThroughTheDialog() {
        PlugInHost host(db.Path());
        const int result = host.Run(kSource, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "3");
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "30");
            d.ComputeShare(2, "20");
            // Row 1 is ABCDE_2007_009, the second of the generated 008, 009 and 010, with 30 %.
            // Under its new id 099 it sorts behind 010, so the tests find 008, 010 and 099 with
            // 50, 20 and 30 %.
            d.ClickListItem(1);
            d.Type("ed_new", "ABCDE_2007_099");
            d.Click("btn_edit");
            d.Click("btn_ok");
        });
        // EXPECT notes a failure without leaving the helper, so a test continues after a failed
        // split, and its later checks may fail as a consequence.
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    }

    // The undo through the library, as a window calls it: the refusal's words, or empty text.
    std::string Undo(const std::string& source = kSource) {
        // A connection of its own, opened for this call, so the undo works from what is committed
        // in the database and shares no state with the dialog's session.
        Tdm_Data data;
        data.Connect(db.Path());
        try {
            // Just UndoRefused is turned into text. A DatabaseError passes through to the caller,
            // which the test of the locked database relies on.
            history::UndoSplit(data, data.ContextRec()->QueryContextNo, source);
        } catch (const history::UndoRefused& refused) {
            return refused.what();
        }
        return {};
    }

    // Reads through a new connection each time, so a lineage taken after a split or an undo shows
    // what that one committed.
    history::Lineage LineageOf(const std::string& unit) {
        Tdm_Data data;
        data.Connect(db.Path());
        return history::ReadLineage(data, data.ContextRec()->QueryContextNo, unit);
    }

    static constexpr const char* kSource = "ABCDE_2007_005";
    TestDatabase db;
    MessageLog messages;
};

// Splits unit into two halves for 2007 through the dialog.
void SplitInHalves(const std::string& path, const std::string& unit) {
    // The result of Run is dropped, so a caller learns from the database whether the split went
    // through, by counting the records or the new rows.
    PlugInHost host(path);
    host.Run(unit, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "50");
        d.Click("btn_ok");
    });
}

TEST_F(SplitHistoryTest, TheCommitRecordsWhoWhenThePercentagesTotalsAndEveryRowWhole) {
    // Read before the split, which deletes these rows. SELECT * gives the thirteen columns in the
    // table's order, and the query of the copies further down lists them in the same order, so
    // whole rows can be compared.
    const Rows sourceRows = db.Rows("SELECT * FROM AJCL43GA WHERE JSDY_ID='" + std::string(kSource) +
                                    "' ORDER BY TJND");
    ASSERT_EQ(sourceRows.size(), 2u);
    SplitThroughTheDialog();

    // The moment of the commit can't be known in advance, so the query itself compares CZSJ with
    // the clock: the same time or an earlier one gives 1. CXJL_ID is null because this record is a
    // split and undoes nothing; the two role columns are null in a database file.
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX, CXJL_ID, CZYH, CZZJ, HHJS, DQJS, JSDY_ID, TJND, "
                      "LYJSDY_ID, CZSJ = (SELECT sysdate FROM dual) OR CZSJ < (SELECT sysdate "
                      "FROM dual) FROM AJCL49A"),
              (Rows{{"1", "CF", "<null>", ThisUser(), ThisHost(), "<null>", "<null>", kSource,
                     "2007", kSource, "1"}}));
    // The percentage follows its unit through the rename; the list order is the commit's.
    EXPECT_EQ(db.Rows("SELECT XH, JSDY_ID, ZBFL FROM AJCL49B WHERE CFJL_ID = 1 ORDER BY XH"),
              (Rows{{"1", "ABCDE_2007_008", "50"},
                    {"2", "ABCDE_2007_010", "20"},
                    {"3", "ABCDE_2007_099", "30"}}));
    // The base the shares were computed from is the row apportioned, as no old value was typed
    // over.
    EXPECT_EQ(db.Rows("SELECT HJLX, NXYDZCLTJ, TRQJJKCCL FROM AJCL49C ORDER BY HJLX"),
              (Rows{{"JSY", "100.0", "900.25"}, {"XDY", "100.0", "900.25"}, {"YDY", "100.0", "900.25"}}));
    // Every deleted row whole, all years; every inserted row as the reserves tables hold it.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID, TJND, NXYDZCLTJ, NXYDZCLZL, GQDZCL, NXYJSKCCLTJ, "
                      "NXYJSKCCLZL, TRQJSKCCL, NXYJJKCCLTJ, NXYJJKCCLZL, TRQJJKCCL, BDQ_ID FROM "
                      "AJCL49GA WHERE CFJL_ID = 1 AND HLX = 'SC' ORDER BY TJND"),
              sourceRows);
    // typeof adds the storage class, so a number copied as text with the same characters would not
    // pass. The condition on TJND keeps out the row of ABCDE_2007_007, which names the same source
    // in BDQ_ID but belongs to 2006.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID, TJND, NXYDZCLTJ, NXYDZCLZL, GQDZCL, NXYJSKCCLTJ, "
                      "NXYJSKCCLZL, TRQJSKCCL, NXYJJKCCLTJ, NXYJJKCCLZL, TRQJJKCCL, BDQ_ID, "
                      "typeof(TRQJJKCCL) FROM AJCL49GA WHERE CFJL_ID = 1 AND HLX = 'CR' ORDER BY 1"),
              db.Rows("SELECT *, typeof(TRQJJKCCL) FROM AJCL43GA WHERE BDQ_ID = '" +
                      std::string(kSource) + "' AND TJND = '2007' ORDER BY 1"));
    // The copies of the unit rows, with AJCL41A's columns written out in its order so that they
    // line up with SELECT *. The ids are the final ones, 099 and not 009.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID, QKMC, JSDYJK, JSDYCW, YQLX, CLLY, FXND, SBND, CLLX "
                      "FROM AJCL49DA WHERE CFJL_ID = 1 AND HLX = 'CR' ORDER BY 1"),
              db.Rows("SELECT * FROM AJCL41A WHERE JSDY_ID IN ('ABCDE_2007_008', "
                      "'ABCDE_2007_010', 'ABCDE_2007_099') ORDER BY 1"));
    // Two empty results would also be equal, so the number of copied rows is checked by itself:
    // one for each new unit.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49GA WHERE CFJL_ID = 1 AND HLX = 'CR'"), "3");
}

TEST_F(SplitHistoryTest, TheLineageShowsTheRecordedSplitAndTheOneMadeBeforeRecords) {
    SplitThroughTheDialog();
    // Seen from the source, both splits stand in madeOf, the one of 2007 before the one of 2006.
    // cameFrom is empty as the source's own rows name no unit they were split from.
    const history::Lineage source = LineageOf(kSource);
    EXPECT_TRUE(source.keepsHistory);
    EXPECT_TRUE(source.cameFrom.empty());
    ASSERT_EQ(source.madeOf.size(), 2u);
    // A reference into source, which therefore has to outlive it; the same holds for the
    // unrecorded split below.
    const history::LineageSplit& recorded = source.madeOf[0];
    EXPECT_TRUE(recorded.recorded);
    EXPECT_EQ(recorded.recordId, "1");
    EXPECT_EQ(recorded.osUser, ThisUser());
    EXPECT_EQ(recorded.year, "2007");
    ASSERT_EQ(recorded.newUnits.size(), 3u);
    EXPECT_EQ(recorded.newUnits[2].unitId, "ABCDE_2007_099");
    EXPECT_EQ(recorded.newUnits[2].percent, 30);
    // Index 8 is the last quantity column, TRQJJKCCL. EXPECT_EQ allows no tolerance: the stored
    // number has to be the very double that 900.25 * 0.3 gives, not merely one close to 270.075.
    EXPECT_EQ(recorded.newUnits[2].quantities[8], 900.25 * 0.3);
    EXPECT_FALSE(recorded.TotalsDiffer());
    // The unit split off in 2006, before there were records, through its BDQ_ID.
    const history::LineageSplit& unrecorded = source.madeOf[1];
    // What a record would hold can't be derived from BDQ_ID: the year and the new unit are known,
    // the source's totals are not, so that optional stays empty.
    EXPECT_FALSE(unrecorded.recorded);
    EXPECT_EQ(unrecorded.year, "2006");
    ASSERT_EQ(unrecorded.newUnits.size(), 1u);
    EXPECT_EQ(unrecorded.newUnits[0].unitId, "ABCDE_2007_007");
    EXPECT_FALSE(unrecorded.sourceTotals.has_value());

    // A single record whole, as a window prints it.
    Tdm_Data data;
    data.Connect(db.Path());
    const std::optional<history::LineageSplit> record =
        history::ReadSplitRecord(data, data.ContextRec()->QueryContextNo, "1");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->newUnits.size(), 3u);
    // One split was made, so there is no record 7. An unknown number gives an empty optional and
    // throws nothing.
    EXPECT_FALSE(history::ReadSplitRecord(data, data.ContextRec()->QueryContextNo, "7"));
    const history::RecordRows rows =
        history::ReadRecordRows(data, data.ContextRec()->QueryContextNo, "1");
    // ASSERT, since the code below indexes into these rows. They are ordered by year, so row 1 is
    // that of 2023, and column 2 is TJND, after JSDY_ID and YQT_ID.
    ASSERT_EQ(rows.deletedReserveRows.rows.size(), 2u);
    EXPECT_EQ(rows.deletedReserveRows.columns.front(), "JSDY_ID");
    EXPECT_EQ(rows.deletedReserveRows.rows[1][2], "2023");
    EXPECT_EQ(rows.insertedReserveRows.rows.size(), 3u);
    EXPECT_EQ(rows.insertedUnitRows.rows.size(), 3u);
    // A split removes the source's reserves but leaves its row in AJCL41A, so the record has no
    // deleted unit row.
    EXPECT_TRUE(rows.deletedUnitRows.rows.empty());

    // The same record from the other end: for a new unit it stands in cameFrom, and it is found
    // under the id given in the dialog, not the generated one.
    const history::Lineage renamed = LineageOf("ABCDE_2007_099");
    ASSERT_EQ(renamed.cameFrom.size(), 1u);
    EXPECT_EQ(renamed.cameFrom[0].recordId, "1");
    EXPECT_TRUE(renamed.madeOf.empty());
}

TEST_F(SplitHistoryTest, TheHostPrintsTheLineageAsATableAndAsCsvWithAByteOrderMark) {
    SplitThroughTheDialog();
    // Runs the host as a process of its own on the same file, so the output rests on what the
    // dialog committed.
    const HostRun table = RunHost({"--db", QString::fromStdString(db.Path()), "--history", kSource});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains("拆分记录 1：源单元 ABCDE_2007_005，统计年度 2007"))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("无记录的拆分：源单元 ABCDE_2007_005，统计年度 2006"));
    EXPECT_TRUE(table.out.contains("合计：新单元合计与源单元一致"));

    // The bytes as written: a decoder would take the byte-order mark away.
    QProcess process;
    // Started directly, without RunHost, whose output is already decoded text.
    process.start(HostBinary(),
                  {"--db", QString::fromStdString(db.Path()), "--history", kSource, "--csv"});
    // False when the process could not start or did not end within 60 seconds; the ASSERT stops
    // here, before an exit code is read that would mean nothing.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray bytes = process.readAllStandardOutput();
    // The first three bytes are the UTF-8 byte-order mark. A \x escape takes in every hex digit
    // that follows it; the next character is none, so the escape ends after BF and the heading
    // starts cleanly.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF关系,记录号,状态,")) << bytes.left(40).toStdString();
    EXPECT_TRUE(bytes.contains("拆出,1,有记录,"));
    EXPECT_TRUE(bytes.contains(",ABCDE_2007_099,30,"));
    // The lines end in CR LF, which a text-mode comparison could hide; hence the check on the raw
    // bytes.
    EXPECT_TRUE(bytes.contains("\r\n"));
}

TEST_F(SplitHistoryTest, TheUndoPutsTheReservesTablesBackByteForByteAndIsRecorded) {
    const std::string before = db.ExactReservesDump();
    SplitThroughTheDialog();
    // Shows that the split changed the tables. Without this, the equality after the undo would
    // also hold if neither had done anything.
    ASSERT_NE(db.ExactReservesDump(), before);
    const HostRun undo =
        RunHost({"--db", QString::fromStdString(db.Path()), "--undo-split", kSource});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(undo.out.contains("撤销了这次拆分（拆分记录 1")) << undo.out.toStdString();
    EXPECT_EQ(db.ExactReservesDump(), before);
    // An undo takes no record away. It adds one of kind CX whose CXJL_ID names the split it undid,
    // here record 2 for record 1, with the same unit and year.
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX, CXJL_ID, CZYH, JSDY_ID, TJND FROM AJCL49A ORDER BY 1"),
              (Rows{{"1", "CF", "<null>", ThisUser(), kSource, "2007"},
                    {"2", "CX", "1", ThisUser(), kSource, "2007"}}));
    // The undo's record: the rows it removed and the rows it put back.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49GA WHERE CFJL_ID = 2 AND HLX = 'SC'"), "3");
    // The undo's copies mirror the split's: three reserves rows and three unit rows removed for
    // the new units, and two reserves rows put back, those of 2007 and 2023.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49DA WHERE CFJL_ID = 2 AND HLX = 'SC'"), "3");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49GA WHERE CFJL_ID = 2 AND HLX = 'CR'"), "2");
    const history::Lineage lineage = LineageOf(kSource);
    ASSERT_FALSE(lineage.madeOf.empty());
    // The undone split keeps its place in the lineage and carries the number of the record that
    // undid it.
    EXPECT_EQ(lineage.madeOf[0].undoRecordId, "2");
    // Nothing is left to undo; the source splits again as before.
    EXPECT_NE(Undo().find("没有可撤销的拆分记录"), std::string::npos);
    EXPECT_EQ(db.ExactReservesDump(), before);
    // The same source can be split again for the same year, which needs the restored row of 2007;
    // the two halves then are the only rows of that year that name it in BDQ_ID.
    SplitInHalves(db.Path(), kSource);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = '" + std::string(kSource) +
                        "' AND TJND = '2007'"),
              "2");
}

// One way in which the data can change between a split and its undo. The name becomes part of the
// test's name, and the reason is a piece of text that must appear both in the exception and on the
// command line's error output.
struct RefusalCase {
    const char* name;
    std::function<void(TestDatabase&)> change;  // what happens after the split
    const char* reason;
};

// Joins the fixture's database and helpers with GetParam, so each case runs on a newly arranged
// database of its own.
class UndoRefusalTest : public SplitHistoryTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UndoRefusalTest, AnUndoIsRefusedNamingWhyWhileAnythingTheSplitWroteHasChanged) {
    SplitThroughTheDialog();
    // The order counts: first the split, then the change, then the dumps. Taken after the change,
    // they show what the undo itself did and not what the case did.
    GetParam().change(db);
    const std::string before = db.Dump();
    const std::string exact = db.ExactReservesDump();
    // Had the undo gone through, the text would be empty and both searches below would fail.
    const std::string refusal = Undo();
    EXPECT_NE(refusal.find(GetParam().reason), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("撤销未做任何改动"), std::string::npos) << refusal;
    EXPECT_EQ(db.Dump(), before) << "a refused undo leaves everything as it was";
    EXPECT_EQ(db.ExactReservesDump(), exact);
    // The command line says the same and fails.
    const HostRun run =
        RunHost({"--db", QString::fromStdString(db.Path()), "--undo-split", kSource});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QString::fromStdString(GetParam().reason))) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoRefusalTest,
    ::testing::Values(
        RefusalCase{"a new unit split again",
         [](TestDatabase& db) { SplitInHalves(db.Path(), "ABCDE_2007_008"); },
         "新单元“ABCDE_2007_008”已被再次拆分（拆分记录 2）"},
        RefusalCase{"a new unit split again before records were kept there",
         [](TestDatabase& db) {
             // This later split has no record; the reserves row naming ABCDE_2007_010 in BDQ_ID is
             // the only sign of it. So the refusal names the unit 120, where the case above names
             // a record number.
             db.AddUnit("ABCDE_2007_120", "ABCDE");
             db.AddReserves("ABCDE_2007_120", "ABCDE", "2008", std::vector<std::string>(9, "1"),
                            "ABCDE_2007_010");
         },
         "新单元“ABCDE_2007_010”已被再次拆分（计算单元“ABCDE_2007_120”"},
        RefusalCase{"a new unit renamed",
         [](TestDatabase& db) {
             // Both tables get the new id, as in a complete rename. The undo looks for the units
             // by the ids in the record, and 008 is no longer among them.
             db.Exec("UPDATE AJCL41A SET JSDY_ID = 'ABCDE_2007_111' WHERE JSDY_ID = 'ABCDE_2007_008'");
             db.Exec("UPDATE AJCL43GA SET JSDY_ID = 'ABCDE_2007_111' WHERE JSDY_ID = 'ABCDE_2007_008'");
         },
         "新单元“ABCDE_2007_008”在AJCL41A中已不存在"},
        RefusalCase{"a new unit's reserves edited",
         [](TestDatabase& db) {
             // The smallest kind of edit: 099 has 30 % of 300, so 90 becomes 90.000000001. It is
             // still another double, and a comparison with a tolerance or of rounded text would
             // miss it.
             db.Exec("UPDATE AJCL43GA SET GQDZCL = GQDZCL + 1e-9 WHERE JSDY_ID = 'ABCDE_2007_099'");
         },
         "新单元“ABCDE_2007_099”的储量在拆分后已被修改"},
        RefusalCase{"a new unit's attributes edited",
         [](TestDatabase& db) {
             db.Exec("UPDATE AJCL41A SET QKMC = '二区' WHERE JSDY_ID = 'ABCDE_2007_010'");
         },
         "新单元“ABCDE_2007_010”在AJCL41A中的行在拆分后已被修改"},
        RefusalCase{"a row added under a new unit",
         [](TestDatabase& db) {
             // The split wrote no row of 2024. Deleting just the recorded rows would leave this
             // one behind without its unit, and deleting all of the unit's rows would lose data
             // entered later.
             db.AddReserves("ABCDE_2007_008", "ABCDE", "2024", std::vector<std::string>(9, "5"));
         },
         "新单元“ABCDE_2007_008”在拆分后又有了新的储量记录"},
        RefusalCase{"a new unit's row removed",
         [](TestDatabase& db) { db.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_010'"); },
         "新单元“ABCDE_2007_010”的储量记录在拆分后已被删除"},
        RefusalCase{"a restored row's unit and year taken",
         [](TestDatabase& db) {
             // The split deleted the source's row of 2023, so its place is free until this case
             // fills it. Putting the recorded row back would give the unit two rows for one year.
             db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "8"));
         },
         "要恢复的计算单元“ABCDE_2007_005”统计年度 2023 的储量记录已存在"},
        RefusalCase{"the source unit gone",
         [](TestDatabase& db) {
             // The reserves rows to be restored belong to this unit; without its row in AJCL41A
             // they would have no unit to stand under.
             db.Exec("DELETE FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_005'");
         },
         "源单元“ABCDE_2007_005”在AJCL41A中已不存在"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so the other characters
        // are replaced: "a new unit's row removed" becomes "a_new_unit_s_row_removed". The names
        // must also stay distinct after the replacement. The cast matters because isalnum is
        // undefined for a negative char.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A file made before the split history: the reserves tables alone.
void DropTheHistory(TestDatabase& db) {
    db.RemoveHistory();
}

std::string HistoryTableCount(TestDatabase& db) {
    // Counts tables and indexes but not triggers, which are another type. SQLite's automatic
    // indexes begin with sqlite_autoindex_ and so do not match the pattern.
    return db.Scalar(
        "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'index') AND name LIKE "
        "'AJCL49%'");
}

TEST_F(SplitHistoryTest, AFileMadeBeforeTheHistorySplitsAsBeforeSaysSoAndIsUpgraded) {
    DropTheHistory(db);
    {
        // The plug-in's path comes from the environment, so KELVANE_PLUGIN has to be set for this
        // test. The block ends the window, the session and the module, in that order, before the
        // split starts a host of its own.
        PlugInModule module{std::getenv("KELVANE_PLUGIN")};
        HostSession host(db.Path(), "储量计算单元拆分演示");
        HostWindow window(host, module);
        const QString status = window.StatusText();
        EXPECT_TRUE(status.contains("不记录拆分")) << status.toStdString();
        EXPECT_TRUE(status.contains("--upgrade-db")) << status.toStdString();
    }
    const std::string before = db.ExactReservesDump();
    SplitThroughTheDialog();
    EXPECT_EQ(HistoryTableCount(db), "0") << "a split adds no table";
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = '" + std::string(kSource) +
                        "' AND TJND = '2007'"),
              "3");
    // Refused rather than failed: without history tables there is no record to undo from, and the
    // text says that this database keeps none.
    EXPECT_NE(Undo().find("不记录拆分"), std::string::npos);
    const history::Lineage lineage = LineageOf(kSource);
    EXPECT_FALSE(lineage.keepsHistory);
    // Without records both splits are found through BDQ_ID, the new one of 2007 as well as the
    // older one of 2006.
    ASSERT_EQ(lineage.madeOf.size(), 2u);
    EXPECT_FALSE(lineage.madeOf[0].recorded);

    // Taken after the split, as this is the state that the upgrade has to leave alone and that the
    // later undo has to return to.
    const std::string split = db.ExactReservesDump();
    const HostRun upgrade = RunHost({"--db", QString::fromStdString(db.Path()), "--upgrade-db"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.out.contains("已为储量数据库")) << upgrade.out.toStdString();
    EXPECT_EQ(HistoryTableCount(db), "15")
        << "five tables and their five indexes, the table of the record open in a transaction, the "
           "seals, the reasons, the policy and the decisions";
    // The sum: 12 + 6 = 18 on the reserves tables, and three guards on each of 8 tables, the five
    // of the history and those of the reasons, the decisions and the seals, make 24; together 42.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "42")
        << "the capture's twelve triggers on the reserves tables and six that keep a proposal from "
           "changing them, three guards on each history table, on the reasons, the decisions and "
           "the seals";
    EXPECT_EQ(db.ExactReservesDump(), split) << "nothing else changes";
    // A second upgrade is no error: it finds the tables, changes nothing and ends with 0, so the
    // command can be repeated.
    const HostRun again = RunHost({"--db", QString::fromStdString(db.Path()), "--upgrade-db"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains("已有拆分记录表，未做改动")) << again.out.toStdString();

    // From now on the splits are recorded and can be undone.
    SplitInHalves(db.Path(), "ABCDE_2007_008");
    // One record, that of the split just made. The upgrade writes none for the split of the source
    // that came before it.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A"), "1");
    // Empty text means the undo was carried out. It takes back the split of 008 alone; the earlier
    // split of the source, which has no record, stays.
    EXPECT_EQ(Undo("ABCDE_2007_008"), "");
    EXPECT_EQ(db.ExactReservesDump(), split);
}

// --- On the server, and two users at once, on either engine. ------------------------------------

template <class Database>
void Arrange(Database& db) {
    // The common start for both engines, with the same ids as the fixture. The quotation mark in
    // the third argument for the units shows whether text is carried into SQL and back unharmed.
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
        db.AddUnit(id, "ABCDE", "一'区");
    // Values that a detour through text easily changes: 70.35 has no exact binary form,
    // 33.333333333333336 needs all its 17 digits, others are tiny, negative or huge, and the
    // fourth is a NULL, which must not come back as 0.
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                   {"100", "70.35", "1e-5", "NULL", "33.333333333333336", "12345678.9", "0",
                    "-2.5", "1e125"});
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "7"));
}

// With the overloads of Where and Dump a test template can be written once; the type of the
// database chooses what is passed to --db and how the contents are turned into text.
std::string Where(TestDatabase& db) {
    return db.Path();
}
std::string Where(TestServerDatabase& db) {
    return db.Server();
}
std::string Dump(TestDatabase& db) {
    return db.ExactReservesDump();
}
// Every number in its shortest round-trip form: the same text, the same double.
std::string Dump(TestServerDatabase& db) {
    return CanonicalDump(db);
}

// Splits ABCDE_2007_005 into three for 2007 through the dialog; the dialog's error boxes.
QStringList SplitSource(const std::string& where) {
    // A log of its own, so the errors returned are those of this split and not of an earlier one.
    MessageLog messages;
    PlugInHost host(where);
    host.Run("ABCDE_2007_005", [](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "3");
        // Three shares that add up to 100 with the remainder of the thirds in the last one.
        d.ComputeShare(0, "33");
        d.ComputeShare(1, "33");
        d.ComputeShare(2, "34");
        d.Click("btn_ok");
        // After a refused commit the dialog stays open, and this click is what closes it, so that
        // Run returns and the caller gets the errors.
        d.Click("btn_cancle");
    });
    return messages.errors;
}

TEST(PostgresSplitHistoryTest, OnTheServerASplitIsRecordedWithTheRolesAndUndoneExactly) {
    TestServerDatabase db;
    Arrange(db);
    const std::string before = Dump(db);
    const QStringList errors = SplitSource(db.Server());
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The server compares the two role columns with the roles of this connection, the one
    // SplitSource used as well. PostgreSQL writes a true value as t.
    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX, CZYH, HHJS = session_user, DQJS = current_user, "
                      "CZSJ IS NOT NULL FROM AJCL49A"),
              (Rows{{"1", "CF", ThisUser(), "t", "t", "t"}}));
    EXPECT_EQ(db.Rows("SELECT ZBFL FROM AJCL49B ORDER BY XH"), (Rows{{"33"}, {"33"}, {"34"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49GA WHERE HLX = 'SC'"), "2");
    // The copies hold the rows exactly: every column the same double or text, the NULL kept.
    std::string same;
    // Builds one join condition over all thirteen columns. IS NOT DISTINCT FROM takes two NULLs as
    // equal; with a plain = the comparison would be NULL and the rows with the NULL quantity would
    // drop out of the join.
    for (const char* column : {"JSDY_ID", "YQT_ID", "TJND", "NXYDZCLTJ", "NXYDZCLZL", "GQDZCL",
                               "NXYJSKCCLTJ", "NXYJSKCCLZL", "TRQJSKCCL", "NXYJJKCCLTJ",
                               "NXYJJKCCLZL", "TRQJJKCCL", "BDQ_ID"})
        same += std::string(" AND g.") + column + " IS NOT DISTINCT FROM m." + column;
    EXPECT_EQ(db.Rows("SELECT m.JSDY_ID FROM AJCL49GA m JOIN AJCL43GA g ON true" + same +
                      " WHERE m.HLX = 'CR' ORDER BY 1"),
              (Rows{{"ABCDE_2007_008"}, {"ABCDE_2007_009"}, {"ABCDE_2007_010"}}));
    // The deleted rows can't be joined with the table any more, so their awkward values are
    // checked as text: 70.35, the NULL, and 1e125, which the server prints as 1e+125.
    EXPECT_EQ(db.Rows("SELECT TJND, NXYDZCLZL, NXYJSKCCLTJ IS NULL, TRQJJKCCL FROM AJCL49GA "
                      "WHERE HLX = 'SC' ORDER BY TJND"),
              (Rows{{"2007", "70.35", "t", "1e+125"}, {"2023", "7", "f", "7"}}));

    const HostRun undo =
        RunHost({"--db", QString::fromStdString(db.Server()), "--undo-split", "ABCDE_2007_005"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(Dump(db), before);
    EXPECT_EQ(db.Rows("SELECT JLLX, CXJL_ID FROM AJCL49A ORDER BY CFJL_ID"),
              (Rows{{"CF", "<null>"}, {"CX", "1"}}));
    const HostRun lineage =
        RunHost({"--db", QString::fromStdString(db.Server()), "--history", "ABCDE_2007_005"});
    ASSERT_EQ(lineage.exitCode, 0) << lineage.err.toStdString();
    EXPECT_TRUE(lineage.out.contains("已撤销（撤销记录 2")) << lineage.out.toStdString();
}

TEST(PostgresSplitHistoryTest, AServerDatabaseMadeBeforeTheHistoryWorksAndIsUpgraded) {
    TestServerDatabase db;
    Arrange(db);
    db.RemoveHistory();
    const QStringList errors = SplitSource(db.Server());
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The same query before and after the upgrade. PostgreSQL folds unquoted names to lower case,
    // hence ajcl49; pg_tables lists no indexes, so the number is smaller than the file's.
    const auto historyTables = [&db] {
        return db.Scalar("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'public' "
                         "AND tablename LIKE 'ajcl49%'");
    };
    EXPECT_EQ(historyTables(), "0");
    const std::string split = Dump(db);
    const HostRun upgrade =
        RunHost({"--db", QString::fromStdString(db.Server()), "--upgrade-db"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_EQ(historyTables(), "9")
        << "the five tables of the record, the seals, the reasons, the policy and the decisions";
    EXPECT_EQ(Dump(db), split) << "nothing else changes";
    // The next split is recorded and can be undone.
    const std::string beforeNext = Dump(db);
    SplitInHalves(db.Server(), "ABCDE_2007_008");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A"), "1");
    const HostRun undo =
        RunHost({"--db", QString::fromStdString(db.Server()), "--undo-split", "ABCDE_2007_008"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(Dump(db), beforeNext);
}

// Two users on one lineage at once: one undoes the split, the other splits one of its new units.
// Whichever commits first wins; the other is refused with nothing written.
template <class Database>
void UndoAndSplitOfOneLineageAtOnce() {
    {
        SCOPED_TRACE("the undo first, while the other user's dialog is open");
        Database db;
        Arrange(db);
        // Both halves of the test begin with a committed split of 005 into 008, 009 and 010; the
        // two users then compete over 008.
        ASSERT_TRUE(SplitSource(Where(db)).isEmpty());
        const std::string split = Dump(db);
        // Made after SplitSource has returned, so it holds the errors of the dialog below and no
        // others.
        MessageLog messages;
        PlugInHost host(Where(db));
        HostRun undo;
        std::string afterUndo, afterRefusal;
        host.Run("ABCDE_2007_008", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            // Runs inside the callback, with the dialog open and its shares computed, and waits
            // for the other process to end. So the undo is committed before btn_ok is clicked.
            undo = RunHost({"--db", QString::fromStdString(Where(db)), "--undo-split",
                            "ABCDE_2007_005"});
            // One dump before the click and one after it. Compared later, they separate what the
            // undo did from what the refused split might have written.
            afterUndo = Dump(db);
            d.Click("btn_ok");
            afterRefusal = Dump(db);
            d.Click("btn_cancle");
        });
        EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
        // The undo has to have changed the tables, or the dialog's refusal would have another
        // cause.
        EXPECT_NE(afterUndo, split);
        ASSERT_EQ(messages.errors.size(), 1);
        // Refused as the unit is gone, or, had it gone after the dialog's first reads, as
        // changed since: either way before anything is written.
        EXPECT_TRUE(messages.errors[0].contains("未入库")) << messages.errors[0].toStdString();
        EXPECT_EQ(afterRefusal, afterUndo) << "the refused split wrote nothing";
    }
    {
        SCOPED_TRACE("the other user's split first");
        Database db;
        Arrange(db);
        ASSERT_TRUE(SplitSource(Where(db)).isEmpty());
        // The second split runs to its end in a child process. Its exit code is asserted, as the
        // refusal below is due only if that split was really committed.
        const ChildRun other =
            RunChild({"dialog", QString::fromStdString(Where(db)), "ABCDE_2007_008", "2007", "2"});
        ASSERT_EQ(other.exitCode, 0) << other.out.toStdString() << other.err.toStdString();
        const std::string afterSplit = Dump(db);
        const HostRun undo = RunHost(
            {"--db", QString::fromStdString(Where(db)), "--undo-split", "ABCDE_2007_005"});
        EXPECT_EQ(undo.exitCode, 1);
        EXPECT_TRUE(undo.err.contains("新单元“ABCDE_2007_008”已被再次拆分")) << undo.err.toStdString();
        EXPECT_EQ(Dump(db), afterSplit);
    }
}

TEST(SplitHistoryConcurrencyTest, UndoAndSplitOfOneLineageAtOnceOneWinsTheOtherIsRefused) {
    UndoAndSplitOfOneLineageAtOnce<TestDatabase>();
}

TEST(PostgresSplitHistoryConcurrencyTest, UndoAndSplitOfOneLineageAtOnceOneWinsTheOtherIsRefused) {
    UndoAndSplitOfOneLineageAtOnce<TestServerDatabase>();
}

// One damage to the record just written. The finding is the part of the error that has to name
// where the difference lies.
struct RecordDamage {
    const char* name;
    const char* statement;  // run inside the commit's transaction, before its record is read back
    const char* finding;
};

class RecordReadBackTest : public SplitHistoryTest,
                           public ::testing::WithParamInterface<RecordDamage> {};

// What the record holds is read back before COMMIT like the split's rows: a record that differs
// from what was written rolls the whole commit back.
TEST_P(RecordReadBackTest, ARecordThatReadsBackOtherwiseRollsTheCommitBack) {
    const std::string before = db.Dump();
    ScriptedHost* scripted = nullptr;
    // Scripted sets the pointer, which is null until then, and it is used as long as host lives:
    // first to install the answer, then by the answer itself.
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    // Keeps the damage to a single time. The guards can't be dropped twice, and a second run of a
    // statement such as the doubling would change the row again.
    bool damaged = false;
    scripted->answer = [&](const std::string& sql) -> std::optional<QString> {
        // The first read of the record: the head, after the split's own read-back.
        if (!damaged && sql.rfind("Select CFJL_ID,JLLX,", 0) == 0) {
            // Damage past the file's own guard on its history, as a writer who set it aside
            // would leave it; the rollback puts the guard back.
            for (const database::HistoryTable* table : database::kHistoryTables)
                for (const char* guard : {"_NO_UPDATE", "_NO_DELETE", "_ONLY_OPEN"})
                    scripted->Tdm_Data::SqlCommand("Drop trigger " + std::string(table->name) +
                                                   guard);
            // The qualified call goes to the base class's function and not to an override in the
            // scripted host. It uses the commit's own connection, so the damage lies inside the
            // open transaction and goes away with its rollback.
            scripted->Tdm_Data::SqlCommand(GetParam().statement);
            damaged = true;
        }
        // No answer of its own: every statement, the read of the record included, goes on to the
        // real database and so sees the damage.
        return std::nullopt;
    };
    bool stayedOpen = false;
    host->Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        // The units are 008 with 60 % and 009 with 40 %, and the damages are built on this: the
        // second percentage is set to 41.
        d.ComputeShares({"60", "40"});
        d.Click("btn_ok");
        // Read inside the callback, before btn_cancle closes the dialog: the user must still have
        // the entries after a failed commit.
        stayedOpen = dialog.isVisible();
        d.Click("btn_cancle");
    });
    // Proves that the read of the record was met. If the beginning of that query changed, no
    // damage would be done, and this line would say so.
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith("入库失败，本次拆分没有写入任何数据：写入后核对时发现数据库中的拆分记录与写入的不一致"))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(GetParam().finding)) << messages.errors[0].toStdString();
    EXPECT_EQ(db.Dump(), before);
}

// Each part of the record is damaged once: the head, the percentages, the totals, and the copies
// of inserted and deleted rows. For the doubled copy, 009 holds 40 % of 300 in GQDZCL, so it reads
// 240 where 120 was written.
INSTANTIATE_TEST_SUITE_P(
    Damaged, RecordReadBackTest,
    ::testing::Values(
        RecordDamage{"head", "Update AJCL49A set CZYH='另一个用户'", "记录的 CZYH"},
        RecordDamage{"percentage", "Update AJCL49B set ZBFL='41' where XH='2'", "新单元及其占百分量"},
        RecordDamage{"totals", "Update AJCL49C set GQDZCL='1' where HJLX='YDY'", "储量合计"},
        RecordDamage{"copy_of_an_inserted_reserve_row",
                     "Update AJCL49GA set GQDZCL=GQDZCL*2 where HLX='CR' and JSDY_ID='ABCDE_2007_009'",
                     "新单元的储量记录的副本"},
        RecordDamage{"copy_missing", "Delete from AJCL49GA where HLX='CR' and JSDY_ID='ABCDE_2007_008'",
                     "新单元的储量记录的副本"},
        RecordDamage{"copy_of_an_inserted_unit_row",
                     "Update AJCL49DA set QKMC='二区' where HLX='CR' and JSDY_ID='ABCDE_2007_008'",
                     "新单元在AJCL41A中的行的副本"},
        RecordDamage{"copy_of_a_deleted_row",
                     "Update AJCL49GA set TRQJJKCCL='1' where HLX='SC' and TJND='2023'",
                     "删除的储量记录的副本"}),
    [](const auto& info) { return std::string(info.param.name); });

// The undo meets what the commit meets: another writer holding the file, a file it may not write.
// It says so in the commit's words, and the database stays as it was.
TEST_F(SplitHistoryTest, AnUndoThatCannotWriteSaysWhyAndLeavesTheDatabaseAsItWas) {
    SplitThroughTheDialog();
    const std::string before = db.Dump();
    {
        SCOPED_TRACE("another writer holds the lock");
        // Set before Undo opens its connection and unset afterwards, so that the later parts of
        // the test run without it.
        setenv("KELVANE_BUSY_TIMEOUT_MS", "50", 1);
        // SQLite takes the write lock at once with IMMEDIATE, without any write. The fixture's
        // connection holds it while Undo tries to write through its own.
        db.Exec("BEGIN IMMEDIATE");
        // Stays empty if nothing is thrown, and then the check of the beginning fails, so an undo
        // that went through would be noticed.
        std::string message;
        try {
            Undo();
        } catch (const database::DatabaseError& e) {
            EXPECT_EQ(e.Kind(), database::ErrorKind::Busy);
            message = e.what();
        }
        db.Exec("ROLLBACK");
        unsetenv("KELVANE_BUSY_TIMEOUT_MS");
        // rfind with position 0 looks at the beginning alone, so the result is 0 just when the
        // message starts with these words.
        EXPECT_EQ(message.rfind("撤销拆分失败，数据库未作任何改动：撤销计算单元“ABCDE_2007_005”的拆分时，"
                                "储量数据库正被其他用户占用",
                                0),
                  0u)
            << message;
        // The engine's own words follow on a line of their own.
        EXPECT_NE(message.find("请稍后再试。\n数据库的原始信息："), std::string::npos) << message;
        EXPECT_EQ(db.Dump(), before);
    }
    {
        SCOPED_TRACE("a write-protected file");
        const QString path = QString::fromStdString(db.Path());
        // Takes away the right to write from the file itself. Root is not bound by it, so the test
        // needs an ordinary account. The right is given back before the checks, whatever the run's
        // result was.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const HostRun run = RunHost({"--db", path, "--undo-split", kSource});
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("发现储量数据库是只读的")) << run.err.toStdString();
        EXPECT_EQ(db.Dump(), before);
    }
}

// The history's options go with --db alone; a wrong combination is a wrong command line.
TEST_F(SplitHistoryTest, TheHistoryOptionsGoWithDbAlone) {
    const QString path = QString::fromStdString(db.Path());
    // Without --db they go to the database of a plain start (HostCliPacketTest shows it); with
    // another command or a value they are refused.
    const std::vector<QStringList> wrong = {
        {"--db", path, "--csv"},
        {"--db", path, "--history", kSource, "--undo-split", kSource},
        {"--db", path, "--upgrade-db", "--unit", kSource},
        {"--db", path, "--upgrade-db=yes"},
        {"--db", path, "--history", kSource, "--csv=1"},
    };
    const std::string before = db.Dump();
    // Exit code 2 stands for a wrong command line, where a refused or failed undo ends with 1. The
    // dump taken before shows that none of these commands was carried out in part, not even the
    // upgrade.
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const HostRun run = RunHost(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("请用 kelvane-host --help")) << run.err.toStdString();
    }
    EXPECT_EQ(db.Dump(), before);
}

// An engineer's role with the administrator's guide's grants splits, and its record names the role;
// undoing needs the one more right the guide names, and without it nothing changes.
TEST(PostgresSplitHistoryTest, AnEngineerWithTheReadmesGrantsSplitsAndMayUndoOnceAllowedTo) {
    TestServerDatabase db;
    Arrange(db);
    // Roles belong to the whole PostgreSQL server and not to one database, so the name is built
    // from that of the test's database to keep it apart from others.
    const std::string role = db.Name() + "_engineer";
    db.Exec("CREATE ROLE " + role + " LOGIN");
    // Removes the role at the end, also after a failed ASSERT. Declared after db, it is destroyed
    // first, while the connection is still there. DROP OWNED BY takes back the grants, without
    // which DROP ROLE would be refused; the exceptions are caught because one leaving a destructor
    // would end the program.
    struct DropRole {
        TestServerDatabase& db;
        std::string role;
        ~DropRole() {
            try {
                db.Exec("DROP OWNED BY " + role);
                db.Exec("DROP ROLE " + role);
            } catch (...) {
            }
        }
    } dropRole{db, role};
    for (const std::string& grant : db.EngineerGrants(role)) db.Exec(grant);
    // The connection string with the role added as user, so the plug-in and the host log in as the
    // engineer while db keeps its own role for the checks.
    const std::string asEngineer = db.Server() + " user=" + role;
    const QStringList errors = SplitSource(asEngineer);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(db.Rows("SELECT HHJS, DQJS FROM AJCL49A"), (Rows{{role, role}}));

    const std::string split = Dump(db);
    const HostRun refused =
        RunHost({"--db", QString::fromStdString(asEngineer), "--undo-split", "ABCDE_2007_005"});
    // Undoing deletes the new units' rows in AJCL41A, which a split never does, and that right is
    // not among the grants. The failure comes from the server and takes the whole transaction
    // back, the undo's record included.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("撤销拆分失败，数据库未作任何改动")) << refused.err.toStdString();
    EXPECT_EQ(Dump(db), split);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A"), "1");

    db.Exec("GRANT DELETE ON AJCL41A TO " + role);
    const HostRun undo =
        RunHost({"--db", QString::fromStdString(asEngineer), "--undo-split", "ABCDE_2007_005"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    // The source's rows of 2007 and 2023 are both back, so the one added right was enough.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005'"), "2");
}

}  // namespace
