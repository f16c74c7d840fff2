// The commit guard: every slip that would lose, double or misattribute reserves is refused or put
// to the user before anything is sent, with a clear message; each case is worked through the real
// dialog and the database is read afterwards.
#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>

#include <QComboBox>
#include <QTreeWidget>

#include "platform/XmlPacket.h"
#include "split/Statements.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Only the two cases whose commit reaches the database and fails there, the held lock and the ID
// stored meanwhile, expect this prefix.
const QString kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";
const std::string kSource = "ABCDE_2007_005";

// Another connection holding the write lock for as long as it lives.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so a
        // commit from another connection meets it as soon as Held() is true.
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        // Ending the transaction gives the lock back. If BEGIN failed there is none to end, and
        // the error from ROLLBACK is ignored.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool Held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// Sets the wait through the process environment, so it holds for every connection in the process
// that reads the variable while the object lives.
class BusyTimeout {
public:
    explicit BusyTimeout(const char* ms) { setenv("KELVANE_BUSY_TIMEOUT_MS", ms, 1); }
    ~BusyTimeout() { unsetenv("KELVANE_BUSY_TIMEOUT_MS"); }
};

// The unit node query answered with a second unit under the field, as a host whose view shows
// more than the source unit would.
std::optional<QString> TreeWithSecondUnit(const std::string& sql) {
    // The statement must match to the letter. Any other one gets nullopt, meaning this script has
    // no answer for it.
    if (sql != split::UnitNodeQuery(kSource)) return std::nullopt;
    platform::Packet packet;
    // The widths fit the IDs used here: "ABCDE_2007_005" has 14 characters and "ABCDE" has 5. The
    // values of each row below follow this order.
    packet.fields = {{"JDBT", platform::FieldType::String, 14},
                     {"JD_ID", platform::FieldType::String, 14},
                     {"SJJD_ID", platform::FieldType::String, 5}};
    for (const char* unit : {"ABCDE_2007_005", "ABCDE_2007_006"})
        packet.rows.push_back(
            {platform::Value(unit), platform::Value(unit), platform::Value("ABCDE")});
    return QString::fromStdString(platform::WritePacket(packet));
}

// The cases fill this in by position, so a new field belongs at the end with a default, as stored
// has; elsewhere it would shift the values of every case.
struct GuardCase {
    const char* name;
    std::function<void(TestDatabase&)> arrange;  // rows beyond the fixture's
    // The user's work; before may take in what another user changed meanwhile.
    std::function<void(DialogDriver&, TestDatabase&, std::string& before)> work;
    std::function<std::optional<QString>(const std::string&)> answer;  // scripted host answers
    // Refusals mostly set this to true, so that a yes could not be what kept the database
    // unchanged.
    bool confirm;               // the user's answer to a question
    QStringList errorParts;     // the one error box holds all of them; empty: no error box
    QStringList questionParts;  // the one question holds all of them; empty: no question
    // Also decides whether the dialog must have closed by itself: a split that was not written has
    // to leave it open.
    bool written;               // otherwise the database is exactly as before
    // What a written split stored, read back; by default only that the database changed.
    std::function<void(TestDatabase&)> stored = nullptr;
};

// Picks the unit and 2007, generates count new units and gives them the shares in order.
void Prepare(DialogDriver& d, const QString& count, const QStringList& shares, bool pick = true) {
    // The order matters: units are generated from the count typed before the button is pressed,
    // and shares need units to go to. With pick false the tree is left without a selection.
    if (pick) d.PickUnitNode();
    d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
    d.Type("ed_num", count);
    d.Click("btn_part");
    // Fewer shares than units leave the last ones without any: a count of 3 with {"30"} gives
    // ABCDE_2007_007 its 30 % and leaves 008 and 009 uncomputed.
    d.ComputeShares(shares);
}

