// Which database the demo host opens without --db, run as a separate process: the one named by
// the user's settings file, else by the first site file in XDG_CONFIG_DIRS, else the demo
// database; a broken settings file is refused naming it. The main window's recent list lives in
// the user's file and never keeps a password.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcessEnvironment>
#include <QTest>

#include "kelvane-host/ElidedLabel.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/HostInFolderTest.h"
#include "support/HostProcess.h"
#include "support/harness/PlugInHost.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// Asks for the unit IDs, because MakeDatabase puts a different one in each database: the ID in the
// output tells which file the host really opened.
const QString kUnitsQuery = "Select JSDY_ID from AJCL41A";

// Written as an administrator would, whatever the test's umask: only the owner may change the
// file and its folder.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    // Opening a file for writing does not make its folder, so the path is laid first. Of the
    // folders made here, just the innermost one gets a fixed mode below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The mode a new file gets is cut by the umask: under 002 it would be 0664, which the host
    // refuses as writable by the group. Setting it outright keeps the layouts from failing for the
    // wrong reason.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755), 0);
}

// Takes over WriteBytes' modes too: after this the file is 0644 and its folder 0755, whatever they
// were before.
void WriteText(const QString& path, const QString& text) {
    WriteBytes(path, text.toUtf8());
}

// chmod ignores the umask, so a test gets exactly the mode it names. Call it after writing, since
// WriteBytes sets the file and its folder back to 0644 and 0755. A failed assertion leaves this
// helper and not the calling test.
void ChangeMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A file that cannot be opened reads as empty text. A check that something is absent therefore
// passes on a missing file, so pair it with one that something is present.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// A reserves database made by the host with one unit whose ID says which database it is.
void MakeDatabase(const QString& path, const std::string& unit) {
    // The host is given a path whose folder exists already: user/kelvane-host/beside.db, for one,
    // lies in a folder no earlier step has made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const HostRun created = RunHost({"--create-db", path});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // No column list is given, so the ten values must match the table's columns in number and
    // order. The unit goes into the SQL text as it is and must not hold a single quote.
    const std::string sql =
        "INSERT INTO AJCL41A VALUES('" + unit + "','F','区块',NULL,NULL,NULL,NULL,NULL,NULL,NULL)";
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message belongs to SQLite and stays null on success. It is copied before sqlite3_free so
    // that the assertion at the end can still show it.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    // Closed before the result is asserted, because a failed assertion returns at once and would
    // leave the database open while the host is started on it.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// The value goes in unquoted: a path, a bare file name, a connection string or a service. The
// leading comment line makes each file written this way also check that comments are skipped.
QString Settings(const QString& server) {
    return "# the team's reserves database\n[database]\nserver=" + server + "\n";
}

class HostSettingsTest : public HostInFolderTest {
protected:
    // Every folder the settings are looked for in lies in the test's folder: the machine's own
    // settings and data play no part.
    HostRun Run(const QStringList& arguments,
                const std::function<void(QProcessEnvironment&)>& edit = {}) {
        // The caller's edit runs last, so it can remove or replace what is set here, as the
        // layouts without XDG_CONFIG_HOME do. An empty function is skipped; calling it would
        // throw.
        return RunHostWith(arguments, [&](QProcessEnvironment& env) {
            env.insert("HOME", Path("home"));
            env.insert("XDG_CONFIG_HOME", Path("user"));
            // A colon-separated list in order of preference: site-a is looked at before site-b.
            env.insert("XDG_CONFIG_DIRS", Path("site-a") + ":" + Path("site-b"));
            env.insert("XDG_DATA_HOME", Path("data"));
            if (edit) edit(env);
        });
    }
    // Matches the XDG_CONFIG_HOME that Run sets. Where a layout removes or changes that variable,
    // the user's file is looked for elsewhere and the layout writes it under home/.config instead.
    QString UserFile() const { return Path("user/kelvane-host/kelvane-host.conf"); }
    QString SiteFile(const QString& dir) const { return Path(dir + "/kelvane-host/kelvane-host.conf"); }
};

// Declared ahead because the two types need each other: Layout's function takes the fixture, and
// the fixture is parameterized by Layout.
class SettingsLayoutTest;

// One row of the table below: arrange lays out the files, environment adjusts the variables, and
// either opened or said tells the outcome. Both texts are read without a null check, so an unused
// one is "" and not nullptr.
struct Layout {
    // Also becomes part of the gtest test name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // Writes the settings files under the test's folder.
    std::function<void(SettingsLayoutTest&)> arrange;
    // Handed to Run as its edit; {} leaves the standard test folders as they are.
    std::function<void(QProcessEnvironment&)> environment;
    const char* opened;  // the unit the opened database holds; empty: refused
    const char* said;    // what stderr names when refused ("@" for the test's folder)
};

// The table's lambdas are not members of the fixture, so the protected path helpers are made
// public here and the free writing functions are wrapped for them.
class SettingsLayoutTest : public HostSettingsTest, public ::testing::WithParamInterface<Layout> {
public:
    void Write(const QString& file, const QString& text) { WriteText(file, text); }
    void WriteRaw(const QString& file, const QByteArray& bytes) { WriteBytes(file, bytes); }
    using HostSettingsTest::Path;
    using HostSettingsTest::SiteFile;
    using HostSettingsTest::UserFile;
};

// gtest finds this by argument type and shows the layout's name in place of the raw bytes of the
// struct.
void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

TEST_P(SettingsLayoutTest, OpensTheDatabaseTheSettingsName) {
    // All four databases exist in every layout, each with its own unit. A wrong choice then shows
    // up as another ID in the packet and cannot hide behind a missing file.
    MakeDatabase(Path("user.db"), "USER1_2020_001");
    MakeDatabase(Path("site-a.db"), "SITEA_2020_001");
    MakeDatabase(Path("site-b.db"), "SITEB_2020_001");
    MakeDatabase(Path("user/kelvane-host/beside.db"), "BESID_2020_001");
    GetParam().arrange(*this);
    // --packet answers one query and ends, so the choice of database can be tested without a
    // window.
    const HostRun run = Run({"--packet", kUnitsQuery}, GetParam().environment);
    ASSERT_TRUE(run.finished);
    // Looks at the first character: "" starts with the terminator, which selects the refusal
    // branch.
    if (*GetParam().opened) {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(GetParam().opened)) << run.out.toStdString();
        // The output must begin with the XML itself, so that a program reading it needs to skip
        // nothing. Notices about the database would break this if they went to stdout.
        EXPECT_TRUE(run.out.startsWith("<?xml") || run.out.startsWith("<DATAPACKET"))
            << "the packet alone on stdout: " << run.out.left(200).toStdString();
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // The table is built before any test folder exists, so "@" is replaced only now:
        // "@/gone.db" becomes the full path in this run's folder.
        const QString said = QString(GetParam().said).replace("@", dir_.path());
        EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("设置文件")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SettingsLayoutTest,
    ::testing::Values(
        Layout{"UsersFileFirst",
               [](SettingsLayoutTest& t) {
                   // Both files are valid and name existing databases, so only the order of the
                   // search decides between USER1 and SITEA.
                   t.Write(t.UserFile(), Settings(t.Path("user.db")));
                   t.Write(t.SiteFile("site-a"), Settings(t.Path("site-a.db")));
               },
               {}, "USER1_2020_001", ""},
        Layout{"UsersFileWithARelativePathBesideIt",
               [](SettingsLayoutTest& t) { t.Write(t.UserFile(), Settings("beside.db")); }, {},
               "BESID_2020_001", ""},
        Layout{"UsersFileUnderHomeWithoutXdgConfigHome",
               [](SettingsLayoutTest& t) {
                   // With XDG_CONFIG_HOME gone the search falls back to HOME/.config, and Run has
                   // set HOME to the test's home folder.
                   t.Write(t.Path("home/.config/kelvane-host/kelvane-host.conf"),
                           Settings(t.Path("user.db")));
               },
               [](QProcessEnvironment& env) { env.remove("XDG_CONFIG_HOME"); }, "USER1_2020_001",
               ""},
        Layout{"ARelativeXdgConfigHomeIsIgnored",
               [](SettingsLayoutTest& t) {
                   // The variable is set to the relative "user", which must count as unset. The
                   // file is therefore expected under HOME/.config, as in the layout before.
                   t.Write(t.Path("home/.config/kelvane-host/kelvane-host.conf"),
                           Settings(t.Path("user.db")));
               },
               [](QProcessEnvironment& env) { env.insert("XDG_CONFIG_HOME", "user"); },
               "USER1_2020_001", ""},
        Layout{"FirstSiteFileAmongSeveralDirs",
               [](SettingsLayoutTest& t) {
                   t.Write(t.SiteFile("site-a"), Settings(t.Path("site-a.db")));
                   t.Write(t.SiteFile("site-b"), Settings(t.Path("site-b.db")));
               },
               {}, "SITEA_2020_001", ""},
        Layout{"ADirWithoutAFileIsPassed",
               [](SettingsLayoutTest& t) {
                   // Not even the folder site-a exists here; the search must go on to site-b
                   // without an error.
                   t.Write(t.SiteFile("site-b"), Settings(t.Path("site-b.db")));
               },
               {}, "SITEB_2020_001", ""},
        Layout{"UsersFileNamingNothingFallsBackToTheSite",
               [](SettingsLayoutTest& t) {
                   // An empty server= names nothing, and an entry of the recent list is no choice
                   // of database either. The user's file may therefore be passed over, while a
                   // site file that names nothing is refused further down.
                   t.Write(t.UserFile(), "[recent]\ndatabase1=/elsewhere.db\n[database]\nserver=\n");
                   t.Write(t.SiteFile("site-b"), Settings(t.Path("site-b.db")));
               },
               {}, "SITEB_2020_001", ""},
        Layout{"QuotedValueAndComments",
               [](SettingsLayoutTest& t) {
                   // Combines what a hand-edited file may hold: both comment signs, a server key
                   // in another section, indentation, blanks around '=', and quotes followed by
                   // trailing blanks. Reading the key from [other] would give "nothing" as the
                   // database.
                   t.Write(t.UserFile(), "; made by the administrator\n[other]\nserver=nothing\n"
                                         "[database]\n  server = \"" +
                                             t.Path("user.db") + "\"  \n# end\n");
               },
               {}, "USER1_2020_001", ""},
        Layout{"NoSettingsOpensTheDemoDatabase", [](SettingsLayoutTest&) {}, {},
               "KLM01_2007_001", ""},
        Layout{"ABrokenUsersFileIsNamed",
               [](SettingsLayoutTest& t) {
                   // The '=' is missing. A valid site file lies ready, so the refusal shows that a
                   // broken user's file is not quietly passed over for it.
                   t.Write(t.UserFile(), "[database]\nserver " + t.Path("user.db") + "\n");
                   t.Write(t.SiteFile("site-a"), Settings(t.Path("site-a.db")));
               },
               {}, "", "@/user/kelvane-host/kelvane-host.conf"},
        Layout{"AnUnreadableUsersFileIsNamed",
               [](SettingsLayoutTest& t) { QDir().mkpath(t.UserFile()); }, {}, "",
               "@/user/kelvane-host/kelvane-host.conf"},
        Layout{"ASiteFileNamingNothingIsNamed",
               [](SettingsLayoutTest& t) { t.Write(t.SiteFile("site-a"), "[database]\n"); }, {},
               "", "@/site-a/kelvane-host/kelvane-host.conf"},
        Layout{"AMissingDatabaseIsNotMadeAnew",
               [](SettingsLayoutTest& t) { t.Write(t.UserFile(), Settings(t.Path("gone.db"))); },
               {}, "", "@/gone.db"},
        // What is not an ordinary file is refused before it is opened: a pipe would wait for a
        // writer for ever, /dev/zero never ends.
        Layout{"AUsersFileThatIsANamedPipeIsNamed",
               [](SettingsLayoutTest& t) {
                   QDir().mkpath(QFileInfo(t.UserFile()).absolutePath());
                   ASSERT_EQ(::mkfifo(QFile::encodeName(t.UserFile()).constData(), 0600), 0);
               },
               {}, "", "@/user/kelvane-host/kelvane-host.conf”是一个命名管道"},
        Layout{"ASiteFileLinkedToDevZeroIsNamed",
               [](SettingsLayoutTest& t) {
                   // QFile::link makes no folders, so the link's own folder comes first. The
                   // expected text calls the file a character device: the link's target is judged,
                   // not the link.
                   QDir().mkpath(QFileInfo(t.SiteFile("site-a")).absolutePath());
                   ASSERT_TRUE(QFile::link("/dev/zero", t.SiteFile("site-a")));
               },
               {}, "", "@/site-a/kelvane-host/kelvane-host.conf”是一个字符设备"},
        Layout{"AFileLargerThanAMegabyteIsNamed",
               [](SettingsLayoutTest& t) {
                   QByteArray bytes = Settings(t.Path("user.db")).toUtf8();
                   // The text before the padding is valid and names a real database, so only the
                   // size can cause the refusal. The total is 1048576 plus the length of that
                   // text, and begins with 1048 as expected while the text is shorter than 424
                   // bytes.
                   bytes += QByteArray(1024 * 1024, '#');
                   t.WriteRaw(t.UserFile(), bytes);
               },
               {}, "", "@/user/kelvane-host/kelvane-host.conf”有 1048"},
        Layout{"ALinkToAnOrdinaryFileIsFollowed",
               [](SettingsLayoutTest& t) {
                   // Write gives the target mode 0644 in a 0755 folder, so neither is writable by
                   // others and the link alone is under test.
                   t.Write(t.Path("shared/team.conf"), Settings(t.Path("user.db")));
                   QDir().mkpath(QFileInfo(t.UserFile()).absolutePath());
                   ASSERT_TRUE(QFile::link(t.Path("shared/team.conf"), t.UserFile()));
               },
               {}, "USER1_2020_001", ""},
        Layout{"ANulByteInAValueIsRefusedNotCut",
               [](SettingsLayoutTest& t) {
                   // The explicit length 6 keeps the NUL in the array; without it the literal
                   // would end at its first byte. A reader that cut the value there would be left
                   // with the path of user.db, which exists and would open, so nobody would notice
                   // the damage.
                   t.WriteRaw(t.UserFile(), "[database]\nserver=" + t.Path("user.db").toUtf8() +
                                                QByteArray("\0.old\n", 6));
               },
               {}, "", "@/user/kelvane-host/kelvane-host.conf”第 2 行含有 NUL 字节"},
        // A file another local user may change could point everyone's host at their database.
        Layout{"ASiteFileItsGroupMayWriteIsNamedWithTheChmodThatMendsIt",
               [](SettingsLayoutTest& t) {
                   t.Write(t.SiteFile("site-a"), Settings(t.Path("site-a.db")));
                   // Must follow Write, which sets 0644. The group's write bit alone is enough for
                   // a refusal.
                   ChangeMode(t.SiteFile("site-a"), 0664);
               },
               {}, "", "chmod go-w '@/site-a/kelvane-host/kelvane-host.conf'"},
        Layout{"ASiteFolderOthersMayWriteIsNamedWithTheChmodThatMendsIt",
               [](SettingsLayoutTest& t) {
                   t.Write(t.SiteFile("site-a"), Settings(t.Path("site-a.db")));
                   // The file itself stays 0644, but whoever may write in its folder can replace
                   // it. So the folder is what the expected chmod names.
                   ChangeMode(t.Path("site-a/kelvane-host"), 0777);
               },
               {}, "", "chmod go-w '@/site-a/kelvane-host'"},
        Layout{"ASiteFileLinkedIntoAFolderOthersMayWriteIsNamed",
               [](SettingsLayoutTest& t) {
                   t.Write(t.Path("drop/team.conf"), Settings(t.Path("site-a.db")));
                   // A shared folder with the sticky bit, as /tmp usually is. It is refused all
                   // the same, and the advice names the folder the link leads to, not the one the
                   // link lies in.
                   ChangeMode(t.Path("drop"), 01777);
                   QDir().mkpath(QFileInfo(t.SiteFile("site-a")).absolutePath());
                   ASSERT_TRUE(QFile::link(t.Path("drop/team.conf"), t.SiteFile("site-a")));
               },
               {}, "", "chmod go-w '@/drop'"},
        Layout{"AUsersFileOthersMayWriteIsNamedWithTheChmodThatMendsIt",
               [](SettingsLayoutTest& t) {
                   t.Write(t.UserFile(), Settings(t.Path("user.db")));
                   // Here the write bit is that of others, not of the group as in 0664 above, and
                   // the file is the user's own: the rule is not limited to site files.
                   ChangeMode(t.UserFile(), 0646);
               },
               {}, "", "chmod go-w '@/user/kelvane-host/kelvane-host.conf'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without settings --packet reads the demo database, made where the window would make it.
TEST_F(HostSettingsTest, WithoutSettingsThePacketComesFromTheDemoDatabaseInItsFolder) {
    // No settings file was written, so both searches come up empty and the demo database is made
    // on the spot.
    const HostRun run = Run({"--packet", kUnitsQuery});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString demo = Path("data/kelvane-host/demo.db");
    EXPECT_TRUE(QFileInfo::exists(demo));
    // The database belongs in the host's own folder below XDG_DATA_HOME, not directly in it.
    EXPECT_FALSE(QFileInfo::exists(Path("data/demo.db")));
    EXPECT_TRUE(run.err.contains(demo)) << "announced on stderr: " << run.err.toStdString();
}

TEST_F(HostSettingsTest, AMissingDatabaseNamedBySettingsIsNotCreated) {
    // The layout with the same setting checks the message; this test checks that the refusal
    // leaves no file behind.
    WriteText(UserFile(), Settings(Path("gone.db")));
    const HostRun run = Run({"--packet", kUnitsQuery});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // SQLite creates a missing file when opened in its default way, which would turn a mistyped
    // path into an empty database. Falling back to the demo database would hide the mistake just
    // as well.
    EXPECT_FALSE(QFileInfo::exists(Path("gone.db")));
    EXPECT_FALSE(QFileInfo::exists(Path("data/kelvane-host/demo.db")));
}

// --unit without --db works on the settings' database: its unit is found there (and the missing
// plug-in is what stops it), a unit of another database is not.
TEST_F(HostSettingsTest, UnitModeWithoutDbUsesTheSettingsDatabase) {
    MakeDatabase(Path("site-a.db"), "SITEA_2020_001");
    WriteText(SiteFile("site-a"), Settings(Path("site-a.db")));
    const QString missingPlugIn = Path("missing/KelvaneA.so");
    // The unit is looked up before the plug-in is loaded. An error naming the plug-in's path
    // therefore proves that the unit was found.
    const HostRun found = Run({"--unit", "SITEA_2020_001", "--plugin", missingPlugIn});
    EXPECT_EQ(found.exitCode, 1);
    EXPECT_TRUE(found.err.contains(missingPlugIn)) << found.err.toStdString();
    // This is the unit the demo database holds. Finding it would mean that the host had opened
    // that one and not the database of the settings.
    const HostRun other = Run({"--unit", "KLM01_2007_001", "--plugin", missingPlugIn});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.err.contains("不在数据库") && other.err.contains(Path("site-a.db")))
        << other.err.toStdString();
}

// A connection string comes through whole, commas, semicolons and '#' included: the host list
// "nowhere,server" reaches the test server through its second host. A service of a
// pg_service.conf, the usual form on a team's machines, names it as well.
TEST(PostgresHostSettingsTest, AConnectionStringOrAServiceNamedBySettingsOpensTheServer) {
    QTemporaryDir dir;
    TestServerDatabase db;
    db.AddField("TEAMS", "团队气田");
    db.AddUnit("TEAMS_2020_001", "TEAMS");
    std::string host;
    // The server itself tells its socket folder, which then serves as host= in both forms below;
    // libpq takes a host that begins with '/' as such a folder.
    for (const auto& row : db.Rows("SELECT current_setting('unix_socket_directories')"))
        host = row[0];
    ASSERT_FALSE(host.empty());
    const QString serviceFile = dir.filePath("pg_service.conf");
    WriteText(serviceFile, QString::fromStdString("[reserves]\nhost=" + host + "\ndbname=" +
                                                  db.Name() + "\nuser=postgres\n"));
    // The first host is a folder that does not exist, so the connection succeeds only if the comma
    // and the second host survive. The ';' and '#' in application_name are characters a settings
    // reader could take for the start of a comment.
    const QString hostList = QString::fromStdString(
        "host=" + dir.path().toStdString() + "/nowhere," + host + " dbname=" + db.Name() +
        " user=postgres application_name=team;one#two target_session_attrs=read-write");
    for (const QString& server : {hostList, QString("service=reserves")}) {
        SCOPED_TRACE(server.toStdString());
        // The second round overwrites the first round's file, so each run sees one setting only.
        WriteText(dir.filePath("user/kelvane-host/kelvane-host.conf"), Settings(server));
        const HostRun run = RunHostWith(
            {"--packet", "Select JSDY_ID, pg_catalog.current_setting('application_name') AS APP "
                         "from AJCL41A"},
            [&](QProcessEnvironment& env) {
                env.insert("XDG_CONFIG_HOME", dir.filePath("user"));
                env.insert("XDG_CONFIG_DIRS", dir.filePath("site"));
                env.insert("XDG_DATA_HOME", dir.filePath("data"));
                // libpq finds the [reserves] entry through this variable, so no service file of
                // the machine is needed.
                env.insert("PGSERVICEFILE", serviceFile);
            });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("TEAMS_2020_001")) << run.out.toStdString();
        // Only the host list sets application_name. The server reports it back through
        // current_setting, which shows that the text arrived whole and was not cut at ';' or '#'.
        if (server == hostList) {
            EXPECT_TRUE(run.out.contains("team;one#two")) << run.out.toStdString();
        }
    }
}

// The recent list: a database opened from the window goes first in the user's file, without its
// password, the rest of the file kept; the menu lists it and opens it again.
class RecentDatabasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The tests pass this variable straight to PlugInModule. A failed assertion here keeps the
        // test body from running with a null pointer.
        ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
        // These tests change the environment of their own process, unlike those that start the
        // host. The values are copied, since the pointers from getenv may not outlast a setenv. A
        // variable that was not set is not recorded.
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
        setenv("XDG_CONFIG_HOME", dir_.filePath("user").toUtf8().constData(), 1);
    }
    void TearDown() override {
        // Unset first and then restored: if the variable did not exist before the test, it does
        // not exist afterwards.
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    QString UserFile() const { return dir_.filePath("user/kelvane-host/kelvane-host.conf"); }
    // Entries in menu order, which is newest first. Actions without data are no databases and are
    // skipped. A missing menu gives an empty list too, so an empty result alone does not prove
    // that the menu is there.
    QStringList RecentEntries(HostWindow& window) {
        QStringList entries;
        auto* menu = window.findChild<QMenu*>("recent_databases_menu");
        if (!menu) return entries;
        for (QAction* action : menu->actions())
            if (action->data().isValid()) entries << action->data().toString();
        return entries;
    }
    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(RecentDatabasesTest, AnOpenedDatabaseIsRememberedWithoutItsPasswordAndReopens) {
    MakeDatabase(dir_.filePath("first.db"), "FIRST_2020_001");
    MakeDatabase(dir_.filePath("second.db"), "SECON_2020_001");
    // The comment and the server= line are there to be found again at the end: remembering
    // databases must not disturb them.
    WriteText(UserFile(), "# mine\n[database]\nserver=" + dir_.filePath("first.db") + "\n");
    PlugInModule module(std::getenv("KELVANE_PLUGIN"));
    HostSession host(dir_.filePath("first.db").toStdString(), "演示");
    // The window is given both the session and the module, so it is declared after them and
    // destroyed before them.
    HostWindow window(host, module);
    // The database the session started with does not count as opened from the window.
    EXPECT_TRUE(RecentEntries(window).isEmpty());

    EXPECT_TRUE(window.OpenDatabase(dir_.filePath("second.db").toStdString()));
    EXPECT_EQ(host.DatabasePath(), dir_.filePath("second.db").toStdString());
    EXPECT_TRUE(window.findChild<ElidedLabel*>("database_label")->FullText().contains("second.db"));

    // A server that cannot be reached is not opened and not remembered; its password is shown
    // nowhere.
    MessageLog messages;
    // The host is a socket folder that does not exist, so the attempt fails without any network or
    // server.
    const std::string unreachable =
        "host=" + dir_.filePath("nowhere").toStdString() + " dbname=r user=engineer password=Pw-77";
    EXPECT_FALSE(window.OpenDatabase(unreachable));
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_FALSE(messages.errors[0].contains("Pw-77")) << messages.errors[0].toStdString();
    // A failed attempt leaves the session on the database it had.
    EXPECT_EQ(host.DatabasePath(), dir_.filePath("second.db").toStdString());

    EXPECT_TRUE(window.OpenDatabase(dir_.filePath("first.db").toStdString()));
    // Newest first: second.db was opened before first.db and so comes after it. The server that
    // failed in between does not appear.
    EXPECT_EQ(RecentEntries(window),
              QStringList({dir_.filePath("first.db"), dir_.filePath("second.db")}));
    const QString file = ReadText(UserFile());
    EXPECT_TRUE(file.startsWith("# mine\n[database]\nserver=" + dir_.filePath("first.db")))
        << file.toStdString();
    // database1 is the newest entry, so the numbers in the file follow the order of the menu.
    EXPECT_TRUE(file.contains("[recent]\ndatabase1=" + dir_.filePath("first.db") +
                              "\ndatabase2=" + dir_.filePath("second.db")))
        << file.toStdString();

    // The menu's entry opens the database again.
    auto* menu = window.findChild<QMenu*>("recent_databases_menu");
    // Triggering the entry takes the path of a user's click, so the path stored as the action's
    // data must be enough to open the database.
    for (QAction* action : menu->actions())
        if (action->data().toString() == dir_.filePath("second.db")) action->trigger();
    EXPECT_EQ(host.DatabasePath(), dir_.filePath("second.db").toStdString());
    // Opening an entry that is already in the list brings it to the front, ahead of first.db.
    EXPECT_EQ(RecentEntries(window).front(), dir_.filePath("second.db"));
}

TEST(PostgresRecentDatabasesTest, AServerIsRememberedWithoutThePasswordOfItsText) {
    QTemporaryDir dir;
    // This test does not use the fixture above, so it points the settings at its own folder and
    // unsets the variable itself after reading the file.
    setenv("XDG_CONFIG_HOME", dir.filePath("user").toUtf8().constData(), 1);
    TestServerDatabase db;
    PlugInModule module(std::getenv("KELVANE_PLUGIN"));
    QTemporaryDir files;
    const QString first = files.filePath("first.db");
    MakeDatabase(first, "FIRST_2020_001");
    HostSession host(first.toStdString(), "演示");
    {
        // The inner block destroys the window before the file is read, so whatever it writes until
        // then is checked as well.
        HostWindow window(host, module);
        // The trusted socket takes any password: the one in the text must still not be kept.
        EXPECT_TRUE(window.OpenDatabase(db.Server() + " password=Geheim-Pw-1"));
    }
    const QString file = ReadText(dir.filePath("user/kelvane-host/kelvane-host.conf"));
    unsetenv("XDG_CONFIG_HOME");
    // The two positive checks give the negative ones their meaning: ReadText returns empty text
    // for a missing file, and that holds no password either.
    EXPECT_TRUE(file.contains("[recent]\ndatabase1=")) << file.toStdString();
    EXPECT_TRUE(file.contains(QString::fromStdString(db.Name()))) << file.toStdString();
    EXPECT_FALSE(file.contains("Geheim-Pw-1")) << file.toStdString();
    // The key must be gone as well, so an entry with an emptied or masked password would fail
    // here.
    EXPECT_FALSE(file.contains("password")) << file.toStdString();
}

}  // namespace
