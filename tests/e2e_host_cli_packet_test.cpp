// The demo host's packet diagnostics, run as a separate process: --packet writes the packet the
// host hands the plug-in for a query, --show-packet prints what a packet file holds and refuses
// what the reader refuses.
#include <string>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "host/zelDataMod70.h"
#include "split/Statements.h"
#include "support/HostInFolderTest.h"
#include "support/HostProcess.h"
#include "support/harness/TestDatabase.h"

namespace {

// gtest builds a new fixture for each test, so each starts with its own database. The rows are not
// added in a SetUp: a test that reads them has to call Arrange() first.
class HostCliPacketTest : public HostInFolderTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the path is still returned and the test goes on.
    // The QFile is destroyed on return, which flushes the bytes before a host process reads them.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }
    // The database with one field, two units and reserve rows of the first.
    void Arrange() {
        db_.AddField("KLM01", "克拉美丽气田");
        db_.AddUnit("KLM01_2007_001", "KLM01", "克拉美丽区块");
        db_.AddUnit("KLM01_2007_002", "KLM01");
        db_.AddReserves("KLM01_2007_001", "KLM01", "2024",
                        {"12.5", "9.8", "NULL", "4.1", "3.2", "92.68", "3.1", "2.4", "70.35"});
        // Mostly NULL cells, plus 5e-324, the smallest positive double, which would be lost if a
        // conversion on the way flushed tiny values to zero.
        db_.AddReserves("KLM01_2007_001", "KLM01", "2025",
                        {"0.1", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "5e-324"});
    }
    QString Db() const { return QString::fromStdString(db_.Path()); }

    TestDatabase db_;
};

void ExpectExit(const HostRun& run, int exitCode) {
    // A fatal failure here leaves this helper but not the calling test, whose later checks still
    // run.
    ASSERT_TRUE(run.finished) << "kelvane-host did not end";
    // Looked at before the exit code, which QProcess does not define after a crash.
    EXPECT_EQ(run.status, QProcess::NormalExit) << "kelvane-host crashed";
    EXPECT_EQ(run.exitCode, exitCode) << run.err.toStdString();
}

