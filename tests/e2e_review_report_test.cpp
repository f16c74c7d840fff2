// What a reviewer reads and signs, through the real host on a SQLite file and on the test server:
// the manual changes beside the splits in --history, the report as PDF, and the period's splits
// summed per field. The databases are made by hand here and their sums worked out here.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/CsvLines.h"
#include "support/HostProcess.h"
#include "support/PdfText.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

std::string Where(TestDatabase& db) {
    return db.Path();
}
std::string Where(TestServerDatabase& db) {
    return db.Server();
}

const std::string kVolume = "凝析油地质储量（体积）";  // NXYDZCLTJ
const std::string kWeight = "凝析油地质储量（重量）";  // the second quantity

// Nine quantities: the first as given, the others 1 each.
std::vector<std::string> Quantities(const std::string& first) {
    std::vector<std::string> values(9, "1");
    values[0] = first;
    return values;
}

// Splits unit for year through the dialog at the percentages given.
void SplitThroughTheDialog(const std::string& where, const std::string& unit,
                           const std::string& year, const std::vector<QString>& shares) {
    MessageLog messages;
    PlugInHost host(where);
    const int result = host.Run(unit, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear(QString::fromStdString(year), QString::number(shares.size()));
        for (std::size_t i = 0; i < shares.size(); ++i) d.ComputeShare(int(i), shares[i]);
        d.Click("btn_ok");
    });
    ASSERT_EQ(result, 1);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

using Line = CsvLine;

// How many lines hold every (name, text) given.
std::size_t Count(const std::vector<Line>& lines, const Line& cells) {
    std::size_t count = 0;
    for (const Line& line : lines) {
        bool all = true;
        for (const auto& [name, text] : cells) {
            const auto cell = line.find(name);
            all = all && cell != line.end() && cell->second == text;
        }
        count += all;
    }
    return count;
}

template <class Database>
class ReviewReportTest : public ::testing::Test {
protected:
    Database db;
    QString where() { return QString::fromStdString(Where(db)); }
};

struct EngineNames {
    template <class Database>
    static std::string GetName(int) {
        return std::is_same_v<Database, TestDatabase> ? "Sqlite" : "Postgres";
    }
};
using Engines = ::testing::Types<TestDatabase, TestServerDatabase>;
TYPED_TEST_SUITE(ReviewReportTest, Engines, EngineNames);

// A unit's reserve rows changed with the engine's own tool: 7 → 10 in 2023 (3 more), the 2024
// row of 5 deleted (5 less); --history lists both changes, the rows before and after and what
// each changed.
TYPED_TEST(ReviewReportTest, TheHistoryListsTheManualChangesWithTheRowsBeforeAndAfter) {
    auto& db = this->db;
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    db.AddReserves("KLM01_2007_001", "KLM01", "2023", Quantities("7"));
    db.AddReserves("KLM01_2007_001", "KLM01", "2024", Quantities("5"));
    db.Exec(
        "UPDATE AJCL43GA SET NXYDZCLTJ = 10 WHERE JSDY_ID = 'KLM01_2007_001' AND "
        "TJND = '2023'");
    db.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID = 'KLM01_2007_001' AND TJND = '2024'");

    const HostRun csv = RunHost({"--db", this->where(), "--history", "KLM01_2007_001", "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const std::vector<Line> lines = CsvLines(csv.out);
    const Line change = {{"关系", "手工修改"}};
    auto count = [&](Line cells) {
        cells.insert(change.begin(), change.end());
        return Count(lines, cells);
    };
    EXPECT_EQ(count({{"行", "手工修改前的储量记录"}, {"统计年度", "2023"}, {kVolume, "7"}}), 1u);
    EXPECT_EQ(count({{"行", "手工修改后的储量记录"}, {"统计年度", "2023"}, {kVolume, "10"}}), 1u);
    EXPECT_EQ(
        count({{"行", "手工修改前后之差"}, {kVolume, "3"}, {kWeight, "0"}, {"合计比较", "有改动"}}),
        1u);
    EXPECT_EQ(count({{"行", "手工修改前的储量记录"}, {"统计年度", "2024"}, {kVolume, "5"}}), 1u);
    EXPECT_EQ(count({{"行", "手工修改后的储量记录"}, {"统计年度", "2024"}}), 0u);
    EXPECT_EQ(count({{"行", "手工修改前后之差"}, {kVolume, "-5"}, {kWeight, "-1"}}), 1u);

    const HostRun table = RunHost({"--db", this->where(), "--history", "KLM01_2007_001"});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains("手工修改（在插件之外对本单元储量记录的修改，由数据库记录）："))
        << table.out.toStdString();
    EXPECT_EQ(table.out.count("手工修改记录 "), 2) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("手工修改后的储量记录")) << table.out.toStdString();
}

