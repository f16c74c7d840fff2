// The demo host, as a separate process, on database paths it cannot use (not SQLite, a truncated
// or an unrelated SQLite file, a reserves database lacking a table or a view, a file with a second
// name, a pipe, a device, a folder): with --db alone and with --unit it ends
// with a message naming the path, without a crash and without touching the file.
// On a write-protected reserves database --unit still shows the dialog and leaves the file alone.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "support/HostProcess.h"
#include "support/NonRegularFiles.h"
#include "support/harness/TestDatabase.h"

namespace {

QByteArray FileBytes(const QString& path) {
    if (!IsRegularFile(path.toStdString())) return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs statements on a SQLite file through the C API, independent of the host's own layer.
void Exec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

constexpr const char* kUnit = "ABCDE_2007_005";

class HostCliBadDatabaseTest : public ::testing::Test {
public:
    QString Path(const char* name) const { return dir.filePath(name); }
    // The arranged rows in a file of their own, with no connection left open on it.
    void CopyArranged(const QString& path) {
        arranged.Exec("VACUUM INTO '" + path.toStdString() + "'");
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo(HostBinary()).isExecutable()) << HostBinary().toStdString();
        arranged.AddField("ABCDE", "测试气田");
        arranged.AddUnit(kUnit, "ABCDE", "一区");
        arranged.AddReserves(kUnit, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    }
    // --db PATH and --db PATH --unit end with a message that names the path and holds every one
    // of reasons, and leave the path and the folder as they were.
    void ExpectRefusedAndUntouched(const QString& path, const QStringList& reasons) {
        const QByteArray before = FileBytes(path);
        if (IsRegularFile(path.toStdString())) EXPECT_FALSE(before.isEmpty()) << "arranged";
        const mode_t type = FileTypeAt(path.toStdString());
        const QStringList entries = FolderEntries();
        QStringList sides;  // beside a path outside the folder too
        for (const char* side : {"-journal", "-wal", "-shm"})
            if (QFileInfo::exists(path + side)) sides << side;
        const std::vector<QStringList> tails = {{}, {"--unit", kUnit}};
        for (const QStringList& tail : tails) {
            SCOPED_TRACE(tail.isEmpty() ? "--db" : "--db --unit");
            const HostRun run = RunHost(QStringList{"--db", path} + tail);
            ASSERT_TRUE(run.finished) << "kelvane-host did not end";
            EXPECT_NE(run.status, QProcess::CrashExit);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(path)) << run.err.toStdString();
            for (const QString& reason : reasons)
                EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
            EXPECT_EQ(FileBytes(path), before);
            EXPECT_EQ(FileTypeAt(path.toStdString()), type);
            EXPECT_EQ(FolderEntries(), entries) << "nothing created beside it";
            for (const char* side : {"-journal", "-wal", "-shm"})
                EXPECT_EQ(QFileInfo::exists(path + side), sides.contains(side)) << side;
        }
    }
    QStringList FolderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir dir;
    TestDatabase arranged;
};

struct UnusablePath {
    const char* name;
    const char* file;  // below the test's folder
    std::function<void(HostCliBadDatabaseTest&, const QString& path)> make;
    const char* reason;
};

TEST_F(HostCliBadDatabaseTest, DbAndUnitOnAnUnusablePathEndWithAMessageAndTouchNothing) {
    const std::vector<UnusablePath> cases = {
        {"not SQLite", "text.db",
         [](HostCliBadDatabaseTest&, const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(4096, 'x'));
         },
         "不是储量数据库"},
        {"a truncated SQLite header", "truncated.db",
         [](HostCliBadDatabaseTest&, const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("SQLite format 3", 16) + QByteArray(84, '\xff'));
         },
         "不是储量数据库"},
        {"an unrelated SQLite database", "notes.db",
         [](HostCliBadDatabaseTest&, const QString& path) {
             Exec(path,
                  "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                  "INSERT INTO notes(body) VALUES ('kept')");
         },
         "缺少表 AJCL40"},
        {"a reserves database lacking a table", "lacking-table.db",
         [](HostCliBadDatabaseTest& test, const QString& path) {
             test.CopyArranged(path);
             Exec(path, "DROP TABLE AJCL43OA");
         },
         "缺少表 AJCL43OA"},
        {"a reserves database lacking a view", "lacking.db",
         [](HostCliBadDatabaseTest& test, const QString& path) {
             test.CopyArranged(path);
             Exec(path, "DROP VIEW AJCL41A_Q_V");
         },
         "缺少视图 AJCL41A_Q_V"},
        {"in a folder that does not exist", "missing/new.db",
         [](HostCliBadDatabaseTest&, const QString&) {}, "无法新建"},
        {"a reserves database with a second name", "linked.db",
         [](HostCliBadDatabaseTest& test, const QString& path) {
             test.CopyArranged(path);
             ASSERT_EQ(
                 ::link(path.toUtf8().constData(), test.Path("other-name.db").toUtf8().constData()),
                 0);
         },
         "有 2 个名称（硬链接）"},
        {"a reserves database whose log has a second name", "linked-log.db",
         [](HostCliBadDatabaseTest& test, const QString& path) {
             test.CopyArranged(path);
             QFile log(path + "-wal");
             ASSERT_TRUE(log.open(QIODevice::WriteOnly));
             log.close();
             ASSERT_EQ(::link((path + "-wal").toUtf8().constData(),
                              test.Path("other.db-wal").toUtf8().constData()),
                       0);
         },
         "的日志文件"},
    };
    for (const UnusablePath& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.file);
        c.make(*this, path);
        if (HasFatalFailure()) return;
        ExpectRefusedAndUntouched(path, {c.reason});
    }
    // Refused with stat() alone, before SQLite opens it: opening a pipe would wait for a writer.
    for (const NonRegularFile& c : NonRegularFiles()) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(dir.path().toStdString());
        ASSERT_FALSE(path.empty()) << "could not be made";
        ExpectRefusedAndUntouched(QString::fromStdString(path),
                                  {"不是普通的数据库文件", c.typeWords});
    }
}

TEST_F(HostCliBadDatabaseTest, UnitOnAWriteProtectedDatabaseShowsTheDialogAndLeavesTheFile) {
    const QString path = Path("protected.db");
    CopyArranged(path);
    { SqliteReservesDatabase used(path.toStdString(), ReservesDatabase::OpenMode::Existing); }
    ASSERT_EQ(chmod(path.toUtf8().constData(), 0444), 0);
    const QByteArray before = FileBytes(path);
    QTemporaryDir shots;
    const QString shot = shots.filePath("dialog.png");
    const HostRun run = RunHost({"--db", path, "--unit", kUnit, "--screenshot", shot});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.status, QProcess::CrashExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_TRUE(FileBytes(path + "-wal").isEmpty());
}

}  // namespace