TEST_F(HostCliPacketTest, PacketIsWhatTheDataModuleHandsThePlugIn) {
    Arrange();
    // A data module inside the test process, connected to the same file as the host, supplies the
    // expected text. No packet is written out by hand, so the test follows changes in the packet
    // format and fails when the two ways of asking differ.
    Tdm_Data data;
    data.Connect(db_.Path());
    // The last query asks for a unit that Arrange() does not add.
    for (const std::string& sql :
         {split::SourceRowsQuery("KLM01_2007_001", "2025"), split::UnitNodeQuery("KLM01_2007_001"),
          split::NumberingQuery("KLM01_2007_001", "2007", "1"), split::PreviousYearQuery(),
          split::MasterRowQuery("NOUNI_2007_001")}) {
        SCOPED_TRACE(sql);
        const HostRun run = RunHost({"--db", Db(), "--packet", QString::fromStdString(sql)});
        ExpectExit(run, 0);
        // The data module's answer, on a line of its own.
        EXPECT_EQ(run.out, data.RunSQL(data.ContextRec()->QueryContextNo, sql, true) + "\n");
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

TEST_F(HostCliPacketTest, PacketOfAStatementThatChangesDataIsRefusedAndChangesNothing) {
    Arrange();
    // Taken after Arrange(), so that the comparison at the end covers the very rows the delete is
    // aimed at.
    const std::string before = db_.Dump();
    const HostRun run = RunHost({"--db", Db(), "--packet",
                                 QString::fromStdString(split::ReservesDelete("KLM01_2007_001"))});
    ExpectExit(run, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("SqlCommand")) << run.err.toStdString();
    EXPECT_EQ(db_.Dump(), before);
}

TEST_F(HostCliPacketTest, PacketOfAMissingDatabaseFailsWithoutMakingOne) {
    const QString missing = Path("missing.db");
    ExpectExit(RunHost({"--db", missing, "--packet", "Select 1 as N from dual"}), 1);
    // Opening a missing path with SQLite's default flags creates a file, so the failed exit alone
    // would not show that none was left behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(HostCliPacketTest, WrittenPacketShowsAsTheRowsOfTheQuery) {
    Arrange();
    const HostRun packet = RunHost(
        {"--db", Db(), "--packet",
         "Select JSDY_ID, QKMC, JSDYCW from AJCL41A where YQT_ID = 'KLM01' order by JSDY_ID"});
    ExpectExit(packet, 0);
    // Feeds one command's output to the other, newline included, so the writer and the reader are
    // checked against each other.
    const HostRun shown = RunHost({"--show-packet", WriteFile("units.xml", packet.out.toUtf8())});
    ExpectExit(shown, 0);
    EXPECT_TRUE(shown.out.contains("\"KLM01_2007_001\"  \"克拉美丽区块\""))
        << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains("QKMC     string  60")) << shown.out.toStdString();
}

TEST_F(HostCliPacketTest, ShowPacketPrintsFieldsAndCurrentRowsWithNullApartFromEmptyText) {
    // Five rows go in and three come out: the row without RowState and those marked 8 and 4 are
    // shown, while 1 (the old values of a changed row) and 2 (a deleted row) are left out. An
    // absent attribute is NULL, but QKMC="" is empty text. The fields also cover a capitalised
    // "String" and an i2, which is listed as i4.
    const QString file = WriteFile(
        "changes.xml",
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>\n"
        "<FIELD attrname=\"JSDY_ID\" fieldtype=\"string\" width=\"14\"/>\n"
        "<FIELD attrname=\"QKMC\" fieldtype=\"String\"/>\n"
        "<FIELD attrname=\"N\" fieldtype=\"i2\"/>\n"
        "<FIELD attrname=\"X\" fieldtype=\"r8\"/>\n"
        "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 1 8\"/></METADATA><ROWDATA>\n"
        "<ROW JSDY_ID=\"KLM01_2007_001\" QKMC=\"克拉美丽\" N=\"1\" X=\"0.30000000000000004\"/>\n"
        "<ROW RowState=\"1\" JSDY_ID=\"KLM01_2007_002\" QKMC=\"旧名\" N=\"2\"/>\n"
        "<ROW RowState=\"8\" JSDY_ID=\"KLM01_2007_002\" QKMC=\"\" N=\"2\" X=\"1e-05\"/>\n"
        "<ROW RowState=\"2\" JSDY_ID=\"KLM01_2007_003\"/>\n"
        "<ROW RowState=\"4\" JSDY_ID=\"KLM01_2007_004\" QKMC=\"a&quot;b&#10;c\"/>\n"
        "</ROWDATA></DATAPACKET>\n");
    const HostRun run = RunHost({"--show-packet", file});
    ExpectExit(run, 0);
    // QKMC declares no width; the 12 shown equals the UTF-8 length of its longest value, 4 Chinese
    // characters of 3 bytes. Padding goes by display columns instead: those characters take 2
    // each, so with quotes the column is 10 wide, and the 9 wide escaped text gets one more space
    // than the usual two. Numbers keep the packet's own spelling.
    EXPECT_EQ(run.out.toStdString(),
              "字段（4 个）：\n"
              "  名称     类型    宽度\n"
              "  JSDY_ID  string  14\n"
              "  QKMC     string  12\n"
              "  N        i4      -\n"
              "  X        r8      -\n"
              "当前行（3 行；文本带引号，NULL 为空值）：\n"
              "  JSDY_ID           QKMC        N     X\n"
              "  \"KLM01_2007_001\"  \"克拉美丽\"  1     0.30000000000000004\n"
              "  \"KLM01_2007_002\"  \"\"          2     1e-05\n"
              "  \"KLM01_2007_004\"  \"a\\\"b\\nc\"   NULL  NULL\n");
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

struct RefusedPacket {
    const char* name;
    QByteArray bytes;
    const char* named;  // what the reader's message names
};
// Printed by name: the byte dump gtest would print reads the padding.
void PrintTo(const RefusedPacket& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ShowRefusedPacketTest : public HostCliPacketTest,
                              public ::testing::WithParamInterface<RefusedPacket> {};

TEST_P(ShowRefusedPacketTest, ExitsWithTwoAndTheReadersMessage) {
    const HostRun run = RunHost({"--show-packet", WriteFile("refused.xml", GetParam().bytes)});
    ExpectExit(run, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // The general wording is common to all the cases; the next check ties the refusal to the
    // particular cause, so a packet refused for another reason fails.
    EXPECT_TRUE(run.err.contains("数据包格式错误")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().named))) << run.err.toStdString();
}

// Builds a packet around the parts a case varies. The arguments are pasted in as raw bytes without
// escaping, which lets a case place a malformed byte where it wants it.
QByteArray PacketWith(const QByteArray& field, const QByteArray& rows,
                      const QByteArray& declaration = "<?xml version=\"1.0\"?>") {
    return declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + field +
           "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// In InvalidUtf8, the byte E9 opens a three-byte UTF-8 sequence, but a quotation mark follows
// instead of a continuation byte. WindowsCodePage has no rows, so its declared encoding is the
// cause and not some character in the data.
INSTANTIATE_TEST_SUITE_P(
    Packets, ShowRefusedPacketTest,
    ::testing::Values(
        RefusedPacket{"BooleanField",
                      PacketWith("<FIELD attrname=\"OK\" fieldtype=\"boolean\"/>", ""),
                      "“boolean”"},
        RefusedPacket{"InvalidUtf8",
                      PacketWith("<FIELD attrname=\"QKMC\" fieldtype=\"string\"/>",
                                 "<ROW QKMC=\"Jos\xE9\"/>"),
                      "“QKMC”"},
        RefusedPacket{"WindowsCodePage",
                      PacketWith("<FIELD attrname=\"QKMC\" fieldtype=\"string\"/>", "",
                                 "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"),
                      "“windows-1252”"},
        RefusedPacket{"NotXml", "not a packet", "XML"}, RefusedPacket{"EmptyFile", "", "XML"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCliPacketTest, ShowPacketOfAMissingFileFails) {
    const HostRun run = RunHost({"--show-packet", Path("missing.xml")});
    // Status 1, unlike the 2 for a file that can be read but holds no valid packet.
    ExpectExit(run, 1);
    EXPECT_TRUE(run.err.contains("missing.xml")) << run.err.toStdString();
}

TEST_F(HostCliPacketTest, WrongCombinationsAreUsageErrors) {
    // The arguments have to be judged before any file is opened: a.xml is not created here, and
    // reading it first would end with status 1 as in the test above, not 2.
    const QStringList wrong[] = {
        {"--packet", "Select 1 as N from dual", "--plugin", Path("KelvaneA.so")},
        {"--db", Db(), "--packet", "Select 1 as N from dual", "--unit", "KLM01_2007_001"},
        {"--show-packet", Path("a.xml"), "--db", Db()},
        {"--show-packet"},
    };
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const HostRun run = RunHost(arguments);
        ExpectExit(run, 2);
        EXPECT_TRUE(run.err.contains("请用 kelvane-host --help")) << run.err.toStdString();
    }
    const HostRun help = RunHost({"--help"});
    ExpectExit(help, 0);
    EXPECT_TRUE(help.out.contains("--packet SQL")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--show-packet FILE")) << help.out.toStdString();
}

// Without --db, --packet and the split history's commands read the database a plain start opens
// (here the one the user's settings name) and say on stderr which it is.
TEST_F(HostCliPacketTest, CommandsWithoutDbUseTheDatabaseOfAPlainStart) {
    Arrange();
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("kelvane-host"));
    QFile settings(config.filePath("kelvane-host/kelvane-host.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[database]\nserver=" + Db().toUtf8() + "\n");
    // The object lives to the end of the test, so without this the settings could still sit in its
    // buffer when the host starts.
    settings.close();
    // Changes the environment of the host's process alone, and keeps the settings of whoever runs
    // the tests out of the result.
    const auto withSettings = [&](QProcessEnvironment& env) {
        env.insert("XDG_CONFIG_HOME", config.path());
    };
    const std::vector<QStringList> commands = {
        {"--packet", "SELECT JSDY_ID FROM AJCL41A WHERE JSDY_ID = 'KLM01_2007_001'"},
        {"--upgrade-db"},
        {"--history", "KLM01_2007_001"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const HostRun run = RunHostWith(command, withSettings);
        ExpectExit(run, 0);
        EXPECT_TRUE(run.err.contains(QStringLiteral("数据库：") + Db())) << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith('\n')) << run.out.toStdString();
    }
    // Repeats the first command after --upgrade-db has run on the file, and checks that the row
    // itself is in the packet, which the loop does not do.
    EXPECT_TRUE(RunHostWith(commands[0], withSettings).out.contains("KLM01_2007_001"));
}

}  // namespace
