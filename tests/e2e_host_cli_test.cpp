// The demo host's command line, run as a separate process: creating databases, refusing files that
// are not reserves databases without touching them, and refusing malformed command lines.
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/HostInFolderTest.h"
#include "support/HostProcess.h"

namespace {

const std::set<std::string> kReservesObjects = {"AJCL40", "AJCL41A", "AJCL41A_Q_V", "AJCL43GA",
                                                "AJCL43OA"};

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::set<std::string> SchemaObjects(const QString& path) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type IN ('table','view')",
                               -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

long long RowCount(const QString& path, const std::string& table) {
    long long count = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

bool HasReservesSchema(const QString& path) {
    const std::set<std::string> names = SchemaObjects(path);
    for (const std::string& name : kReservesObjects) {
        if (!names.contains(name)) return false;
    }
    return true;
}

class HostCliTest : public HostInFolderTest {
protected:
    QStringList FolderEntries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // A reserves database made by the host itself.
    void CreateReservesDatabase(const QString& path) {
        const HostRun run = RunHost({"--create-db", path});
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
};

void ExpectCleanFailure(const HostRun& run, int exitCode, const QString& named) {
    ASSERT_TRUE(run.finished) << "kelvane-host did not end";
    EXPECT_EQ(run.status, QProcess::NormalExit) << "kelvane-host crashed";
    EXPECT_EQ(run.exitCode, exitCode) << run.err.toStdString();
    if (!named.isEmpty()) {
        EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
    }
}

// --create-db, with and without demo data.

struct CreateCase {
    const char* name;
    QStringList extra;
    bool withRows;
};
// Printed by name: the byte dump gtest would print reads the padding.
void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class CreateDbTest : public HostCliTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateDbTest, MakesTheReservesSchemaInANewFile) {
    const QString db = Path("new.db");
    const HostRun run = RunHost(QStringList{"--create-db", db} + GetParam().extra);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(HasReservesSchema(db));
    if (GetParam().withRows) {
        EXPECT_GT(RowCount(db, "AJCL41A"), 0);
        EXPECT_GT(RowCount(db, "AJCL43GA"), 0);
    } else {
        for (const char* table : {"AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"}) {
            EXPECT_EQ(RowCount(db, table), 0) << table;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CreateDbTest,
                         ::testing::Values(CreateCase{"SchemaOnly", {}, false},
                                           CreateCase{"WithDemoData", {"--demo-data"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --create-db on a path that is taken: refused, whatever is there.

struct ExistingFile {
    const char* name;
    bool reservesDatabase;  // made by the host; otherwise the bytes below
    QByteArray bytes;
};
// Printed by name: the byte dump gtest would print reads the padding.
void PrintTo(const ExistingFile& c, std::ostream* os) {
    *os << c.name;
}

class CreateDbOnExistingFileTest : public HostCliTest,
                                   public ::testing::WithParamInterface<ExistingFile> {};

TEST_P(CreateDbOnExistingFileTest, IsRefusedAndLeavesTheFileAsItWas) {
    const QString db = Path("taken.db");
    if (GetParam().reservesDatabase) {
        CreateReservesDatabase(db);
    } else {
        WriteFile(db, GetParam().bytes);
    }
    const QByteArray before = FileBytes(db);
    ExpectCleanFailure(RunHost({"--create-db", db, "--demo-data"}), 1, db);
    EXPECT_EQ(FileBytes(db), before);
    EXPECT_EQ(FolderEntries(), QStringList{"taken.db"});
}

INSTANTIATE_TEST_SUITE_P(Contents, CreateDbOnExistingFileTest,
                         ::testing::Values(ExistingFile{"ReservesDatabase", true, {}},
                                           ExistingFile{"TextFile", false,
                                                        QByteArray("notes, not a database\n")},
                                           ExistingFile{"EmptyFile", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --db on a new file gives it the schema and no rows. --unit then refuses a unit that is not in
// it before any plug-in is loaded, so this runs without one.
TEST_F(HostCliTest, DbOnNewFileGetsTheSchemaAndUnitModeRefusesAnUnknownUnit) {
    const QString db = Path("fresh.db");
    const HostRun run =
        RunHost({"--db", db, "--unit", "10001_2020_001", "--plugin", Path("missing/KelvaneA.so")});
    ExpectCleanFailure(run, 1, "10001_2020_001");
    EXPECT_TRUE(HasReservesSchema(db));
    EXPECT_EQ(RowCount(db, "AJCL41A"), 0);
    EXPECT_EQ(RowCount(db, "AJCL43GA"), 0);
}

// Malformed command lines: what is wrong and where to look on stderr, exit 2, nothing created.

struct UsageCase {
    const char* name;
    QStringList arguments;        // "@" stands for the test's folder
    const char* named = nullptr;  // a text the message must contain
};
// Printed by name: the byte dump gtest would print reads the padding.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageErrorTest : public HostCliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, PrintsUsageAndExitsWithTwo) {
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings("@", dir_.path());
    const HostRun run = RunHost(arguments);
    ExpectCleanFailure(run, 2, "请用 kelvane-host --help");
    // One line says what is wrong; the next points to --help (an English line may follow). The
    // whole usage text is not printed.
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << run.err.toStdString();
    EXPECT_LE(lines.size(), 3) << run.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith("kelvane-host: ")) << run.err.toStdString();
    EXPECT_TRUE(lines[1].startsWith("请用 kelvane-host --help")) << run.err.toStdString();
    if (GetParam().named) {
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(GetParam().named)))
            << run.err.toStdString();
    }
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrorTest,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--bogus"}},
        UsageCase{"QtStyleOption", {"-platform", "offscreen"}},
        UsageCase{"StrayArgument", {"@/stray.db"}}, UsageCase{"MissingValue", {"--db"}},
        UsageCase{"EmptyValue", {"--db="}},
        UsageCase{"RepeatedOption", {"--db", "@/a.db", "--db", "@/b.db"}},
        UsageCase{"ValueOnFlag", {"--create-db", "@/a.db", "--demo-data=yes"}},
        UsageCase{"DemoDataAlone", {"--demo-data"}},
        UsageCase{"DemoDataWithDb", {"--db", "@/a.db", "--demo-data"}},
        UsageCase{"UnitWithPacket",
                  {"--unit", "10001_2020_001", "--packet", "Select 1 as N from dual"}},
        UsageCase{"ScreenshotWithoutUnit", {"--db", "@/a.db", "--screenshot", "@/s.png"}},
        UsageCase{"CreateDbWithDb", {"--create-db", "@/a.db", "--db", "@/b.db"}},
        UsageCase{"CreateDbWithUnit", {"--create-db", "@/a.db", "--unit", "10001_2020_001"}},
        UsageCase{"UnknownOptionNamed", {"--create-db", "@/a.db", "--bogus"}, "--bogus"},
        // An option where a value is expected is not taken as a file or unit named so.
        UsageCase{"HelpAsCreateDbFile", {"--create-db", "--help"}, "--create-db"},
        UsageCase{"OptionAsCreateDbFile", {"--create-db", "--demo-data"}, "--create-db"},
        UsageCase{"OptionAsDbFile", {"--db", "--unit", "10001_2020_001"}, "--db"},
        UsageCase{"OptionAsUnit", {"--db", "@/a.db", "--unit", "--plugin"}, "--unit"},
        UsageCase{"ShortHelpAsPlugin", {"--db", "@/a.db", "--plugin", "-h"}, "--plugin"},
        UsageCase{"OptionAfterEquals", {"--create-db=--x"}, "--create-db"},
        UsageCase{"OptionAsScreenshot",
                  {"--db", "@/a.db", "--unit", "10001_2020_001", "--screenshot", "--version"},
                  "--screenshot"},
        UsageCase{"OptionAsPacketFile", {"--show-packet", "--help"}, "--show-packet"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file really named like an option is given with a path in front of its name.
TEST_F(HostCliTest, FileNamedLikeAnOptionIsCreatedWhenGivenAsAPath) {
    const QString db = Path("--x");
    const HostRun run = RunHostWith({"--create-db", "./--x"}, {}, dir_.path());
    ExpectCleanFailure(run, 0, {});
    EXPECT_EQ(FolderEntries(), QStringList{"--x"});
    EXPECT_TRUE(HasReservesSchema(db));
}

// Started without a session's runtime folder (as root from a console), the host names the private
// folder Qt would fall back to instead of letting Qt warn on every start.
TEST_F(HostCliTest, WithoutARuntimeFolderTheHostNamesAPrivateOneQuietly) {
    const QString temp = Path("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const HostRun run = RunHostWith(
        {"--db", Path("fresh.db"), "--unit", "10001_2020_001", "--plugin", Path("missing.so")},
        [&](QProcessEnvironment& env) {
            env.remove("XDG_RUNTIME_DIR");
            env.insert("TMPDIR", temp);
        });
    ExpectCleanFailure(run, 1, "10001_2020_001");
    EXPECT_FALSE(run.err.contains("XDG_RUNTIME_DIR")) << run.err.toStdString();
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    const QString runtime = temp + "/runtime-" + QString::fromLocal8Bit(account->pw_name);
    struct stat found {};
    ASSERT_EQ(lstat(QFile::encodeName(runtime).constData(), &found), 0) << runtime.toStdString();
    EXPECT_TRUE(S_ISDIR(found.st_mode));
    EXPECT_EQ(found.st_mode & 0777, 0700u);
    EXPECT_EQ(found.st_uid, geteuid());
}

TEST_F(HostCliTest, HelpPrintsUsageOnStandardOutput) {
    const HostRun run = RunHost({"--help"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("--create-db")) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// An X display number no server answers on.
QString UnusedDisplay() {
    for (int n = 9000;; ++n)
        if (!QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QString("/tmp/.X%1-lock").arg(n)))
            return QString(":%1").arg(n);
}

void WithoutDisplay(QProcessEnvironment& env) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
}

// What needs no window works without a display: over ssh, in a build script.
TEST_F(HostCliTest, CreateDbAndHelpNeedNoDisplay) {
    const QString db = Path("made-without-display.db");
    const HostRun created = RunHostWith({"--create-db", db, "--demo-data"}, WithoutDisplay);
    ASSERT_TRUE(created.finished);
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_GT(RowCount(db, "AJCL41A"), 0);
    const HostRun help = RunHostWith({"--help"}, WithoutDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--create-db"));
}

// Every mode that shows a window, with no display set and with one nobody answers on: a clear
// message and exit code 4 before any database file or data folder is made.
TEST_F(HostCliTest, AMissingOrStaleDisplayIsReportedBeforeAnyDatabaseIsCreated) {
    struct Display {
        const char* name;
        std::function<void(QProcessEnvironment&)> edit;
        const char* said;
    };
    const QString stale = UnusedDisplay();
    const std::vector<Display> displays = {
        {"no DISPLAY", WithoutDisplay, "DISPLAY 为空"},
        {"stale DISPLAY",
         [&](QProcessEnvironment& env) {
             WithoutDisplay(env);
             env.insert("DISPLAY", stale);
         },
         "无法连接显示"},
    };
    const std::vector<QStringList> modes = {
        {}, {"--db", Path("new.db")}, {"--db", Path("new.db"), "--unit", "KLM01_2007_001"}};
    for (const Display& display : displays) {
        for (const QStringList& mode : modes) {
            SCOPED_TRACE(std::string(display.name) + " " + mode.join(' ').toStdString());
            const HostRun run = RunHostWith(mode, [&](QProcessEnvironment& env) {
                display.edit(env);
                env.insert("XDG_DATA_HOME", Path("data"));
            });
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.status, QProcess::NormalExit) << "no abort";
            EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(display.said)) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("xvfb-run")) << run.err.toStdString();
            EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(' ').toStdString();
            // Every command that needs no display is named; no advice to run unseen, and none
            // of Qt's own lines about its platform plug-ins.
            for (const char* command : {"--history", "--undo-split", "--upgrade-db", "--create-db",
                                        "--help", "--version"})
                EXPECT_TRUE(run.err.contains(command)) << command << ": " << run.err.toStdString();
            for (const char* line : {"offscreen", "Reinstalling", "platform plugin", "qt.qpa"})
                EXPECT_FALSE(run.err.contains(line, Qt::CaseInsensitive))
                    << line << ": " << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        }
    }
}

// The demo database's folder follows the XDG rules: XDG_DATA_HOME, else HOME/.local/share, and
// with neither a refusal instead of a folder below "/".
TEST_F(HostCliTest, WithoutHomeOrXdgDataHomeTheDemoDatabaseIsRefused) {
    const bool rootHadOne = QFileInfo::exists("/.local/share/kelvane-host");
    for (const char* dataHome : {"", "relative/data"}) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + dataHome);
        const HostRun run = RunHostWith({}, [&](QProcessEnvironment& env) {
            env.remove("HOME");
            env.remove("XDG_DATA_HOME");
            env.insert("XDG_CONFIG_DIRS", Path("no-site-settings"));  // the machine's play no part
            if (*dataHome) env.insert("XDG_DATA_HOME", dataHome);
        });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("XDG_DATA_HOME") && run.err.contains("HOME") &&
                    run.err.contains("--db"))
            << run.err.toStdString();
    }
    if (!rootHadOne) {
        EXPECT_FALSE(QFileInfo::exists("/.local/share/kelvane-host"));
    }
}

TEST_F(HostCliTest, TheDemoDatabaseGoesToXdgDataHomeWithoutHome) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("HOME");
    env.insert("XDG_DATA_HOME", Path("data"));
    env.insert("XDG_CONFIG_DIRS", Path("no-site-settings"));
    process.setProcessEnvironment(env);
    process.start(HostBinary(), QStringList{});
    ASSERT_TRUE(process.waitForStarted());
    // The host announces the new demo database, then waits in its main window.
    QByteArray out;
    for (int i = 0; i < 300 && !out.contains("已创建演示数据库"); ++i) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    process.kill();
    process.waitForFinished();
    const QString db = Path("data/kelvane-host/demo.db");
    EXPECT_TRUE(QString::fromUtf8(out).contains(db)) << out.toStdString();
    EXPECT_GT(RowCount(db, "AJCL41A"), 0);
}

}  // namespace