// What was asked for is what was stored: each new unit's economically recoverable gas, its share
// of the source's 80, and no row of the source left.
void ExpectEconomicGas(TestDatabase& db, const std::vector<std::pair<std::string, double>>& units) {
    // The source holds 80 in 2007 but 90 in 2023, so a split worked from the wrong year shows up:
    // 70 % must give 56, not 63. The tolerance allows for floating-point rounding.
    for (const auto& [id, expected] : units) {
        EXPECT_NEAR(
            std::stod(db.Scalar("SELECT TRQJJKCCL FROM AJCL43GA WHERE JSDY_ID='" + id + "'")),
            expected, 1e-9)
            << id;
    }
    // There is no filter on the year, so the source's 2023 row must be gone as well as the 2007
    // one that was split.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='" + kSource + "'"), "0");
}

void Commit(DialogDriver& d) {
    d.Click("btn_ok");
}

class CommitGuardTest : public ::testing::TestWithParam<GuardCase> {};

// Runs one case from start to end: fill a fresh database, take a dump, let the case work the
// dialog, then compare the messages, the dialog's state and a new dump with what the case expects.
TEST_P(CommitGuardTest, RefusesOrAsksAndLeavesTheDatabaseAsTheUserChose) {
    const GuardCase& c = GetParam();
    // Keeps the case with the held lock short. Declared first, it is in force before the database
    // and the host are made and is removed after both are gone.
    BusyTimeout shortWait("300");
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit(kSource, "ABCDE", "一区");
    // Takes sequence 006, so generated units start at ABCDE_2007_007. Its reserves of 7 differ
    // from the source's 80 and 90, which tells the rows apart.
    db.AddUnit("ABCDE_2007_006", "ABCDE", "二区");
    db.AddReserves(kSource, "ABCDE", "2007",
                   {"80", "80", "80", "80", "80", "80", "80", "80", "80"});
    db.AddReserves(kSource, "ABCDE", "2023",
                   {"90", "90", "90", "90", "90", "90", "90", "90", "90"});
    db.AddReserves("ABCDE_2007_006", "ABCDE", "2007", std::vector<std::string>(9, "7"));
    // Has to run before the dump, or the case's own rows would count as a change made by the
    // plug-in.
    if (c.arrange) c.arrange(db);
    std::string before = db.Dump();

    MessageLog messages;
    messages.answer = c.confirm;
    ScriptedHost* scripted = nullptr;
    // Sets scripted to the host's scripted part, so the answer can only be installed after this
    // call and must be in place before Run.
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    scripted->answer = c.answer;
    bool closed = false;
    host->Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        c.work(d, db, before);
        // Noted before the cancel below; afterwards the dialog would be closed in every case and a
        // refusal would look like a finished commit.
        closed = !dialog.isVisible();
        if (!closed) d.Click("btn_cancle");
    });
    EXPECT_FALSE(host->WatchdogFired());

    if (c.errorParts.isEmpty()) {
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    } else {
        // ASSERT rather than EXPECT, since the lines below index the first entry and must not run
        // on an empty list.
        ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(messages.errors[0].contains(part))
                << "missing " << part.toStdString() << " in " << messages.errors[0].toStdString();
        EXPECT_FALSE(messages.errors[0].contains("cds_clientdata"));
    }
    if (c.questionParts.isEmpty()) {
        EXPECT_TRUE(messages.questions.isEmpty()) << messages.questions.join("\n").toStdString();
    } else {
        // One question has to carry all the objections together; a second box for the same commit
        // fails the case.
        ASSERT_EQ(messages.questions.size(), 1);
        for (const QString& part : c.questionParts)
            EXPECT_TRUE(messages.questions[0].contains(part))
                << "missing " << part.toStdString() << " in "
                << messages.questions[0].toStdString();
    }
    EXPECT_EQ(closed, c.written);
    if (c.written) {
        // before is the dump the case left behind, which work may have replaced after a change by
        // another user.
        EXPECT_NE(db.Dump(), before);
        if (c.stored) c.stored(db);
    } else {
        EXPECT_EQ(db.Dump(), before);
    }
}

