// A reserves file deleted or replaced while the dialog is open: "入库" is refused and writes
// nothing, neither into the file the dialog still holds nor into the file now at the path, whose
// "-wal" and "-shm" are the ones the old file left there. Read afterwards with the SQLite C API.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/crash_child/DatabaseFile.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

constexpr const char* kUnit = "ABCDE_2007_005";
const QString kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";

// What happens to the file at the path while the dialog is open.
struct PathChange {
    const char* name;
    bool committedBefore;  // the same session stored a split before the change
    bool replace;          // another reserves file takes the path; otherwise the path is emptied
    const char* reason;    // part of the refusal
};

class MovedFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        arranged.AddField("ABCDE", "测试气田");
        arranged.AddUnit(kUnit, "ABCDE", "一区");
        arranged.AddReserves(kUnit, "ABCDE", "2007", std::vector<std::string>(9, "80"));
        arranged.AddUnit("ABCDE_2007_001", "ABCDE", "二区");
        arranged.AddReserves("ABCDE_2007_001", "ABCDE", "2007", std::vector<std::string>(9, "60"));

        other.AddField("FGHIJ", "另一气田");
        other.AddUnit("FGHIJ_2010_001", "FGHIJ", "三区");
        other.AddReserves("FGHIJ_2010_001", "FGHIJ", "2010", std::vector<std::string>(9, "7"));
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    static void CopyTo(TestDatabase& db, const std::string& path) {
        QFile::remove(QString::fromStdString(path));
        db.Exec("VACUUM INTO '" + path + "'");
    }
    // Generates two new units of unit, halves its reserves between them and presses "入库".
    static void Split(DialogDriver& d) {
        d.GenerateForYear("2007", "2");
        for (int i = 0; i < d.ListItems().size(); ++i) d.ComputeShare(i, "50");
    }

    QTemporaryDir dir;
    TestDatabase arranged;
    TestDatabase other;
    MessageLog messages;
};

class MovedFileTest : public MovedFileFixture, public ::testing::WithParamInterface<PathChange> {};

TEST_P(MovedFileTest, CommitIsRefusedAndNeitherFileIsWritten) {
    const PathChange& c = GetParam();
    const std::string path = Path("reserves.db");
    const std::string replacement = Path("replacement.db");
    CopyTo(arranged, path);
    CopyTo(other, replacement);
    const std::string otherDump = DatabaseFile(replacement).Dump();

    std::string heldDump;  // what the dialog's own file holds when the path changes
    {
        PlugInHost host(path);
        if (c.committedBefore) {
            host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
                DialogDriver d(dialog);
                Split(d);
                d.Click("btn_ok");
            });
            ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
            ASSERT_EQ(DatabaseFile(path).Dump().find("ABCDE_2007_001|ABCDE|2007"),
                      std::string::npos)
                << "the first split was stored";
        }
        heldDump = DatabaseFile(path).Dump();
        // Keeps the held file reachable after the path changes, to read it afterwards.
        const std::string keptName = Path("held.db");
        ASSERT_EQ(::link(path.c_str(), keptName.c_str()), 0);

        bool stayedOpen = false;
        host.Run(kUnit, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            Split(d);
            if (c.replace) {
                ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
            } else {
                ASSERT_EQ(std::remove(path.c_str()), 0);
            }
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.errors.size(), 1);
        EXPECT_TRUE(messages.errors[0].startsWith(kRollbackPrefix))
            << messages.errors[0].toStdString();
        EXPECT_TRUE(messages.errors[0].contains(c.reason)) << messages.errors[0].toStdString();
        EXPECT_TRUE(messages.errors[0].contains("没有写入任何数据"))
            << messages.errors[0].toStdString();
        EXPECT_FALSE(host.Data().InTransaction());
    }  // the host's connection closes here, as when the demo host exits

    if (c.replace) {
        // Opened afresh, the file now at the path recovers from its side files alone.
        DatabaseFile now(path);
        EXPECT_EQ(now.IntegrityCheck(), "ok");
        EXPECT_EQ(now.Dump(), otherDump);
    } else {
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
    // The file the dialog held keeps what it had when the path changed.
    const std::string held = Path("held-copy.db");
    QFile::copy(dir.filePath("held.db"), QString::fromStdString(held));
    DatabaseFile heldFile(held);
    EXPECT_EQ(heldFile.IntegrityCheck(), "ok");
    EXPECT_EQ(heldFile.Dump(), heldDump);
    EXPECT_NE(heldFile.Dump().find(std::string(kUnit) + "|ABCDE|2007"), std::string::npos)
        << "the source unit's reserves are still there";
}

