// Two writers on one reserves database: two users who number before either commits get the same
// new IDs and the second commit is rolled back whole; a writer that meets another's write lock
// waits for it, within the database's busy timeout, and is rolled back whole when it runs out.
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QComboBox>

#include "support/crash_child/ChildProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

const QString kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            db.AddUnit(id, "ABCDE", "一区");
        db.AddReserves("ABCDE_2007_001", "ABCDE", "2007", std::vector<std::string>(9, "60"));
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "80"));
    }
    static void Generate(DialogDriver& d, const QString& count) {
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", count);
        d.Click("btn_part");
    }
    static void ComputeShares(DialogDriver& d) {
        for (int i = 0; i < d.ListItems().size(); ++i) d.ComputeShare(i, "50");
    }
    std::string NewUnits() {
        return db.Scalar(
            "SELECT group_concat(JSDY_ID, ' ') FROM (SELECT JSDY_ID FROM AJCL41A "
            "WHERE JSDY_ID > 'ABCDE_2007_007' ORDER BY 1)");
    }
    TestDatabase db;
    MessageLog messages;
};

// This process numbers, another process numbers the same units and commits, then this one
// commits: rolled back on the taken IDs; a new press numbers after the other's units.
TEST_F(ConcurrencyTest, SecondOfTwoUsersNumberingAtOnceIsRolledBackAndRenumbers) {
    PlugInHost host(db.Path());
    QStringList mine, renumbered;
    ChildRun other;
    std::string afterOther, afterFailure;
    bool stayedOpen = false, closedAtLast = false;
    QStringList errorsAfterFailure;
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        Generate(d, "2");
        mine = d.ListItems();
        other =
            RunChild({"dialog", QString::fromStdString(db.Path()), "ABCDE_2007_001", "2007", "2"});
        afterOther = db.Dump();
        ComputeShares(d);
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        afterFailure = db.Dump();
        errorsAfterFailure = messages.errors;
        d.Click("btn_part");
        renumbered = d.ListItems();
        ComputeShares(d);
        d.Click("btn_ok");
        closedAtLast = !dialog.isVisible();
    });
    EXPECT_FALSE(host.WatchdogFired());

    ASSERT_TRUE(other.finished);
    EXPECT_EQ(other.exitCode, 0) << other.out.toStdString() << other.err.toStdString();
    EXPECT_EQ(mine, QStringList({"ABCDE_2007_008", "ABCDE_2007_009"}));
    EXPECT_EQ(other.Ids(), mine) << "both users number before either commits";
    EXPECT_EQ(other.Lines("closed"), QStringList{"1"});

    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(errorsAfterFailure.size(), 1);
    EXPECT_TRUE(errorsAfterFailure[0].startsWith(kRollbackPrefix))
        << errorsAfterFailure[0].toStdString();
    EXPECT_TRUE(errorsAfterFailure[0].contains("UNIQUE constraint failed: AJCL41A.JSDY_ID"))
        << errorsAfterFailure[0].toStdString();
    EXPECT_EQ(afterFailure, afterOther) << "the failed commit left nothing behind";

    EXPECT_EQ(renumbered, QStringList({"ABCDE_2007_010", "ABCDE_2007_011"}));
    EXPECT_TRUE(closedAtLast);
    EXPECT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(NewUnits(), "ABCDE_2007_008 ABCDE_2007_009 ABCDE_2007_010 ABCDE_2007_011");
    EXPECT_EQ(
        db.Rows("SELECT JSDY_ID, BDQ_ID, NXYDZCLTJ FROM AJCL43GA ORDER BY 1"),
        (std::vector<std::vector<std::string>>{{"ABCDE_2007_008", "ABCDE_2007_001", "30.0"},
                                               {"ABCDE_2007_009", "ABCDE_2007_001", "30.0"},
                                               {"ABCDE_2007_010", "ABCDE_2007_005", "40.0"},
                                               {"ABCDE_2007_011", "ABCDE_2007_005", "40.0"}}));
}

// Sum of one quantity over a source's lineage: its own rows and those of units split from it.
std::string LineageTotal(TestDatabase& db, const std::string& source) {
    return db.Scalar(
        "SELECT total(NXYDZCLTJ) || ' in ' || count(*) || ' rows' FROM AJCL43GA "
        "WHERE JSDY_ID='" +
        source + "' OR BDQ_ID='" + source + "'");
}

struct StaleCase {
    const char* name;
    const char* childSource;
    const char* childYear;
    bool sourceHas2023;   // ABCDE_2007_005 has a 2023 row of 80 beside its 2007 row
    bool refusedAsStale;  // otherwise the first press is rolled back on the taken IDs
    std::string lineage001, lineage005;  // after both users are done
};

