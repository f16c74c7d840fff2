// The commit on its own: every new unit and its shares written, the picked unit's reserve rows
// deleted, all in one transaction; refused before anything is sent when it would write nothing;
// rolled back whole when any statement fails.
#include <gtest/gtest.h>

#include <optional>

#include "database/DatabaseError.h"
#include "split/Refusal.h"
#include "support/harness/SplitSteps.h"

namespace {

// Failure tests compare only this prefix, with rfind(kRolledBack, 0) == 0, because the text after
// it depends on the statement and error that failed.
const std::string kRolledBack = "入库失败，本次拆分没有写入任何数据：";

// Starts each test with a stored source unit, two generated new units holding 50 % each, and a
// dump of the database to compare against. Tests that alter the stored rows before committing must
// take the dump again, or the rollback check would count their own change.
class CommitTest : public SplitStepsTest {
protected:
    void SetUp() override {
        SplitStepsTest::SetUp();
        db.AddField("ABCDE", "测试气田");
        db.AddUnit(source, "ABCDE", "一区");
        // Each quantity halves exactly, so the expected shares need no rounding: 80 gives 40.0 and
        // 300 gives 150.0.
        db.AddReserves(source, "ABCDE", "2007",
                       {"80", "60", "400", "20", "16", "300", "10", "8", "200"});
        // Numbering goes on from the stored source ABCDE_2007_005, which is why 006 and 007 are
        // expected. The assertion ends the setup early if it doesn't, since later tests spell
        // these IDs out.
        ids = Generate(2, "2007");
        ASSERT_EQ(ids, (std::vector<std::string>{"ABCDE_2007_006", "ABCDE_2007_007"}));
        for (const std::string& id : ids) Share(id, "50");
        // Taken last, after seeding, numbering and sharing, so that a later difference can only
        // come from the commit or from the test's own arrangement.
        before = db.Dump();
    }
    std::vector<std::string> ids;
    std::string before;
};

// The happy path, checked by reading the tables back. The source's own unit row is left out of the
// first query, while the reserve query has no filter, so a surviving source row would show up in
// its count.
TEST_F(CommitTest, WritesEveryNewUnitWithItsSharesAndDeletesThePickedUnitsRows) {
    // The last share is still pending in the working set; the commit posts it before reading.
    EXPECT_EQ(workingSet.State(), platform::DataSetState::Edit);
    EXPECT_EQ(Commit(ids, "2007"), split::CommitOutcome::Written);
    EXPECT_FALSE(host.InTransaction());

    EXPECT_EQ(
        db.Rows("SELECT * FROM AJCL41A WHERE JSDY_ID <> '" + source + "' ORDER BY JSDY_ID"),
        (std::vector<std::vector<std::string>>{{"ABCDE_2007_006", "ABCDE", "一区", "井块A", "层位B",
                                                "凝析气", "来源C", "2006", "2007", "类型D"},
                                               {"ABCDE_2007_007", "ABCDE", "一区", "井块A", "层位B",
                                                "凝析气", "来源C", "2006", "2007", "类型D"}}));
    // Half of each seeded source quantity, in column order. Rows are compared as text, so the
    // trailing .0 is part of the expectation.
    const std::vector<std::string> halves = {"40.0",  "30.0", "200.0", "10.0", "8.0",
                                             "150.0", "5.0",  "4.0",   "100.0"};
    // Ordering by unit ID lines row r up with ids[r], because the generated IDs ascend.
    const auto reserves = db.Rows("SELECT * FROM AJCL43GA ORDER BY JSDY_ID");
    ASSERT_EQ(reserves.size(), 2u);  // the picked unit's row is gone
    for (std::size_t r = 0; r < reserves.size(); ++r) {
        // A reserve row holds the new unit's ID, the field, the statistics year, the nine
        // quantities and last the ID of the unit it was split from.
        std::vector<std::string> expected = {ids[r], "ABCDE", "2007"};
        expected.insert(expected.end(), halves.begin(), halves.end());
        expected.push_back(source);
        EXPECT_EQ(reserves[r], expected);
    }
}

// Fixes the order of the five split statements: two unit rows, two reserve rows, one delete. Only
// their beginnings are compared, so the values may change without touching this test.
TEST_F(CommitTest, SendsTheUnitRowsThenTheReserveRowsThenTheDelete) {
    Commit(ids, "2007");
    const std::vector<std::string> split = SplitStatementsOf(host.commands);
    ASSERT_EQ(split.size(), 5u);
    const std::vector<std::string> starts = {
        "Insert into AJCL41A values('ABCDE_2007_006'",
        "Insert into AJCL41A values('ABCDE_2007_007'", "Insert into AJCL43GA(JSDY_ID",
        "Insert into AJCL43GA(JSDY_ID", "Delete from AJCL43GA where JSDY_ID='ABCDE_2007_005'"};
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(split[i].rfind(starts[i], 0), 0u) << split[i];
    // The record is opened before the new rows and checked after the delete.
    EXPECT_EQ(host.commands.front().rfind("Call KELVANE_HISTORY.BEGIN_RECORD('CF',", 0), 0u)
        << host.commands.front();
    EXPECT_EQ(host.commands.back(), "Call KELVANE_HISTORY.CLOSE_RECORD()");
    // The delete stands directly before the closing call, so all the other record calls must have
    // been sent earlier.
    EXPECT_EQ(host.commands[host.commands.size() - 2], split.back());
}

TEST_F(CommitTest, WritesTheStatisticsYearTheNewUnitsWereGeneratedFor) {
    ids = Generate(2, "2023");
    // The regenerated IDs replace those of the setup and need shares of their own before they can
    // be committed.
    for (const std::string& id : ids) Share(id, "50");
    EXPECT_EQ(Commit(ids, "2023"), split::CommitOutcome::Written);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE TJND = '2023' AND BDQ_ID = '" +
                        source + "'"),
              "2");
}

