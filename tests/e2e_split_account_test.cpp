// The whole account of a split and its whole lineage, through the real host and plug-in on a
// SQLite file and on the test server: hand-made databases whose sums are worked out here.
#include <map>
#include <optional>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "history/Lineage.h"
#include "support/harness/RoundTripCountingHost.h"
#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// The two overloads give the shared templates one way to get the text that follows --db: a file
// path for SQLite, the server's connection text for the test server. The compiler picks one by the
// fixture's database type.
std::string Where(TestDatabase& db) {
    return db.Path();
}
std::string Where(TestServerDatabase& db) {
    return db.Server();
}

// Splits unit for year through the dialog at the percentages given, in the list's order.
void SplitThroughTheDialog(const std::string& where, const std::string& unit,
                           const std::string& year, const std::vector<QString>& shares) {
    // Collects what the plug-in reports while the dialog runs, so that a commit that closes with 1
    // but reported an error still fails below.
    MessageLog messages;
    PlugInHost host(where);
    const int result = host.Run(unit, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        // The number of new units is taken from the number of shares, so {"50", "30", "20"}
        // generates three units and the loop then fills list rows 0, 1 and 2.
        d.GenerateForYear(QString::fromStdString(year), QString::number(shares.size()));
        for (std::size_t i = 0; i < shares.size(); ++i) d.ComputeShare(int(i), shares[i]);
        d.Click("btn_ok");
    });
    // An ASSERT needs a void function and ends just this helper: the calling test runs on after a
    // failed split, so read the first failure in the output first.
    ASSERT_EQ(result, 1);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

// Takes the base class, so one function serves both engines. It has to run before the split that
// is meant to go unrecorded.
void DropTheHistory(ArrangedDatabase& db) {
    db.RemoveHistory();
}

// Nine quantities: the first as given, the others 1 each.
std::vector<std::string> Quantities(const std::string& first) {
    // The eight fixed ones double as a row counter: a sum over three such rows shows 3 in each of
    // those columns, whatever the first quantity is.
    std::vector<std::string> values(9, "1");
    values[0] = first;
    return values;
}

// The CSV of --history, each line's cells by the header's names.
struct Csv {
    // Cells stay text, so the tests compare numbers exactly as the host prints them: "12.18"
    // matches, "12.180" would not.
    std::vector<std::map<std::string, std::string>> lines;

    // The lines whose cells hold every (name, text) given.
    std::vector<std::map<std::string, std::string>> Where(
        const std::map<std::string, std::string>& cells) const {
        // Returns copies of the matching lines in file order. An empty set of cells matches every
        // line, and callers mostly look at the number found, so that a duplicated line fails as
        // well as a missing one.
        std::vector<std::map<std::string, std::string>> found;
        for (const auto& line : lines) {
            bool all = true;
            for (const auto& [name, text] : cells) {
                const auto cell = line.find(name);
                // A name the line lacks counts as a mismatch; the end() test stands before the
                // dereference and guards it.
                all = all && cell != line.end() && cell->second == text;
            }
            if (all) found.push_back(line);
        }
        return found;
    }
};

std::vector<std::string> CellsOf(const QString& line) {
    // A plain split that keeps empty cells, so position i still belongs to header i. Quotes are
    // not interpreted: a cell with a comma inside would shift the ones after it.
    std::vector<std::string> cells;
    for (const QString& cell : line.split(',')) cells.push_back(cell.toStdString());
    return cells;
}

Csv HistoryCsv(const std::string& where, const std::string& unit) {
    const HostRun run = RunHost({"--db", QString::fromStdString(where), "--history",
                                 QString::fromStdString(unit), "--csv"});
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed run the caller gets whatever lines could be read, perhaps none.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Skipping empty parts drops the piece behind the last line end, which would otherwise become
    // a line without content.
    QStringList lines = run.out.split("\r\n", Qt::SkipEmptyParts);
    Csv csv;
    if (lines.isEmpty()) return csv;
    QString head = lines.takeFirst();
    // The byte order mark would stick to the first column's name, and a lookup of that column by
    // its plain name would find nothing.
    if (head.startsWith(QChar(0xFEFF))) head.remove(0, 1);
    const std::vector<std::string> names = CellsOf(head);
    for (const QString& line : lines) {
        std::map<std::string, std::string> cells;
        const std::vector<std::string> texts = CellsOf(line);
        // Stops at the shorter of the two: a short line has no entry for its last columns, and a
        // search for one of them does not match it.
        for (std::size_t i = 0; i < names.size() && i < texts.size(); ++i)
            cells[names[i]] = texts[i];
        csv.lines.push_back(std::move(cells));
    }
    return csv;
}

