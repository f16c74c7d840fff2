// A writer killed in the middle of a split's commit: whatever point it dies at, the database that
// is left passes SQLite's integrity check and holds the whole split or none of it, and the next
// writer commits on it as usual.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>
#include <QString>

#include "support/crash_child/ChildProcess.h"
#include "support/crash_child/DatabaseFile.h"
#include "support/harness/TestDatabase.h"

namespace {

constexpr int kNewUnits = 3;
// The split's record opened, unit inserts, reserves inserts, its new units and two totals (the
// database copies the rows itself), the delete, the record checked and closed.
constexpr int kStatements = 1 + 2 * kNewUnits + (kNewUnits + 2) + 1 + 1;

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        arranged.AddField("ABCDE", "测试气田");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            arranged.AddUnit(id, "ABCDE", "一区");
        arranged.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                             {"100", "200", "300", "400", "500", "600", "700", "800", "900"});
        arranged.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "7"));
        before = DatabaseFile(Copy("before.db")).Dump();
        const std::string clean = Copy("clean.db");
        const ChildRun run = Commit(clean, {});
        ASSERT_TRUE(run.finished && !run.killed && run.exitCode == 0) << run.err.toStdString();
        after = DatabaseFile(clean).Dump();
        ASSERT_NE(after, before);
        const QStringList writes = run.Lines("writes");
        ASSERT_EQ(writes.size(), 1);
        cleanWrites = writes[0].toInt();
    }

    // A database of its own for one case, holding what was arranged.
    std::string Copy(const std::string& name) {
        const std::string path = arranged.Path() + "." + name;
        QFile::remove(QString::fromStdString(path));
        arranged.Exec("VACUUM INTO '" + path + "'");
        return path;
    }

    static ChildRun Commit(const std::string& path, const QStringList& killPoint) {
        return RunChild(QStringList{"commit", QString::fromStdString(path), "ABCDE_2007_005",
                                    "2007", QString::number(kNewUnits)} +
                        killPoint);
    }

    // After the crash: sound, and either untouched or the whole split.
    void ExpectSoundAndWhole(const std::string& path, const ChildRun& run, bool expectWritten) {
        ASSERT_TRUE(run.finished) << "the child did not end";
        EXPECT_TRUE(run.killed) << "the child was meant to die: " << run.err.toStdString();
        EXPECT_EQ(run.Ids(), QStringList({"ABCDE_2007_008", "ABCDE_2007_009", "ABCDE_2007_010"}));
        DatabaseFile file(path);
        EXPECT_EQ(file.IntegrityCheck(), "ok");
        EXPECT_EQ(file.JournalMode(), "wal");
        EXPECT_EQ(file.Dump(), expectWritten ? after : before);
    }

    // The next writer finds no lock and no leftovers in its way.
    void ExpectNextCommitSucceeds(const std::string& path) {
        const ChildRun next = Commit(path, {});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        DatabaseFile file(path);
        EXPECT_EQ(file.IntegrityCheck(), "ok");
        EXPECT_EQ(file.Dump(), after);
    }

    TestDatabase arranged;
    std::string before, after;
    int cleanWrites = 0;
};

// Killed once k statements have gone through, for every k up to the last; the last case dies
// right after the transaction's commit.
TEST_F(CrashTest, KilledAfterAnyStatementLeavesAllOrNothing) {
    for (int k = 0; k <= kStatements + 1; ++k) {
        SCOPED_TRACE("killed after statement " + std::to_string(k));
        const std::string path = Copy("statement" + std::to_string(k) + ".db");
        const ChildRun run = Commit(path, {"statement", QString::number(k)});
        const bool committed = k > kStatements;
        ExpectSoundAndWhole(path, run, committed);
        if (!committed) ExpectNextCommitSucceeds(path);
    }
}

// Killed right after each single write, truncate or sync of the database's files, the log's
// header, frames and commit frame and the checkpoint at close included: the split appears at one
// write and stays from then on.
TEST_F(CrashTest, KilledAfterAnyFileWriteLeavesAllOrNothing) {
    ASSERT_GT(cleanWrites, 0);
    bool seenWritten = false;
    std::string outcomes;
    for (int m = 1; m <= cleanWrites; ++m) {
        SCOPED_TRACE("killed after file write " + std::to_string(m));
        const std::string path = Copy("write" + std::to_string(m) + ".db");
        const ChildRun run = Commit(path, {"write", QString::number(m)});
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.killed) << run.err.toStdString();
        DatabaseFile file(path);
        EXPECT_EQ(file.IntegrityCheck(), "ok");
        const std::string dump = file.Dump();
        const bool written = dump == after;
        EXPECT_TRUE(written || dump == before) << dump;
        EXPECT_FALSE(seenWritten && !written) << "a committed split went missing again";
        seenWritten = seenWritten || written;
        outcomes += written ? 'W' : '-';
    }
    EXPECT_TRUE(seenWritten) << "the split never became durable before the child ended";
    std::printf("[          ] %d file writes; state after each kill (- none, W whole): %s\n",
                cleanWrites, outcomes.c_str());
}

}  // namespace