// The setup generated the units for 2007, and committing them for 2023 throws a Refusal before any
// command reaches the host, so there is no transaction to roll back.
TEST_F(CommitTest, AYearChangedAfterGeneratingIsRefused) {
    EXPECT_THROW(Commit(ids, "2023"), split::Refusal);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(db.Dump(), before);
}

// Fails each command in turn, reusing the same IDs and shares without generating again. Each pass
// therefore also relies on the previous failed commit having left the working set usable.
TEST_F(CommitTest, FailureAtAnyStatementRollsTheWholeCommitBack) {
    // Two new units: five statements of the split and six of its record (open, two new units,
    // two totals, close).
    for (int failing = 1; failing <= 11; ++failing) {
        SCOPED_TRACE(failing);
        host.commands.clear();
        host.failCommand = failing;
        try {
            Commit(ids, "2007");
            // Records a failure without throwing, so a commit that wrongly succeeds is reported
            // here and doesn't land in the catch below.
            ADD_FAILURE() << "the commit went through";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(kRolledBack, 0), 0u) << e.what();
        }
        EXPECT_FALSE(host.InTransaction());
        EXPECT_EQ(db.Dump(), before);
    }
    // Once the cause is gone the same commit goes through.
    host.failCommand = 0;
    // Exactly two rows afterwards show that none of the eleven failed attempts left anything
    // behind.
    EXPECT_EQ(Commit(ids, "2007"), split::CommitOutcome::Written);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = '" + source + "'"), "2");
}

// Unit rows go in list order, so 006 is inserted before 007 collides, and the rollback has to
// remove it again. The error keeps its DuplicateKey kind although its text gains the rollback
// prefix.
TEST_F(CommitTest, ATakenUnitIdRollsBackAsADuplicateKey) {
    // Another user stored one of the numbered IDs in the meantime.
    db.AddUnit("ABCDE_2007_007", "ABCDE", "别人的区块");
    // Taken again so that the other user's row belongs to the state the rollback must restore.
    before = db.Dump();
    try {
        Commit(ids, "2007");
        ADD_FAILURE() << "the commit went through";
    } catch (const database::DatabaseError& e) {
        EXPECT_EQ(e.Kind(), database::ErrorKind::DuplicateKey);
        EXPECT_EQ(std::string(e.what()).rfind(kRolledBack, 0), 0u) << e.what();
    }
    EXPECT_EQ(db.Dump(), before);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> list;
    const char* arrange;  // SQL run before the commit, or ""
    const char* message;
};

