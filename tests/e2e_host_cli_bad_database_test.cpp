// The demo host, as a separate process, on database paths it cannot use: with --db alone and with
// --unit it ends with a message naming the path, without a crash and without touching the file.
// On a write-protected reserves database --unit still shows the dialog and leaves the file alone.
#include <sqlite3.h>
#include <sys/stat.h>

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
#include "support/harness/TestDatabase.h"

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr const char* kUnit = "ABCDE_2007_005";

class HostCliBadDatabaseTest : public ::testing::Test {
public:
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
    QString Path(const char* name) const { return dir.filePath(name); }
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
        {"a reserves database lacking a view", "lacking.db",
         [](HostCliBadDatabaseTest& test, const QString& path) {
             test.CopyArranged(path);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "DROP VIEW AJCL41A_Q_V", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         },
         "缺少视图 AJCL41A_Q_V"},
        {"a folder", "folder.db",
         [](HostCliBadDatabaseTest&, const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
         "无法打开"},
        {"in a folder that does not exist", "missing/new.db",
         [](HostCliBadDatabaseTest&, const QString&) {}, "无法新建"},
    };
    const std::vector<QStringList> tails = {{}, {"--unit", kUnit}};
    for (const UnusablePath& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.file);
        c.make(*this, path);
        if (HasFatalFailure()) return;
        const QByteArray before = FileBytes(path);
        const QStringList entries = FolderEntries();
        for (const QStringList& tail : tails) {
            SCOPED_TRACE(tail.isEmpty() ? "--db" : "--db --unit");
            const HostRun run = RunHost(QStringList{"--db", path} + tail);
            ASSERT_TRUE(run.finished) << "kelvane-host did not end";
            EXPECT_NE(run.status, QProcess::CrashExit);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(path)) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
            EXPECT_EQ(FileBytes(path), before);
            EXPECT_EQ(FolderEntries(), entries) << "nothing created beside it";
        }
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