// The text of a PDF page by page.
QStringList PdfPages(const QString& path) {
    QStringList pages = PdfText(path).split('\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// A page's text without its blanks: the PDF's layout spaces words as it likes.
QString Squeezed(QString text) {
    text.remove(QRegularExpression("\\s"));
    text.remove(QChar(0x200B));
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
}

// Every page says which it is of how many, in order.
void ExpectNumberedPages(const QStringList& pages) {
    ASSERT_FALSE(pages.isEmpty());
    for (qsizetype i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(Squeezed(pages[i]).contains(
            QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages.size())))
            << "page " << i + 1 << ":\n"
            << pages[i].toStdString();
}

bool Exists(const QString& path) {
    return QFile::exists(path);
}

// The unit's rows of three years, 145.1 in all; the split of 2007 at 50/30/20 apportions that
// year's 47.9 and deletes the other two, 97.2, which no new unit carries on.
template <class Database>
void SplitTheThreeYearUnit(Database& db) {
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    db.AddReserves("KLM01_2007_001", "KLM01", "2005", Quantities("48.6"));
    db.AddReserves("KLM01_2007_001", "KLM01", "2006", Quantities("48.6"));
    db.AddReserves("KLM01_2007_001", "KLM01", "2007", Quantities("47.9"));
    SplitThroughTheDialog(Where(db), "KLM01_2007_001", "2007", {"50", "30", "20"});
}

// The report of --history --pdf: the database it comes from (never a password), when and by whom
// printed, the whole account, numbered pages and the sign-off block with the maker filled in.
TYPED_TEST(ReviewReportTest, TheReportAsPdfHoldsTheDatabaseTheAccountThePagesAndTheSignOff) {
    auto& db = this->db;
    SplitTheThreeYearUnit(db);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("报告.pdf");
    const HostRun run =
        RunHost({"--db", this->where(), "--history", "KLM01_2007_001", "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList pages = PdfPages(pdf);
    ExpectNumberedPages(pages);
    const QString text = Squeezed(pages.join(QString()));
    const std::string where = Where(db);
    if constexpr (std::is_same_v<TypeParam, TestDatabase>) {
        EXPECT_TRUE(text.contains(Squeezed("数据库：" + QString::fromStdString(where))))
            << text.toStdString();
    } else {
        EXPECT_TRUE(text.contains(Squeezed(QString::fromStdString("dbname=" + db.Name()))))
            << text.toStdString();
        EXPECT_FALSE(text.contains("password")) << text.toStdString();
    }
    for (const char* expected :
         {"打印时间：", "打印人：", "拆分前合计", "145.1", "源单元被拆分的储量记录", "47.9",
          "删除且无新单元承接合计", "97.2", "编制：", "审核：", "批准："})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The times carry their zone offset.
    EXPECT_TRUE(text.contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d")))
        << text.toStdString();
    // 审核 and 批准 are not recorded: blank lines to sign on.
    EXPECT_TRUE(text.contains(QRegularExpression("审核：_+时间：_+"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("编制：_+时间：_+"))) << text.toStdString();
}

// Written whole or not at all: a unit the database does not know, or a folder that is not there,
// leaves no file and fails.
TYPED_TEST(ReviewReportTest, TheReportIsWrittenWholeOrNotAtAll) {
    auto& db = this->db;
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    QTemporaryDir folder;
    const QString unknown = folder.filePath("unknown.pdf");
    const HostRun missing =
        RunHost({"--db", this->where(), "--history", "KLM01_2007_099", "--pdf", unknown});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(Exists(unknown));
    const QString nowhere = folder.filePath("no-such-folder/report.pdf");
    const HostRun unwritable =
        RunHost({"--db", this->where(), "--history", "KLM01_2007_001", "--pdf", nowhere});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.err.contains("无法保存文件")) << unwritable.err.toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A split into 999 units runs over many pages: each page is numbered and repeats the table's
// header; a long unit ID, markup and right-to-left text print as the plain text they are.
TEST(ReviewReportLayoutTest, ALongSplitRepeatsItsHeaderOnEveryPageAndPrintsTextsPlain) {
    TestDatabase db;
    db.AddField("KLM01", "测试气田");
    db.AddUnit("KLM01_2007_001", "KLM01");
    // One statement for the thousand rows: the arrangement sets the triggers aside once.
    std::string rows = "INSERT INTO AJCL43GA VALUES";
    const auto row = [&](const std::string& id) {
        rows += (rows.back() == 'S' ? "(" : ",(") + ("'" + id + "'") +
                ",'KLM01','2026',1,1,1,1,1,1,1,1,1,'KLM01_2007_001')";
    };
    for (int i = 1; i <= 999; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "KLM01_2026_%03d", i);
        row(id);
    }
    const std::string odd =
        "<b>粗体</b>&amp;_\u05E9\u05DC\u05D5\u05DD_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    row(odd);
    db.Arrange(rows);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("long.pdf");
    const HostRun run = RunHost(
        {"--db", QString::fromStdString(db.Path()), "--history", "KLM01_2007_001", "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList pages = PdfPages(pdf);
    ASSERT_GT(pages.size(), 10);
    ExpectNumberedPages(pages);
    // The table's header on every page but the sign-off's last: a line that names the unit
    // column and the comparison column, above the page's first unit.
    for (qsizetype i = 0; i + 1 < pages.size(); ++i) {
        const QStringList lines = pages[i].split('\n');
        qsizetype header = -1, unit = -1;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (header < 0 && lines[l].contains("计算单元") && lines[l].contains("合计比较"))
                header = l;
            if (unit < 0 && lines[l].contains("KLM01_2026_")) unit = l;
        }
        EXPECT_GE(header, 0) << "page " << i + 1 << ":\n" << pages[i].toStdString();
        EXPECT_LT(header, unit) << "page " << i + 1;
    }
    const QString text = Squeezed(pages.join(QString()));
    EXPECT_TRUE(text.contains("KLM01_2026_999"));
    // The long ID breaks over lines of its cell; its markup is there as text.
    EXPECT_TRUE(text.contains("<b>粗体</")) << "markup not printed as text";
    EXPECT_TRUE(text.contains("b>&amp;_")) << "an entity not printed as text";
    EXPECT_TRUE(text.contains("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ||
                text.contains("ABCDEFGHIJ"));
    // 1,000 units of 1: the new units' total.
    EXPECT_TRUE(text.contains("新单元合计20261000")) << "total of the new units";
}

}  // namespace
