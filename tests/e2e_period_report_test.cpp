// The year's splits in one report, through the real host on a SQLite file and on the test server:
// a year made by hand (its records planted as the database would have written them), its sums
// per field worked out here; a database made before the history; the PDF a reviewer signs; and
// the report read in a fixed number of round trips.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "history/PeriodReport.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/FileAndPrintDialogs.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PeriodReportWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/CsvLines.h"
#include "support/harness/RoundTripCountingHost.h"
#include "support/HostProcess.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

std::string Where(TestDatabase& db) {
    return db.Path();
}
std::string Where(TestServerDatabase& db) {
    return db.Server();
}

const std::string kVolume = "凝析油地质储量（体积）";  // NXYDZCLTJ, the quantity varied here

using Line = CsvLine;

// The one line holding every (name, text) given; an empty line when not exactly one does.
Line Only(const std::vector<Line>& lines, const Line& cells) {
    std::vector<Line> matching;
    for (const Line& line : lines) {
        bool all = true;
        for (const auto& [name, text] : cells) {
            const auto cell = line.find(name);
            all = all && cell != line.end() && cell->second == text;
        }
        if (all) matching.push_back(line);
    }
    EXPECT_EQ(matching.size(), 1u) << "lines matching " << cells.begin()->second << " …";
    return matching.size() == 1 ? matching.front() : Line{};
}

// A record planted as the database writes one: head, new units (percent), totals (the first
// quantity as given, the others 1), copies of reserve rows (the first quantity as given).
struct Copy {
    const char* kind;  // SC or CR
    std::string unit, field, year, volume, source;
};
struct PlantedRecord {
    int id;
    const char* kind;  // CF or CX
    std::string undone, when, source, year;
    std::vector<std::pair<std::string, int>> newUnits;
    std::vector<std::pair<const char*, std::string>> totals;
    std::vector<Copy> copies;
};

std::string Text(const std::string& value) {
    return value.empty() ? "NULL" : "'" + value + "'";
}

void Plant(ArrangedDatabase& db, const PlantedRecord& r) {
    const std::string id = std::to_string(r.id);
    db.Arrange("INSERT INTO AJCL49A VALUES(" + id + ",'" + r.kind + "'," +
               (r.undone.empty() ? "NULL" : r.undone) + ",'" + r.when + "','u','h',NULL,NULL,'" +
               r.source + "','" + r.year + "'," +
               (r.kind == std::string("CF") ? Text(r.source) : "NULL") + ")");
    for (std::size_t i = 0; i < r.newUnits.size(); ++i)
        db.Arrange("INSERT INTO AJCL49B VALUES(" + id + "," + std::to_string(i + 1) + ",'" +
                   r.newUnits[i].first + "'," + std::to_string(r.newUnits[i].second) + ")");
    for (const auto& [kind, volume] : r.totals)
        db.Arrange("INSERT INTO AJCL49C VALUES(" + id + ",'" + kind + "'," + volume +
                   ",1,1,1,1,1,1,1,1)");
    for (const Copy& c : r.copies)
        db.Arrange("INSERT INTO AJCL49GA VALUES(" + id + ",'" + c.kind + "','" + c.unit + "','" +
                   c.field + "','" + c.year + "'," + c.volume + ",1,1,1,1,1,1,1,1," +
                   Text(c.source) + ")");
}

std::vector<std::string> Quantities(const std::string& first) {
    std::vector<std::string> values(9, "1");
    values[0] = first;
    return values;
}