// The column of the first quantity, the one that Quantities() lets a test choose.
const std::string kVolume = "凝析油地质储量（体积）";

template <class Database>
class SplitAccountTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so record numbers and unit numbers
    // start afresh and the tests can name them outright.
    Database db;
};

struct EngineNames {
    template <class Database>
    static std::string GetName(int) {
        // Puts the engine's name in the test's name in place of the type's index.
        return std::is_same_v<Database, TestDatabase> ? "Sqlite" : "Postgres";
    }
};
using Engines = ::testing::Types<TestDatabase, TestServerDatabase>;
TYPED_TEST_SUITE(SplitAccountTest, Engines, EngineNames);

// A unit split before the history existed, the database upgraded, then one of its new units split
// with a record: the record's copy of the deleted row keeps the first split whole, both ways.
TYPED_TEST(SplitAccountTest, TheLineageStaysWholeAcrossASplitMadeBeforeTheHistoryAndAnUpgrade) {
    // The fixture is a template, so its member is found through this-> and not by its bare name.
    auto& db = this->db;
    const std::string where = Where(db);
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    db.AddUnit("KLM01_2007_002", "KLM01");
    db.AddReserves("KLM01_2007_002", "KLM01", "2007", Quantities("20.3"));
    // Must come before the first split: with the history in place that split would be recorded,
    // and there would be no unrecorded one to trace.
    DropTheHistory(db);
    // 60 and 40 % of 20.3: 12.18 and 8.12, in the units numbered next, 003 and 004.
    SplitThroughTheDialog(where, "KLM01_2007_002", "2007", {"60", "40"});
    const HostRun upgrade = RunHost({"--db", QString::fromStdString(where), "--upgrade-db"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    // 25 and 75 % of 12.18: 3.045 and 9.135, in 005 and 006; 003's row leaves AJCL43GA.
    SplitThroughTheDialog(where, "KLM01_2007_003", "2007", {"25", "75"});
    // With its row gone, 003 no longer points to 002 from AJCL43GA; what is left of that link is
    // the copy in the second split's record.
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'KLM01_2007_003'"), "0");

    const HostRun table =
        RunHost({"--db", QString::fromStdString(where), "--history", "KLM01_2007_003"});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    // The heading followed directly by the "none" line would mean that the origin of 003 was lost
    // with its row.
    EXPECT_FALSE(table.out.contains("由以下拆分而来（由近及远）：\n  （无）"))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("无记录的拆分：源单元 KLM01_2007_002，统计年度 2007"))
        << table.out.toStdString();

    const Csv up = HistoryCsv(where, "KLM01_2007_003");
    // The total needs both halves, 12.18 + 8.12 = 20.3: the first from the record's copy of 003's
    // row, the second from the row that 004 still has. Counting live rows alone would give 8.12.
    EXPECT_EQ(up.Where({{"关系", "来源"},
                        {"源单元", "KLM01_2007_002"},
                        {"行", "新单元合计"},
                        {kVolume, "20.3"}})
                  .size(),
              1u);
    EXPECT_EQ(
        up.Where({{"关系", "来源"}, {"计算单元", "KLM01_2007_003"}, {kVolume, "12.18"}}).size(),
        1u);

    // The same first split seen from its source: both new units and their total have to appear
    // although one of the rows is no longer stored.
    const Csv down = HistoryCsv(where, "KLM01_2007_002");
    EXPECT_EQ(down.Where({{"关系", "拆出"},
                          {"状态", "无记录"},
                          {"计算单元", "KLM01_2007_003"},
                          {kVolume, "12.18"}})
                  .size(),
              1u);
    EXPECT_EQ(down.Where({{"关系", "拆出"},
                          {"状态", "无记录"},
                          {"计算单元", "KLM01_2007_004"},
                          {kVolume, "8.12"}})
                  .size(),
              1u);
    EXPECT_EQ(
        down.Where({{"关系", "拆出"}, {"状态", "无记录"}, {"行", "新单元合计"}, {kVolume, "20.3"}})
            .size(),
        1u);
    // The recorded split of 003 is found from its grandparent too.
    EXPECT_EQ(down.Where({{"关系", "拆出"},
                          {"记录号", "1"},
                          {"计算单元", "KLM01_2007_006"},
                          {kVolume, "9.135"}})
                  .size(),
              1u);
}

// Tells two empty cases apart: an unknown unit fails with a message on the error stream and
// nothing on standard output, while a known unit that was not split succeeds and lists "none".
TYPED_TEST(SplitAccountTest, TheHistoryOfAUnitThatDoesNotExistSaysSoAndFails) {
    auto& db = this->db;
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    const QString where = QString::fromStdString(Where(db));
    const HostRun missing = RunHost({"--db", where, "--history", "KLM01_2007_099"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("没有计算单元“KLM01_2007_099”")) << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());
    const HostRun present = RunHost({"--db", where, "--history", "KLM01_2007_001"});
    EXPECT_EQ(present.exitCode, 0) << present.err.toStdString();
    EXPECT_TRUE(present.out.contains("由它拆出：\n  （无）")) << present.out.toStdString();
}

TEST(SplitAccountTableTest, TheTablesHeadersAreTheChineseNamesTheCsvUses) {
    TestDatabase db;
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    // The last argument names 001 as the source of 003's row, which gives the table a split to
    // print without going through the dialog.
    db.AddReserves("KLM01_2007_003", "KLM01", "2007", Quantities("2"), "KLM01_2007_001");
    const HostRun table =
        RunHost({"--db", QString::fromStdString(db.Path()), "--history", "KLM01_2007_001"});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    for (const char* caption : {"凝析油地质储量（体积）", "天然气经济可采储量", "占百分量%"})
        EXPECT_TRUE(table.out.contains(caption)) << caption;
    // The database's column names must not show through beside the captions.
    for (const char* name : {"NXYDZCLTJ", "TRQJJKCCL"})
        EXPECT_FALSE(table.out.contains(name)) << name;
}

// The unit's rows of three years, 145.1 in all; the split of 2007 apportions that year's 47.9 and
// deletes the other two, 97.2, which no new unit carries on.
template <class Database>
void SplitTheThreeYearUnit(Database& db) {
    // The new units get 23.95, 14.37 and 9.58 of the first quantity, 47.9 together. It is the
    // first split in its database, so the tests below address it as record 1.
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    db.AddReserves("KLM01_2007_001", "KLM01", "2005", Quantities("48.6"));
    db.AddReserves("KLM01_2007_001", "KLM01", "2006", Quantities("48.6"));
    db.AddReserves("KLM01_2007_001", "KLM01", "2007", Quantities("47.9"));
    SplitThroughTheDialog(Where(db), "KLM01_2007_001", "2007", {"50", "30", "20"});
}

const std::string kOther = "凝析油地质储量（重量）";  // 1 in every row

TYPED_TEST(SplitAccountTest, TheHistoryShowsEveryRowTheSplitDeletedAndWhatNoNewUnitCarriesOn) {
    auto& db = this->db;
    SplitTheThreeYearUnit(db);
    const Csv csv = HistoryCsv(Where(db), "KLM01_2007_001");
    const std::map<std::string, std::string> split = {{"关系", "拆出"}, {"记录号", "1"}};
    // Adds the relation and record number to the cells asked for, so that each count covers this
    // one split. insert() keeps a key that is already there: a caller's own value would win over
    // the one in split.
    auto lines = [&](std::map<std::string, std::string> cells) {
        cells.insert(split.begin(), split.end());
        return csv.Where(cells).size();
    };
    for (const char* year : {"2005", "2006"})
        EXPECT_EQ(lines({{"行", "拆分前的储量记录"}, {"统计年度", year}, {kVolume, "48.6"}}), 1u)
            << year;
    EXPECT_EQ(lines({{"行", "拆分前的储量记录"}, {"统计年度", "2007"}, {kVolume, "47.9"}}), 1u);
    // 48.6 + 48.6 + 47.9 = 145.1, and three rows of 1 make 3.
    EXPECT_EQ(lines({{"行", "拆分前合计"}, {kVolume, "145.1"}, {kOther, "3"}}), 1u);
    EXPECT_EQ(lines({{"行", "源单元被拆分的储量记录"}, {"统计年度", "2007"}, {kVolume, "47.9"}}),
              1u);
    // The new units are compared with the apportioned row's 47.9 and not with the 145.1 deleted in
    // all, hence the agreement.
    EXPECT_EQ(lines({{"行", "新单元合计"}, {kVolume, "47.9"}, {"合计比较", "一致"}}), 1u);
    for (const char* year : {"2005", "2006"})
        EXPECT_EQ(lines({{"行", "删除且无新单元承接的储量记录"},
                         {"统计年度", year},
                         {kVolume, "48.6"},
                         {"合计比较", "无新单元承接"}}),
                  1u)
            << year;
    // The 2007 row was deleted too, but the new units carry it on, so it must not be counted among
    // the lost ones.
    EXPECT_EQ(lines({{"行", "删除且无新单元承接的储量记录"}, {"统计年度", "2007"}}), 0u);
    EXPECT_EQ(lines({{"行", "删除且无新单元承接合计"}, {kVolume, "97.2"}, {kOther, "2"}}), 1u);

    const HostRun table =
        RunHost({"--db", QString::fromStdString(Where(db)), "--history", "KLM01_2007_001"});
    EXPECT_TRUE(
        table.out.contains("另有 2 条储量记录随拆分删除而没有新单元承接（统计年度 2005、2006）"))
        << table.out.toStdString();
}

// Old values typed over in the dialog: the base used is kept beside the stored row, and the
// comparison names their difference apart from the new units' agreement with the base.
TYPED_TEST(SplitAccountTest, ABaseTypedOverIsComparedWithTheNewUnitsAndNamedApartFromTheStoredRow) {
    auto& db = this->db;
    SplitTheThreeYearUnit(db);
    // Deleting first lets the INSERT put in the base of 50 whether or not the split stored a 'JSY'
    // row of its own.
    db.Arrange("DELETE FROM AJCL49C WHERE CFJL_ID = 1 AND HJLX = 'JSY'");
    db.Arrange("INSERT INTO AJCL49C VALUES(1,'JSY',50,1,1,1,1,1,1,1,1)");
    // The new units' total is raised to the same 50. Left at 47.9 it would disagree with the base,
    // and the test could not tell the two comparisons apart.
    db.Arrange("UPDATE AJCL49C SET NXYDZCLTJ = 50 WHERE CFJL_ID = 1 AND HJLX = 'XDY'");
    const Csv csv = HistoryCsv(Where(db), "KLM01_2007_001");
    EXPECT_EQ(
        csv.Where({{"行", "拆分所用基数"}, {kVolume, "50"}, {"合计比较", "与存储的行不同"}}).size(),
        1u);
    // 50 - 47.9 = 2.1; the second quantity is 1 on both sides, so its difference is 0.
    EXPECT_EQ(csv.Where({{"行", "基数与存储值之差"}, {kVolume, "2.1"}, {kOther, "0"}}).size(), 1u);
    EXPECT_EQ(csv.Where({{"行", "新单元合计"}, {kVolume, "50"}, {"合计比较", "一致"}}).size(), 1u);
    const HostRun table =
        RunHost({"--db", QString::fromStdString(Where(db)), "--history", "KLM01_2007_001"});
    EXPECT_TRUE(table.out.contains(
        "拆分所用基数与源单元被拆分的储量记录（存储值）不同：凝析油地质储量（体积）"))
        << table.out.toStdString();
}

template <class Database>
std::vector<std::vector<std::string>> ReserveRows(Database& db) {
    // The fixed order makes two readings comparable with ==. Of the quantities just the first is
    // read, as text.
    return db.Rows("SELECT JSDY_ID, TJND, NXYDZCLTJ FROM AJCL43GA ORDER BY JSDY_ID, TJND");
}

TYPED_TEST(SplitAccountTest, TheUndoListsTheRowsItRestoresAndRemovesAndADryRunWritesNothing) {
    auto& db = this->db;
    SplitTheThreeYearUnit(db);
    // Taken after the split and before the dry run, as the state that the dry run has to leave
    // behind.
    const auto split = ReserveRows(db);
    const std::string records = db.Scalar("SELECT count(*) FROM AJCL49A");
    const QString where = QString::fromStdString(Where(db));
    const HostRun dry = RunHost({"--db", where, "--undo-split", "KLM01_2007_001", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    // The two totals differ on purpose: the undo brings back three years' rows, 145.1, and removes
    // the three new units' rows, which hold just the 47.9 of 2007.
    for (const char* line :
         {"恢复 3 条储量记录", "KLM01_2007_001  统计年度 2005：凝析油地质储量（体积） 48.6",
          "KLM01_2007_001  统计年度 2007：凝析油地质储量（体积） 47.9",
          "合计：凝析油地质储量（体积） 145.1", "删除 3 条新单元的储量记录",
          "合计：凝析油地质储量（体积） 47.9", "删除 3 个新单元", "未做任何改动"})
        EXPECT_TRUE(dry.out.contains(line)) << line << "\n" << dry.out.toStdString();
    EXPECT_EQ(ReserveRows(db), split);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A"), records);

    // --yes goes ahead without a typed answer; the same unit can be undone here because the dry
    // run left the split in place.
    const HostRun undo = RunHost({"--db", where, "--undo-split", "KLM01_2007_001", "--yes"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(undo.out.contains("合计：凝析油地质储量（体积） 145.1")) << undo.out.toStdString();
    EXPECT_TRUE(undo.out.contains("撤销了这次拆分（拆分记录 1"));
    // Exactly the rows that SplitTheThreeYearUnit put in: the whole list is compared, so a new
    // unit's leftover row would fail too.
    EXPECT_EQ(ReserveRows(db),
              (std::vector<std::vector<std::string>>{{"KLM01_2007_001", "2005", "48.6"},
                                                     {"KLM01_2007_001", "2006", "48.6"},
                                                     {"KLM01_2007_001", "2007", "47.9"}}));
}

// On a terminal the undo asks first; anything but "y" leaves the database as it was.
TEST(SplitAccountTerminalTest, OnATerminalTheUndoAsksFirstAndANoChangesNothing) {
    // script(1) runs the host on a pseudo-terminal, which a plain pipe from QProcess would not
    // give it.
    if (QStandardPaths::findExecutable("script").isEmpty()) GTEST_SKIP() << "no script(1)";
    TestDatabase db;
    SplitTheThreeYearUnit(db);
    const std::string command =
        HostBinary().toStdString() + " --db " + db.Path() + " --undo-split KLM01_2007_001";
    // One database serves all three answers, so the order matters: both refusals come first and
    // must leave the split there for "y" to undo. The bare line end shows that the default is no.
    for (const auto& [answer, undone] :
         std::vector<std::pair<std::string, bool>>{{"n\n", false}, {"\n", false}, {"y\n", true}}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets Qt start on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        // -e hands on the host's own exit code, which the last check of the loop reads; -q leaves
        // out script's own messages, and /dev/null takes the transcript.
        process.start("script", {"-qec", QString::fromStdString(command), "/dev/null"});
        ASSERT_TRUE(process.waitForStarted());
        process.write(answer.c_str());
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.contains("确定撤销吗")) << out.toStdString();
        // An undo leaves a record of its own, marked 'CX', so its count shows whether one took
        // place.
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CX'"), undone ? "1" : "0")
            << answer;
        EXPECT_EQ(process.exitCode(), undone ? 0 : 1) << answer;
    }
}

// A chain of 24 splits, the first 12 made before the records (seen through BDQ_ID), the others
// recorded, each of one new unit with 100 % of the row.
void ArrangeAChain(TestDatabase& db) {
    db.AddField("KLM01", "测试气田");
    // Pads to three digits, 9 to 009 and 24 to 024; right for numbers below 100.
    auto unit = [](int i) {
        return "KLM01_2007_" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
    };
    db.AddUnit(unit(0), "KLM01");
    for (int i = 1; i <= 24; ++i) {
        db.AddUnit(unit(i), "KLM01");
        const std::string source = unit(i - 1);
        // Up to 12 the link is the source named in the new unit's live row, as a split without a
        // record leaves it; from 13 on the tables of the history carry it.
        if (i <= 12) {
            db.AddReserves(unit(i), "KLM01", "2007", Quantities("5"), source);
            continue;
        }
        // Records 1 to 12 belong to units 13 to 24.
        const std::string id = std::to_string(i - 12);
        db.Arrange("INSERT INTO AJCL49A VALUES(" + id +
                ",'CF',NULL,'2025-01-01 00:00:00','u','h',"
                "NULL,NULL,'" +
                source + "','2007','" + source + "')");
        db.Arrange("INSERT INTO AJCL49B VALUES(" + id + ",1,'" + unit(i) + "',100)");
        // Both totals are 5, since the one new unit takes over the whole row.
        for (const char* kind : {"YDY", "XDY"})
            db.Arrange("INSERT INTO AJCL49C VALUES(" + id + ",'" + kind + "',5,1,1,1,1,1,1,1,1)");
        // The copy of the source's row. For i = 13 it names unit 11 as the origin of unit 12,
        // which joins the unrecorded half of the chain to the recorded half; later copies hold
        // NULL and are linked by their records.
        db.Arrange("INSERT INTO AJCL49GA VALUES(" + id + ",'SC','" + source +
                "','KLM01','2007',5,1,1,"
                "1,1,1,1,1,1," +
                (i == 13 ? "'" + unit(11) + "'" : "NULL") + ")");
        // The copy of the new unit's row, with its source in the last column.
        db.Arrange("INSERT INTO AJCL49GA VALUES(" + id + ",'CR','" + unit(i) +
                "','KLM01','2007',5,1,"
                "1,1,1,1,1,1,1,'" +
                source + "')");
    }
    // The source of the first recorded split lost its row to it: its BDQ_ID lives on in the copy.
    db.Arrange("DELETE FROM AJCL43GA WHERE JSDY_ID = '" + unit(12) + "'");
    // The end of the chain still has its live row; units 13 to 23 appear in the records and not in
    // AJCL43GA.
    db.AddReserves(unit(24), "KLM01", "2007", Quantities("5"), unit(23));
}

TEST(SplitAccountRoundTripTest, ALongChainIsReadWholeInAFixedNumberOfRoundTrips) {
    TestDatabase db;
    ArrangeAChain(db);
    // Both ends and the middle: from 012 the 12 splits above are unrecorded and the 12 below
    // recorded, so each half is also read on its own.
    for (const auto& [unit, up, down] :
         std::vector<std::tuple<std::string, std::size_t, std::size_t>>{
             {"KLM01_2007_024", 24, 0}, {"KLM01_2007_000", 0, 24}, {"KLM01_2007_012", 12, 12}}) {
        // A new host for each unit, so that the count covers one reading, along with whatever
        // connecting adds to it.
        RoundTripCountingHost host;
        host.Connect(db.Path());
        const history::Lineage lineage =
            history::ReadLineage(host, host.ContextRec()->QueryContextNo, unit);
        EXPECT_EQ(lineage.cameFrom.size(), up) << unit;
        EXPECT_EQ(lineage.madeOf.size(), down) << unit;
        // Reading the chain one query per split would take at least 12 round trips from the middle
        // and 24 from an end, so a limit of 10 fails any such walk.
        EXPECT_LE(host.roundTrips, 10) << unit;
    }
}

}  // namespace
