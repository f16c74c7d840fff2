// The lineage saved as CSV by the demo host, read as bytes: unit IDs that a spreadsheet would run
// as formulas, or that turn the reading order of a line, arrive as visible text; quantities stay
// numbers.
#include <QByteArray>
#include <QProcess>

#include <gtest/gtest.h>

#include "support/HostProcess.h"
#include "support/harness/TestDatabase.h"

namespace {

TEST(LineageCsvTest, UnitIdsThatASpreadsheetWouldRunArriveAsTextAndNumbersStayNumbers) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_005", "ABCDE");
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "100"));
    // Units split from it before there were records: the lineage finds them by BDQ_ID.
    for (const char* unit : {"=1+2", "+SUM(1+1)", "@A1", "-2+3", "\u202EABC"}) {
        db.AddUnit(unit, "ABCDE");
        db.AddReserves(unit, "ABCDE", "2006", std::vector<std::string>(9, "-2.5"),
                       "ABCDE_2007_005");
    }

    QProcess process;
    process.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }());
    process.start(HostBinary(), {"--db", QString::fromStdString(db.Path()), "--history",
                                 "ABCDE_2007_005", "--csv"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray csv = process.readAllStandardOutput();

    for (const char* written : {",'=1+2,", ",'+SUM(1+1),", ",'@A1,", ",'-2+3,", ",[U+202E]ABC,"})
        EXPECT_TRUE(csv.contains(written)) << written << "\n" << csv.toStdString();
    for (const char* raw : {",=1+2,", ",+SUM(1+1),", ",@A1,", ",-2+3,", "\u202E"})
        EXPECT_FALSE(csv.contains(raw)) << raw;
    EXPECT_TRUE(csv.contains(",-2.5,-2.5,")) << "a negative quantity stays a number";
    EXPECT_FALSE(csv.contains("'-2.5"));
}

}  // namespace