// The year 2026 by hand, with a split just before it and one just after.
//  KLM01, 2026: record 2 splits U1 (2025: 4, 2026: 10) into N1 6 + N2 4 on a base of 10;
//  record 3 splits U2 (2026: 20) into N3 25 on a base typed over to 25; record 4 undoes it.
//  KLM01 unrecorded: P1 3 and P2 2 split from OLD in 2020 (BDQ_ID only).
//  KLM02, 2026: record 5 splits V1 (7) into W1 7.
//  Outside 2026: record 1 (2025-12-31 23:59:59) and record 6 (2027-01-01 00:00:00), KLM01, 1 each.
void ArrangeTheYear(ArrangedDatabase& db) {
    db.AddField("KLM01", "测试气田");
    db.AddField("KLM02", "第二气田");
    Plant(db, {1,
               "CF",
               "",
               "2025-12-31 23:59:59",
               "X1",
               "2025",
               {{"Y1", 100}},
               {{"YDY", "1"}, {"XDY", "1"}},
               {{"SC", "X1", "KLM01", "2025", "1", ""}, {"CR", "Y1", "KLM01", "2025", "1", "X1"}}});
    Plant(db, {2,
               "CF",
               "",
               "2026-01-01 00:00:00",
               "U1",
               "2026",
               {{"N1", 60}, {"N2", 40}},
               {{"YDY", "10"}, {"JSY", "10"}, {"XDY", "10"}},
               {{"SC", "U1", "KLM01", "2025", "4", ""},
                {"SC", "U1", "KLM01", "2026", "10", ""},
                {"CR", "N1", "KLM01", "2026", "6", "U1"},
                {"CR", "N2", "KLM01", "2026", "4", "U1"}}});
    Plant(db,
          {3,
           "CF",
           "",
           "2026-06-15 12:00:00",
           "U2",
           "2026",
           {{"N3", 100}},
           {{"YDY", "20"}, {"JSY", "25"}, {"XDY", "25"}},
           {{"SC", "U2", "KLM01", "2026", "20", ""}, {"CR", "N3", "KLM01", "2026", "25", "U2"}}});
    Plant(db,
          {4,
           "CX",
           "3",
           "2026-12-31 23:59:59",
           "U2",
           "2026",
           {},
           {},
           {{"SC", "N3", "KLM01", "2026", "25", "U2"}, {"CR", "U2", "KLM01", "2026", "20", ""}}});
    Plant(db, {5,
               "CF",
               "",
               "2026-03-01 08:00:00",
               "V1",
               "2026",
               {{"W1", 100}},
               {{"YDY", "7"}, {"JSY", "7"}, {"XDY", "7"}},
               {{"SC", "V1", "KLM02", "2026", "7", ""}, {"CR", "W1", "KLM02", "2026", "7", "V1"}}});
    Plant(db, {6,
               "CF",
               "",
               "2027-01-01 00:00:00",
               "X6",
               "2027",
               {{"Y6", 100}},
               {{"YDY", "1"}, {"XDY", "1"}},
               {{"SC", "X6", "KLM01", "2027", "1", ""}, {"CR", "Y6", "KLM01", "2027", "1", "X6"}}});
    // What stands: the new units' rows, the row the undo put back, and the unrecorded split's.
    db.Arrange("INSERT INTO AJCL43GA VALUES('N1','KLM01','2026',6,1,1,1,1,1,1,1,1,'U1')");
    db.Arrange("INSERT INTO AJCL43GA VALUES('N2','KLM01','2026',4,1,1,1,1,1,1,1,1,'U1')");
    db.Arrange("INSERT INTO AJCL43GA VALUES('U2','KLM01','2026',20,1,1,1,1,1,1,1,1,NULL)");
    db.Arrange("INSERT INTO AJCL43GA VALUES('W1','KLM02','2026',7,1,1,1,1,1,1,1,1,'V1')");
    db.Arrange("INSERT INTO AJCL43GA VALUES('P1','KLM01','2020',3,1,1,1,1,1,1,1,1,'OLD')");
    db.Arrange("INSERT INTO AJCL43GA VALUES('P2','KLM01','2020',2,1,1,1,1,1,1,1,1,'OLD')");
}