// This process opens ABCDE_2007_005 and generates; another process splits a unit of the same
// field and commits; then this one commits. Whatever the order of the two, each source's lineage
// holds what one split of it gives: the stale working set is refused, never stored beside the
// other user's split.
TEST_F(ConcurrencyTest, AWorkingSetMadeStaleByAnotherUsersSplitIsRefused) {
    const std::vector<StaleCase> cases = {
        {"same unit, same year", "ABCDE_2007_005", "2007", false, true, "60.0 in 1 rows",
         "80.0 in 2 rows"},
        {"same unit, other year", "ABCDE_2007_005", "2023", true, true, "60.0 in 1 rows",
         "80.0 in 2 rows"},
        {"different units of one field", "ABCDE_2007_001", "2007", false, false, "60.0 in 2 rows",
         "80.0 in 2 rows"},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase fresh;
        fresh.AddField("ABCDE", "测试气田");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            fresh.AddUnit(id, "ABCDE", "一区");
        fresh.AddReserves("ABCDE_2007_001", "ABCDE", "2007", std::vector<std::string>(9, "60"));
        fresh.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "80"));
        if (c.sourceHas2023)
            fresh.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "80"));
        messages.errors.clear();
        PlugInHost host(fresh.Path());
        ChildRun other;
        std::string afterOther, afterFirstPress;
        bool stayedOpen = false, closedAtLast = false;
        QStringList firstErrors;
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            Generate(d, "2");
            ComputeShares(d);
            other = RunChild(
                {"dialog", QString::fromStdString(fresh.Path()), c.childSource, c.childYear, "2"});
            afterOther = fresh.Dump();
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            firstErrors = messages.errors;
            afterFirstPress = fresh.Dump();
            if (!c.refusedAsStale) {
                d.Click("btn_part");
                ComputeShares(d);
                d.Click("btn_ok");
                closedAtLast = !dialog.isVisible();
            }
        });
        EXPECT_FALSE(host.WatchdogFired());
        ASSERT_TRUE(other.finished);
        EXPECT_EQ(other.exitCode, 0) << other.out.toStdString() << other.err.toStdString();

        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(afterFirstPress, afterOther) << "the first press wrote nothing";
        ASSERT_EQ(firstErrors.size(), 1);
        if (c.refusedAsStale) {
            EXPECT_EQ(firstErrors[0],
                      "计算单元“ABCDE_2007_005”的储量在本窗口打开后已被其他用户修改或拆分，未入库。"
                      "请关闭本窗口，重新打开该单元后再拆分。");
        } else {
            EXPECT_TRUE(firstErrors[0].contains("新单元“ABCDE_2007_008”已存在"))
                << firstErrors[0].toStdString();
            EXPECT_TRUE(closedAtLast);
        }
        EXPECT_EQ(LineageTotal(fresh, "ABCDE_2007_001"), c.lineage001);
        EXPECT_EQ(LineageTotal(fresh, "ABCDE_2007_005"), c.lineage005);
    }
}

// Another connection that holds the write lock: BEGIN IMMEDIATE on a connection of its own,
// released when the test says so or after a pause.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::string& path) {
        thread_ = std::thread([this, path] {
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            const bool locked =
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            locked_.set_value(locked);
            release_.get_future().wait();
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
    }
    ~WriteLockHolder() {
        Release();
        thread_.join();
    }
    bool WaitLocked() { return lockedFuture_.get(); }
    // Releases the lock after a pause, while the caller goes on.
    void ReleaseAfter(std::chrono::milliseconds pause) {
        releaser_ = std::thread([this, pause] {
            std::this_thread::sleep_for(pause);
            Release();
        });
    }
    void Release() {
        std::call_once(released_, [this] { release_.set_value(); });
        if (releaser_.joinable() && releaser_.get_id() != std::this_thread::get_id())
            releaser_.join();
    }

private:
    std::promise<bool> locked_;
    std::future<bool> lockedFuture_ = locked_.get_future();
    std::promise<void> release_;
    std::once_flag released_;
    std::thread thread_, releaser_;
};

// The busy timeout set for the connections the test's host opens.
class BusyTimeout {
public:
    explicit BusyTimeout(const char* ms) { setenv("KELVANE_BUSY_TIMEOUT_MS", ms, 1); }
    ~BusyTimeout() { unsetenv("KELVANE_BUSY_TIMEOUT_MS"); }
};

struct LockCase {
    const char* name;
    const char* busyTimeoutMs;
    int releaseAfterMs;  // 0: held until the commit has given up
    bool written;
};

TEST_F(ConcurrencyTest, ACommitWaitsForAnotherWritersLockWithinTheBusyTimeout) {
    const std::vector<LockCase> cases = {
        {"released after 300 ms, within the default timeout", "", 300, true},
        {"held beyond a 200 ms timeout", "200", 0, false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase fresh;
        fresh.AddField("ABCDE", "测试气田");
        fresh.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
        fresh.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "80"));
        const std::string before = fresh.Dump();
        messages.errors.clear();
        BusyTimeout timeout(c.busyTimeoutMs);
        PlugInHost host(fresh.Path());
        bool stayedOpen = false, lockHeld = false;
        std::string afterGivingUp;
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            Generate(d, "2");
            ComputeShares(d);
            WriteLockHolder holder(fresh.Path());
            lockHeld = holder.WaitLocked();
            if (c.releaseAfterMs > 0)
                holder.ReleaseAfter(std::chrono::milliseconds(c.releaseAfterMs));
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            holder.Release();
            afterGivingUp = fresh.Dump();
            if (stayedOpen) d.Click("btn_ok");  // the lock is gone: pressing again stores it
        });
        ASSERT_TRUE(lockHeld);
        EXPECT_EQ(stayedOpen, !c.written);
        if (c.written) {
            EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
        } else {
            ASSERT_EQ(messages.errors.size(), 1);
            EXPECT_TRUE(messages.errors[0].startsWith(kRollbackPrefix));
            EXPECT_TRUE(messages.errors[0].contains("database is locked"))
                << messages.errors[0].toStdString();
            EXPECT_EQ(afterGivingUp, before);
        }
        EXPECT_EQ(fresh.Scalar("SELECT group_concat(JSDY_ID, ' ') FROM (SELECT JSDY_ID FROM "
                               "AJCL43GA ORDER BY 1)"),
                  "ABCDE_2007_006 ABCDE_2007_007");
    }
}

}  // namespace