// CommitTest is not parameterised, so the parameter interface is mixed in beside it. Every case
// still gets the full setup.
class CommitRefusalTest : public CommitTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CommitRefusalTest, RefusesBeforeSendingAnything) {
    const RefusalCase& c = GetParam();
    if (*c.arrange) {
        db.Exec(c.arrange);
        // The arranging SQL changes the database itself, so the comparison must start from the
        // state after it.
        before = db.Dump();
    }
    try {
        Commit(c.list, "2007");
        ADD_FAILURE() << "the commit went through";
    } catch (const split::Refusal& e) {
        // Compares the whole message, unlike the rollback tests, so any change of wording must be
        // made in the table too.
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(host.commands.empty());
    EXPECT_FALSE(host.InTransaction());
    EXPECT_EQ(db.Dump(), before);
}

// Several listed IDs have no working-set row, yet their message is about the ID itself, so the ID
// checks must come before the row lookup. Positions count characters from 1: the zero-width space
// follows the nine of "ABCDE_200" and is the 10th. The ID ending in a blank is exactly 14 bytes
// long, so it is refused for the blank and not for its length, while "ABCDE_2007_0061" has 15.
INSTANTIATE_TEST_SUITE_P(
    Table, CommitRefusalTest,
    ::testing::Values(RefusalCase{"EmptyList", {}, "", "没有可入库的新单元。"},
                      RefusalCase{"ItemWithoutWorkingSetRow",
                                  {"ABCDE_2007_006", "ABCDE_2007_099"},
                                  "",
                                  "新单元“ABCDE_2007_099”在工作集中没有对应的行，未入库。"},
                      RefusalCase{"SourceUnitWithoutMasterRow",
                                  {"ABCDE_2007_006"},
                                  "DELETE FROM AJCL41A WHERE JSDY_ID = 'ABCDE_2007_005'",
                                  "计算单元“ABCDE_2007_005”在AJCL41A中不存在，未入库。"},
                      RefusalCase{"IdRepeatedInAnotherLetterCase",
                                  {"ABCDE_2007_006", "abcde_2007_006"},
                                  "",
                                  "新单元编号“abcde_2007_006”与“ABCDE_2007_006”只有字母大小写"
                                  "不同，未入库。请修改其中一个。"},
                      RefusalCase{"IdWithAZeroWidthSpace",
                                  {"ABCDE_2007_006", "ABCDE_200\u200B7"},
                                  "",
                                  "新单元编号“ABCDE_200〈U+200B〉7”的第 10 个字符 U+200B "
                                  "是不可见的格式字符，这样的编号看不出来也难以再次输入，未入库。"
                                  "请在列表中选中它，输入新的编号后按“修改”。"},
                      RefusalCase{"IdListedTwice",
                                  {"ABCDE_2007_006", "ABCDE_2007_007", "ABCDE_2007_006"},
                                  "",
                                  "新单元编号“ABCDE_2007_006”在列表中出现了两次，未入库。"},
                      RefusalCase{"IdListedAgainAfterItsOtherLetterCase",
                                  {"ABCDE_2007_006", "abcde_2007_006", "abcde_2007_006"},
                                  "",
                                  "新单元编号“abcde_2007_006”与“ABCDE_2007_006”只有字母大小写"
                                  "不同，未入库。请修改其中一个。"},
                      RefusalCase{"AsciiIdEndingInABlank",
                                  {"ABCDE_2007_06 "},
                                  "",
                                  "新单元编号“ABCDE_2007_06〈U+0020〉”的开头或结尾有空白字符，"
                                  "看不出来也难以再次输入，未入库。请在列表中选中它，输入新的"
                                  "编号后按“修改”。"},
                      RefusalCase{"IdOfBlanksOnly",
                                  {"   "},
                                  "",
                                  "新单元编号“〈U+0020〉 〈U+0020〉”只有空白字符，未入库。请在列表"
                                  "中选中它，输入新的编号后按“修改”。"},
                      RefusalCase{"AsciiIdWithATab",
                                  {"ABCDE\t2007_06"},
                                  "",
                                  "新单元编号“ABCDE〈U+0009〉2007_06”的第 6 个字符 U+0009 是控制"
                                  "字符，这样的编号看不出来也难以再次输入，未入库。请在列表中选中"
                                  "它，输入新的编号后按“修改”。"},
                      RefusalCase{"IdLongerThanTheColumn",
                                  {"ABCDE_2007_0061"},
                                  "",
                                  "新单元编号有 15 个字符（15 字节），超过了计算单元编号能存储的 "
                                  "14 字节（一个汉字占 3 字节），未入库。请在列表中选中它，输入新的"
                                  "编号后按“修改”。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommitTest, NoAnswerForTheMasterRowSendsNothing) {
    // An optional that holds an empty string is itself the answer, whereas nullopt would let the
    // query through to the database. The commit reports this by its return value and doesn't
    // throw.
    host.answer = [](const std::string&) { return std::optional<QString>(QString()); };
    EXPECT_EQ(Commit(ids, "2007"), split::CommitOutcome::NoAnswer);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(db.Dump(), before);
}

}  // namespace