template <class Database>
class PeriodReportTest : public ::testing::Test {
protected:
    Database db;
    QString where() { return QString::fromStdString(Where(db)); }
    std::vector<Line> Csv(QStringList arguments) {
        arguments = QStringList{"--db", where(), "--report", "--csv"} + arguments;
        const HostRun run = RunHost(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return CsvLines(run.out);
    }
};

struct EngineNames {
    template <class Database>
    static std::string GetName(int) {
        return std::is_same_v<Database, TestDatabase> ? "Sqlite" : "Postgres";
    }
};
using Engines = ::testing::Types<TestDatabase, TestServerDatabase>;
TYPED_TEST_SUITE(PeriodReportTest, Engines, EngineNames);

TYPED_TEST(PeriodReportTest, TheYearAddsUpPerField) {
    ArrangeTheYear(this->db);
    const std::vector<Line> lines = this->Csv({"--from", "2026-01-01", "--to", "2026-12-31"});
    const auto field = [&](const std::string& id, const std::string& kind) {
        return Only(lines, {{"油气田ID", id}, {"行", kind}});
    };
    const Line counts = field("KLM01", "油气田合计");
    EXPECT_EQ(counts.at("有记录的拆分"), "2");
    EXPECT_EQ(counts.at("无记录的拆分"), "1");
    EXPECT_EQ(counts.at("撤销"), "1");
    EXPECT_EQ(counts.at("移除的单元"), "3");  // U1, U2, and N3 by the undo
    EXPECT_EQ(counts.at("新建的单元"), "6");  // N1, N2, N3, U2 put back, P1, P2
    const std::vector<std::tuple<std::string, std::string, std::string>> sums = {
        {"拆分前合计", "34", ""},                  // 4 + 10 + 20
        {"源单元被拆分的储量记录合计", "30", ""},  // 10 + 20
        {"拆分所用基数", "35", ""},                // 10 + 25
        {"新单元合计", "35", "一致"},              // 6 + 4 + 25
        {"新单元与基数之差", "0", "一致"},
        {"基数与存储值之差", "5", "与存储的行不同"},
        {"删除且无新单元承接合计", "4", "无新单元承接"},  // U1's 2025 row
        {"无记录拆分的新单元合计", "5", "无记录"},        // 3 + 2
        {"撤销恢复的行合计", "20", ""},
        {"撤销删除的行合计", "25", ""},
    };
    for (const auto& [kind, volume, comparison] : sums) {
        const Line line = field("KLM01", kind);
        EXPECT_EQ(line.count(kVolume) ? line.at(kVolume) : "", volume) << kind;
        EXPECT_EQ(line.count("合计比较") ? line.at("合计比较") : "", comparison) << kind;
    }
    EXPECT_EQ(field("KLM01", "拆分前合计").at("凝析油地质储量（重量）"), "3");  // three rows of 1
    const Line second = field("KLM02", "油气田合计");
    EXPECT_EQ(second.at("有记录的拆分"), "1");
    EXPECT_EQ(second.at("新建的单元"), "1");
    EXPECT_EQ(field("KLM02", "新单元合计").at(kVolume), "7");
    // Each split and undo on a line of its own, the unrecorded one marked.
    for (const char* record : {"2", "3", "4", "5"})
        Only(lines, {{"记录号", record}, {"标记", "有记录"}});
    Only(lines, {{"行", "撤销拆分"}, {"记录号", "4"}, {"撤销的拆分记录", "3"}});
    Only(lines, {{"行", "拆分"}, {"标记", "无记录"}, {"源单元", "OLD"}, {"新建的单元", "2"}});
    for (const Line& line : lines) {
        EXPECT_NE(line.at("记录号"), "1") << "a split of 2025";
        EXPECT_NE(line.at("记录号"), "6") << "a split of 2027";
    }
}

TYPED_TEST(PeriodReportTest, AFieldAndAnOpenPeriodPickTheirRecords) {
    ArrangeTheYear(this->db);
    const std::vector<Line> second = this->Csv({"--field", "KLM02"});
    for (const Line& line : second) EXPECT_EQ(line.at("油气田ID"), "KLM02");
    EXPECT_EQ(Only(second, {{"行", "油气田合计"}}).at("有记录的拆分"), "1");

    const std::vector<Line> all = this->Csv({});
    const Line counts = Only(all, {{"油气田ID", "KLM01"}, {"行", "油气田合计"}});
    EXPECT_EQ(counts.at("有记录的拆分"), "4");  // records 1, 2, 3 and 6
    EXPECT_EQ(Only(all, {{"油气田ID", "KLM01"}, {"行", "拆分前合计"}}).at(kVolume), "36");

    // From the last second of 2025 on, to the first day of 2027: records 1 to 6.
    const std::vector<Line> edges = this->Csv({"--from", "2025-12-31", "--to", "2027-01-01"});
    EXPECT_EQ(Only(edges, {{"油气田ID", "KLM01"}, {"行", "油气田合计"}}).at("有记录的拆分"), "4");
}

TYPED_TEST(PeriodReportTest, ADatabaseWithoutHistoryReportsTheSplitsSeenThroughBdqId) {
    auto& db = this->db;
    db.RemoveHistory();
    db.AddField("KLM01", "测试气田");
    db.AddReserves("P1", "KLM01", "2020", Quantities("3"), "OLD");
    db.AddReserves("P2", "KLM01", "2020", Quantities("2"), "OLD");
    db.AddReserves("OLD2", "KLM01", "2020", Quantities("9"));
    const HostRun table = RunHost({"--db", this->where(), "--report", "--from", "2026-01-01"});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains("没有拆分记录表")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("无记录的拆分 1 次")) << table.out.toStdString();
    const std::vector<Line> lines = this->Csv({});
    EXPECT_EQ(Only(lines, {{"行", "无记录拆分的新单元合计"}}).at(kVolume), "5");
    EXPECT_EQ(Only(lines, {{"行", "油气田合计"}}).at("新建的单元"), "2");
}