const GuardCase kGuardCases[] = {
    {"clean split: no question, written",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // The answer is set to no, so a needless question would also stop the split from being
         // written.
         Prepare(d, "2", {"50", "50"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {},
     true},
    {"no share computed: refused",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {});
         Commit(d);
     },
     nullptr,
     true,
     {"没有一个新单元算出所占储量", "未入库"},
     {},
     false},
    {"one of three with a share, answered no",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // Only 007 has a share, so the new total is 80 × 30 % = 24 against the source's 80. The
         // question must also say that both years of the source are deleted although only 2007 is
         // written.
         Prepare(d, "3", {"30"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"没有算出所占储量", "ABCDE_2007_008、ABCDE_2007_009",
      "凝析油地质储量（体积）：80 / 24（不符）",
      "入库将删除计算单元“ABCDE_2007_005”的 2 条储量记录（统计年度 2023、2007）",
      "写入统计年度 2007"},
     false},
    {"one of three with a share, answered yes",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "3", {"30"});
         Commit(d);
     },
     nullptr,
     true,
     {},
     {"没有算出所占储量"},
     true},
    {"shares adding up to 110 %",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // 80 × 50 % + 80 × 60 % = 40 + 48 = 88, the total the question sets against the source's
         // 80.
         Prepare(d, "2", {"50", "60"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"占百分量合计不是 100%", "天然气经济可采储量：80 / 88（不符）"},
     false},
    {"no unit picked in the tree",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // With no unit selected nothing would be deleted, so the source's 80 would stay beside
         // the new units' 80 and be counted twice.
         Prepare(d, "2", {"50", "50"}, /*pick=*/false);
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"没有在单元树中选中计算单元", "将与新单元的储量重复计算", "入库不删除任何储量记录"},
     false},
    {"another unit picked in the tree",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"50", "50"}, /*pick=*/false);
         auto* tree = d.Get<QTreeWidget>("jsdy_tree");
         // Child 0 is the source and child 1 is ABCDE_2007_006, the extra row from
         // TreeWithSecondUnit. Committing with it selected is an error, not a question, so a yes
         // cannot let it through.
         d.ClickTreeNode(tree->topLevelItem(0)->child(1));
         Commit(d);
     },
     TreeWithSecondUnit,
     true,
     {"“ABCDE_2007_006”不是拆分的源单元“ABCDE_2007_005”", "未入库"},
     {},
     false},
    {"the source has no row of its own: the old values come from a unit split from it",
     [](TestDatabase& db) {
         // Removes both years of the source. The next statement names the source in the BDQ_ID of
         // ABCDE_2007_006, which makes that unit the one the old values are taken from.
         db.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'");
         db.Exec("UPDATE AJCL43GA SET BDQ_ID='ABCDE_2007_005' WHERE JSDY_ID='ABCDE_2007_006'");
     },
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"50", "50"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"没有自己的储量记录", "原值取自从它拆出的计算单元“ABCDE_2007_006”", "重复计算"},
     false},
    {"rename to an empty ID",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"50", "50"});
         d.ClickListItem(0);
         d.Type("ed_new", "");
         d.Click("btn_edit");
         // A refused rename must leave the list as it was. Nothing is committed here, so the
         // database stays unchanged too.
         EXPECT_EQ(d.ListItems(), QStringList({"ABCDE_2007_007", "ABCDE_2007_008"}));
     },
     nullptr,
     true,
     {"新单元编号不能为空，未修改。"},
     {},
     false},
    {"rename to an ID the list holds",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"50", "50"});
         d.ClickListItem(0);
         // This ID belongs to the second entry of the list while the first is selected, so the
         // clash is within the list and not in the database.
         d.Type("ed_new", "ABCDE_2007_008");
         d.Click("btn_edit");
         EXPECT_EQ(d.ListItems(), QStringList({"ABCDE_2007_007", "ABCDE_2007_008"}));
     },
     nullptr,
     true,
     {"新单元“ABCDE_2007_008”已在列表中，未修改。"},
     {},
     false},
    {"rename to a stored ID",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"50", "50"});
         d.ClickListItem(0);
         // This unit is in the fixture but not in the list, so only a check against the database
         // can find the clash.
         d.Type("ed_new", "ABCDE_2007_006");
         d.Click("btn_edit");
         EXPECT_EQ(d.ListItems(), QStringList({"ABCDE_2007_007", "ABCDE_2007_008"}));
     },
     nullptr,
     true,
     {"新单元“ABCDE_2007_006”已存在于储量数据库中，未修改。"},
     {},
     false},
    {"a count past sequence 999",
     [](TestDatabase& db) { db.AddUnit("ABCDE_2007_998", "ABCDE"); },
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "3", {});
         // After 998 only 999 is free. Asking for 3 must generate nothing at all, not the one unit
         // that would still fit.
         EXPECT_TRUE(d.ListItems().isEmpty());
     },
     nullptr,
     true,
     {"已有计算单元编号到“ABCDE_2007_998”", "最多还能拆出 1 个新单元（拆分数 3 过大）"},
     {},
     false},
    {"no sequence left after 999",
     [](TestDatabase& db) { db.AddUnit("ABCDE_2007_999", "ABCDE"); },
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // Even a count of 1 fails here, so the message says that no further split is possible and
         // does not offer a smaller count.
         Prepare(d, "1", {});
         EXPECT_TRUE(d.ListItems().isEmpty());
     },
     nullptr,
     true,
     {"已不能再拆出新单元"},
     {},
     false},
    {"another user holds the database past the wait",
     nullptr,
     [](DialogDriver& d, TestDatabase& db, std::string&) {
         Prepare(d, "2", {"50", "50"});
         // Taken after the preparation, so that only the commit meets the lock. It lasts until
         // this function returns, longer than the 300 ms wait, and is released before the final
         // dump.
         WriteLock lock(db.Path());
         ASSERT_TRUE(lock.Held());
         Commit(d);
     },
     nullptr,
     true,
     {kRollbackPrefix, "储量数据库正被其他用户占用，超过了等待时间", "database is locked"},
     {},
     false},
    {"a new ID stored by someone else meanwhile",
     nullptr,
     [](DialogDriver& d, TestDatabase& db, std::string& before) {
         Prepare(d, "2", {"50", "50"});
         // The ID was free when the list was generated, so the clash only appears when the insert
         // hits the unique constraint.
         db.AddUnit("ABCDE_2007_008", "ABCDE");
         // The other user's row has to survive the rollback, so the comparison starts from the
         // state that includes it.
         before = db.Dump();
         Commit(d);
     },
     nullptr,
     true,
     {kRollbackPrefix, "新单元“ABCDE_2007_008”已存在", "请按拆分数旁的“|”按钮重新生成新单元",
      "UNIQUE constraint failed"},
     {},
     false},
    {"a share computed before any unit is generated",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // No count is typed and no unit generated, so the share has nothing to apply to.
         d.PickUnitNode();
         d.Type("ed_bfl", "50");
         d.Click("btn_js");
     },
     nullptr,
     true,
     {"请先生成新单元"},
     {},
     false},
    {"a stored quantity of infinity",
     [](TestDatabase& db) {
         // Written before the number columns refused such values.
         db.Exec("PRAGMA ignore_check_constraints = ON");
         // 1e999 is beyond the range of a double, so SQLite stores infinity. The error comes while
         // the share is computed, and the case needs no commit.
         db.Exec("UPDATE AJCL43GA SET GQDZCL=1e999 WHERE JSDY_ID='ABCDE_2007_005'");
         db.Exec("PRAGMA ignore_check_constraints = OFF");
     },
     [](DialogDriver& d, TestDatabase&, std::string&) { Prepare(d, "1", {"50"}); },
     nullptr,
     true,
     {"计算单元“ABCDE_2007_005”的天然气地质储量原值不能计算所占储量", "“INF”不是有效的浮点数值。"},
     {},
     false},
    {"a share too large to store",
     [](TestDatabase& db) {
         // Written before the number columns refused such values.
         db.Exec("PRAGMA ignore_check_constraints = ON");
         // The stored value is still finite, but 150 % of it is 2.25e308, above the largest double
         // of about 1.8e308. Only the computed share overflows.
         db.Exec("UPDATE AJCL43GA SET TRQJJKCCL=1.5e308 WHERE JSDY_ID='ABCDE_2007_005'");
         db.Exec("PRAGMA ignore_check_constraints = OFF");
     },
     [](DialogDriver& d, TestDatabase&, std::string&) { Prepare(d, "1", {"150"}); },
     nullptr,
     true,
     {"新单元“ABCDE_2007_007”按占百分量算出的天然气经济可采储量", "超出了能存储的数值范围"},
     {},
     false},
    // Shares outside 0 % to 100 %: 150 % and -50 % add up to 100 %, yet one new unit would get
    // half as much again as the source holds and the other negative reserves.
    {"shares of 150 % and -50 %, answered no",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // The amounts are 120 and -40, which again add up to 80, so comparing totals finds
         // nothing wrong and only a check of each share can raise the question.
         Prepare(d, "2", {"150", "-50"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"占百分量不在 0% 到 100% 之间", "“ABCDE_2007_007”150%、“ABCDE_2007_008”-50%",
      "天然气经济可采储量：80 / 80"},
     false},
    {"shares of 150 % and -50 %, answered yes",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"150", "-50"});
         Commit(d);
     },
     nullptr,
     true,
     {},
     {"“ABCDE_2007_007”150%、“ABCDE_2007_008”-50%"},
     true,
     [](TestDatabase& db) {
         // A yes stores the shares exactly as entered, including the negative one: 80 × 150 % =
         // 120 and 80 × -50 % = -40.
         ExpectEconomicGas(db, {{"ABCDE_2007_007", 120}, {"ABCDE_2007_008", -40}});
     }},
    {"a source quantity of zero hides no share past the source",
     [](TestDatabase& db) {
         // Any share of zero is zero, so these amounts cannot show that a unit exceeds the source.
         // The question has to rest on the percentages themselves.
         db.Exec(
             "UPDATE AJCL43GA SET NXYDZCLTJ=0, NXYDZCLZL=0, GQDZCL=0 "
             "WHERE JSDY_ID='ABCDE_2007_005' AND TJND='2007'");
     },
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"150", "-50"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"“ABCDE_2007_007”150%、“ABCDE_2007_008”-50%"},
     false},
    {"only one unit past the source",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // One percent beyond each end of the range is enough to be asked about, although the sum
         // is still 100 %.
         Prepare(d, "2", {"101", "-1"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {"“ABCDE_2007_007”101%、“ABCDE_2007_008”-1%"},
     false},
    {"shares of 0 % and 100 % ask nothing",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         // Both ends of the range are allowed, and a share of 0 counts as computed; otherwise the
         // question about units without a share would appear.
         Prepare(d, "2", {"0", "100"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {},
     true,
     [](TestDatabase& db) {
         ExpectEconomicGas(db, {{"ABCDE_2007_007", 0}, {"ABCDE_2007_008", 80}});
     }},
    {"shares of 70 % and 30 % ask nothing",
     nullptr,
     [](DialogDriver& d, TestDatabase&, std::string&) {
         Prepare(d, "2", {"70", "30"});
         Commit(d);
     },
     nullptr,
     false,
     {},
     {},
     true,
     [](TestDatabase& db) {
         // Unequal shares also show that each unit got its own: swapped, ABCDE_2007_007 would hold
         // 24 instead of 56.
         ExpectEconomicGas(db, {{"ABCDE_2007_007", 56}, {"ABCDE_2007_008", 24}});
     }},
};

INSTANTIATE_TEST_SUITE_P(Guard, CommitGuardTest, ::testing::ValuesIn(kGuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                             std::string name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique. "0 % and" becomes "0___and", so two
                             // cases must differ in more than punctuation. The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
