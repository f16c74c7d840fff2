// A user working the real dialog in a process with a file-size limit (ulimit -f) that the commit
// crosses: the process is not killed by SIGXFSZ, the commit is rolled back with words that name
// the limit (not a full disk) and what to do, and the database read afterwards is as it was.
#include <sys/resource.h>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "support/crash_child/ChildProcess.h"
#include "support/crash_child/DatabaseFile.h"
#include "support/harness/TestDatabase.h"

namespace {

constexpr const char* kUnit = "ABCDE_2007_005";

// The second user's process, limited to files of limitBytes.
ChildRun RunLimitedChild(const QStringList& arguments, rlim_t limitBytes) {
    return RunChildWith(arguments, [limitBytes] {
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

TEST(FileSizeLimitTest, ACommitPastTheLimitIsRolledBackWithAClearErrorInsteadOfAKill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestDatabase arranged;
    arranged.AddField("ABCDE", "测试气田");
    arranged.AddUnit(kUnit, "ABCDE", "一区");
    arranged.AddReserves(kUnit, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    const std::string path = dir.filePath("reserves.db").toStdString();
    arranged.Exec("VACUUM INTO '" + path + "'");
    { SqliteReservesDatabase inWalMode(path, ReservesDatabase::OpenMode::Existing); }
    const std::string before = DatabaseFile(path).Dump();

    // A reader of our own keeps the "-shm" at its full size, so the limited process can open
    // the database and fails only when the commit's log outgrows the limit.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM AJCL43GA", nullptr, nullptr, nullptr),
              SQLITE_OK);

    const ChildRun run =
        RunLimitedChild({"dialog", QString::fromStdString(path), kUnit, "2007", "2"}, 4096);
    sqlite3_close(reader);

    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.killed) << "killed by a signal; stderr: " << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    const QStringList errors = run.Lines("error");
    ASSERT_EQ(errors.size(), 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(errors[0].startsWith("入库失败，本次拆分没有写入任何数据：")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("ulimit -f")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("文件大小上限")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("请提高这一上限")) << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains("磁盘已满"))
        << "the disk has room: " << errors[0].toStdString();
    EXPECT_EQ(run.Lines("closed"), QStringList({"0"}));

    DatabaseFile after(path);
    EXPECT_EQ(after.IntegrityCheck(), "ok");
    EXPECT_EQ(after.Dump(), before);
}

}  // namespace
