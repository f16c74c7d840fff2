// One reserves file under two names (a hard link): each name would get its own "-wal" and "-shm",
// so two engineers splitting through the two names would neither see nor lock each other and one
// split would be silently lost. Through the real dialog: a second name made while the dialog is
// open refuses "入库" with nothing written, and a second user through the new name is refused at
// open; splits started through two names are both refused, at once or one after the other, and
// the file keeps what it had. Read afterwards with the SQLite C API.
#include <unistd.h>

#include <future>
#include <string>

#include <QComboBox>
#include <QTemporaryDir>

#include "support/crash_child/ChildProcess.h"
#include "support/crash_child/DatabaseFile.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

constexpr const char* kUnit = "ABCDE_2007_005";
constexpr const char* kOtherUnit = "ABCDE_2007_001";
const QString kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";

class HardLinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TestDatabase arranged;
        arranged.AddField("ABCDE", "测试气田");
        arranged.AddUnit(kUnit, "ABCDE", "一区");
        arranged.AddReserves(kUnit, "ABCDE", "2007", std::vector<std::string>(9, "80"));
        arranged.AddUnit(kOtherUnit, "ABCDE", "二区");
        arranged.AddReserves(kOtherUnit, "ABCDE", "2007", std::vector<std::string>(9, "60"));
        arranged.Exec("VACUUM INTO '" + path + "'");
        before = DatabaseFile(path).Dump();
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Generates two new units of the picked unit and halves its reserves between them.
    static void Split(DialogDriver& d) {
        d.GenerateForYear("2007", "2");
        for (int i = 0; i < d.ListItems().size(); ++i) d.ComputeShare(i, "50");
    }
    static ChildRun SplitThrough(const std::string& name, const char* unit) {
        return RunChild({"dialog", QString::fromStdString(name), unit, "2007", "2"});
    }
    static void ExpectRefusedAtOpen(const ChildRun& run) {
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.killed);
        EXPECT_NE(run.exitCode, 0) << "stored: " << run.out.toStdString();
        EXPECT_TRUE(run.err.contains("2 个名称（硬链接）")) << run.err.toStdString();
        EXPECT_TRUE(run.Ids().isEmpty()) << "the dialog opened: " << run.out.toStdString();
    }

    QTemporaryDir dir;
    const std::string path = Path("reserves.db");
    std::string before;
    MessageLog messages;
};

// The name that gains a second name while the dialog is open.
struct SecondName {
    const char* name;
    const char* suffix;  // "" for the database file, else its log
};

class LinkWhileTheDialogIsOpenTest : public HardLinkFixture,
                                     public ::testing::WithParamInterface<SecondName> {};

TEST_P(LinkWhileTheDialogIsOpenTest, CommitIsRefusedWithNothingWrittenAndWorksOnceTheLinkIsGone) {
    const SecondName& c = GetParam();
    const std::string linked = path + c.suffix;
    const std::string second = Path("other.db") + c.suffix;
    bool refusedStayedOpen = false, closedAtLast = false;
    QStringList refusal;
    std::string afterRefusal;
    ChildRun otherUser;
    {
        PlugInHost host(path);
        host.Run(kUnit, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            Split(d);
            ASSERT_EQ(::link(linked.c_str(), second.c_str()), 0) << linked;
            // A second engineer through the new name is turned away before any dialog.
            if (*c.suffix == '\0') otherUser = SplitThrough(second, kOtherUnit);
            d.Click("btn_ok");
            refusedStayedOpen = dialog.isVisible();
            refusal = messages.errors;
            afterRefusal = DatabaseFile(path).Dump();
            ASSERT_EQ(::unlink(second.c_str()), 0);
            messages.errors.clear();
            d.Click("btn_ok");
            closedAtLast = !dialog.isVisible();
        });
        EXPECT_FALSE(host.WatchdogFired());
    }
    EXPECT_TRUE(refusedStayedOpen);
    ASSERT_EQ(refusal.size(), 1);
    EXPECT_TRUE(refusal[0].startsWith(kRollbackPrefix)) << refusal[0].toStdString();
    EXPECT_TRUE(refusal[0].contains("2 个名称（硬链接）")) << refusal[0].toStdString();
    EXPECT_TRUE(refusal[0].contains("没有写入任何数据")) << refusal[0].toStdString();
    EXPECT_TRUE(refusal[0].contains("删除多余的链接")) << refusal[0].toStdString();
    EXPECT_EQ(afterRefusal, before);
    if (*c.suffix == '\0') ExpectRefusedAtOpen(otherUser);

    // With the second name gone the same dialog stores the split.
    EXPECT_TRUE(closedAtLast) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    DatabaseFile after(path);
    EXPECT_EQ(after.IntegrityCheck(), "ok");
    const std::string dump = after.Dump();
    EXPECT_EQ(dump.find(std::string(kUnit) + "|ABCDE|2007"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ABCDE_2007_006|ABCDE|2007|40"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ABCDE_2007_007|ABCDE|2007|40"), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(Names, LinkWhileTheDialogIsOpenTest,
                         ::testing::Values(SecondName{"TheDatabaseFile", ""},
                                           SecondName{"ItsLog", "-wal"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two engineers, each splitting another unit, through the two names of one file.
class TwoNamesTest : public HardLinkFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoNamesTest, NeitherSplitIsReportedStoredAndTheFileKeepsWhatItHad) {
    const bool atOnce = GetParam();
    const std::string other = Path("other.db");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ChildRun first, second;
    if (atOnce) {
        auto running = std::async(std::launch::async, [&] { return SplitThrough(path, kUnit); });
        second = SplitThrough(other, kOtherUnit);
        first = running.get();
    } else {
        first = SplitThrough(path, kUnit);
        second = SplitThrough(other, kOtherUnit);
    }
    ExpectRefusedAtOpen(first);
    ExpectRefusedAtOpen(second);
    for (const std::string& name : {path, other}) {
        DatabaseFile file(name);
        EXPECT_EQ(file.IntegrityCheck(), "ok");
        EXPECT_EQ(file.Dump(), before) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Order, TwoNamesTest, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "AtOnce" : "OneAfterTheOther");
});

}  // namespace