// The text of a PDF as pdftotext reads it, without blanks.
QString PdfText(const QString& path) {
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
        return {};
    }
    QProcess process;
    process.start(tool, {path, "-"});
    EXPECT_TRUE(process.waitForFinished(120000));
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    text.remove(QRegularExpression("\\s"));
    for (const QChar invisible : {QChar(0x200B), QChar(0x2068), QChar(0x2069)})
        text.remove(invisible);
    return text;
}

TYPED_TEST(PeriodReportTest, TheReportAsPdfHoldsTheDatabaseThePagesTheSumsAndTheSignOff) {
    ArrangeTheYear(this->db);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("汇总.pdf");
    const HostRun run = RunHost({"--db", this->where(), "--report", "--from", "2026-01-01", "--to",
                                 "2026-12-31", "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = PdfText(pdf);
    for (const char* expected :
         {"拆分汇总", "2026-01-01至2026-12-31", "数据库：", "打印人：", "第1页共", "拆分前合计",
          "34", "删除且无新单元承接合计", "编制：", "审核：", "批准：", "无记录"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("2026-06-1512:00:00[+-]\\d\\d:\\d\\d")))
        << "a time with its zone offset";
    EXPECT_FALSE(text.contains("password"));
}

TEST(PeriodReportRoundTripTest, ThePeriodIsReadInOneRoundTripWhateverItsSize) {
    TestDatabase db;
    ArrangeTheYear(db);
    RoundTripCountingHost host;
    host.Connect(db.Path());
    const history::PeriodReport report =
        history::ReadPeriodReport(host, host.ContextRec()->QueryContextNo, {"", "2026-01-01", ""});
    EXPECT_EQ(report.entries.size(), 6u);  // records 2 to 6 and the unrecorded split
    EXPECT_EQ(host.roundTrips, 1);
}

TEST(PeriodReportOptionsTest, ADayThatIsNoDayIsAWrongCommandLine) {
    for (const char* day : {"2026-02-30", "2026-1-01", "20260101", "2026-13-01"}) {
        const HostRun run = RunHost({"--db", "/nonexistent/x.db", "--report", "--from", day});
        EXPECT_EQ(run.exitCode, 2) << day;
        EXPECT_TRUE(run.err.contains("YYYY-MM-DD")) << run.err.toStdString();
    }
    EXPECT_EQ(RunHost({"--field", "KLM01"}).exitCode, 2);
}

// The main window's "拆分汇总": the year's sums shown, the field and days taken from the edits,
// and the CSV saved is the one --report --csv prints.
TEST(PeriodReportWindowTest, TheMainWindowShowsTheYearAndSavesItsCsv) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    TestDatabase db;
    ArrangeTheYear(db);
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    HostSession host(db.Path(), "储量计算单元拆分演示");
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* action = window.findChild<QAction*>("period_report_action");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->text().contains("拆分汇总(&"));
    action->trigger();
    auto* report = window.findChild<PeriodReportWindow*>("period_report_window");
    ASSERT_NE(report, nullptr);
    report->findChild<QLineEdit*>("period_from")->setText("2026-01-01");
    report->findChild<QLineEdit*>("period_to")->setText("2026-12-31");
    report->findChild<QLineEdit*>("period_field")->setText("KLM01");
    report->findChild<QPushButton*>("period_show")->click();
    QString shown = report->findChild<QTextBrowser*>("period_report_view")->toPlainText();
    shown.remove(QChar(0x200B));  // where the report may break a long text
    EXPECT_TRUE(shown.contains("有记录的拆分 2 次")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("KLM02")) << shown.toStdString();

    QTemporaryDir folder;
    const QString path = folder.filePath("汇总.csv");
    host_dialogs::SetSaveFileNameHook([&](const QString&, const QString&) { return path; });
    report->findChild<QPushButton*>("period_save_csv")->click();
    host_dialogs::SetSaveFileNameHook(nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const HostRun run = RunHost({"--db", QString::fromStdString(db.Path()), "--report", "--csv",
                                 "--field", "KLM01", "--from", "2026-01-01", "--to", "2026-12-31"});
    EXPECT_EQ(QString::fromUtf8(file.readAll()), run.out);
    report->close();
}

}  // namespace