// The log of a commit is emptied once the press has returned, when the event loop turns. A file
// put in the path's place before that, with the committed split still in the "-wal" there, keeps
// its own content, and the split stays in the file the host held, whether the host's event loop
// turns before it closes or not.
struct AfterTheCommit {
    const char* name;
    bool eventLoopTurns;  // before the host closes
};

class ReplacedRightAfterCommitTest : public MovedFileFixture,
                                     public ::testing::WithParamInterface<AfterTheCommit> {};

TEST_P(ReplacedRightAfterCommitTest, SplitStaysInTheHeldFileAndTheNewFileIsUntouched) {
    const bool eventLoopTurns = GetParam().eventLoopTurns;
    const std::string path = Path("reserves.db");
    const std::string replacement = Path("replacement.db");
    CopyTo(arranged, path);
    CopyTo(other, replacement);
    const std::string otherDump = DatabaseFile(replacement).Dump();
    const std::string keptName = Path("held.db");
    {
        PlugInHost host(path);
        host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            Split(d);
            d.Click("btn_ok");
            // Still inside the press's turn of the event loop: the split waits in the log.
            ASSERT_GT(QFileInfo(QString::fromStdString(path + "-wal")).size(), 0)
                << "the log was already empty: this case shows nothing";
            // Keeps the held file reachable once the path names the replacement (a second name
            // while the connection writes would refuse the commit).
            ASSERT_EQ(::link(path.c_str(), keptName.c_str()), 0);
            ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
        });
        ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
        if (eventLoopTurns) {
            QCoreApplication::processEvents();
            EXPECT_EQ(QFileInfo(QString::fromStdString(path + "-wal")).size(), 0)
                << "the log waits for the host to close";
        }
    }  // the host's connection closes here

    DatabaseFile now(path);
    EXPECT_EQ(now.IntegrityCheck(), "ok");
    EXPECT_EQ(now.Dump(), otherDump);
    EXPECT_EQ(QFileInfo(QString::fromStdString(path + "-wal")).size(), 0);
    // The held file alone, without any side file: the split was copied into it.
    const std::string held = Path("held-copy.db");
    QFile::copy(QString::fromStdString(keptName), QString::fromStdString(held));
    DatabaseFile heldFile(held);
    EXPECT_EQ(heldFile.IntegrityCheck(), "ok");
    const std::string heldDump = heldFile.Dump();
    EXPECT_EQ(heldDump.find("ABCDE_2007_001|ABCDE|2007"), std::string::npos)
        << "the split unit's reserves are still there";
    EXPECT_NE(heldDump.find("ABCDE_2007_006|ABCDE|"), std::string::npos) << heldDump;
    EXPECT_NE(heldDump.find(std::string(kUnit) + "|ABCDE|2007"), std::string::npos) << heldDump;
}

INSTANTIATE_TEST_SUITE_P(EventLoop, ReplacedRightAfterCommitTest,
                         ::testing::Values(AfterTheCommit{"HostClosesAtOnce", false},
                                           AfterTheCommit{"EventLoopTurnsFirst", true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    PathChanges, MovedFileTest,
    ::testing::Values(PathChange{"Deleted", false, false, "已被删除或移走"},
                      PathChange{"Replaced", false, true, "已被另一个文件替换"},
                      PathChange{"DeletedAfterAnEarlierSplit", true, false, "已被删除或移走"},
                      PathChange{"ReplacedAfterAnEarlierSplit", true, true, "已被另一个文件替换"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
