// The words of each database failure kind join the caller's own: what happened is a sentence of
// its own after a "where", what to do another, and the brief form sits inside an engine's message.
#include <string>

#include <gtest/gtest.h>

#include "database/FailureSentences.h"

namespace {

using database::ErrorKind;
using database::WriteTask;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(FailureSentencesTest, EveryKindIsWordedAsSentencesThatFollowTheCallersWhere) {
    for (int k = 0; k <= static_cast<int>(ErrorKind::Other); ++k) {
        const auto kind = static_cast<ErrorKind>(k);
        SCOPED_TRACE(k);
        for (const WriteTask task : {WriteTask::Split, WriteTask::Undo}) {
            const std::string happened = database::WhatHappened(kind, task);
            EXPECT_TRUE(EndsWith(happened, "。")) << happened;
            const std::string toDo = database::WhatToDo(kind, task);
            EXPECT_TRUE(toDo.empty() || (EndsWith(toDo, "。") && toDo.rfind("请", 0) == 0)) << toDo;
        }
        const std::string brief = database::KindInBrief(kind);
        EXPECT_FALSE(EndsWith(brief, "。")) << brief;
        const bool onlyAFileHasIt = kind == ErrorKind::Moved || kind == ErrorKind::HardLinked ||
                                    kind == ErrorKind::NotFile || kind == ErrorKind::FileSizeLimit;
        EXPECT_EQ(brief.empty(), onlyAFileHasIt || kind == ErrorKind::Other) << brief;
    }
}

// Where the split and the undo advise alike they read alike; the split is pressed again in its
// dialog, the undo from the main window tried again.
TEST(FailureSentencesTest, TheSplitAndTheUndoDifferOnlyInWhatFollowsFromTheirPlace) {
    EXPECT_EQ(database::WhatToDo(ErrorKind::Busy, WriteTask::Split), "请稍后再试。");
    EXPECT_EQ(database::WhatToDo(ErrorKind::Busy, WriteTask::Undo), "请稍后再试。");
    // The next press reconnects with the dialog's state kept: reopening the window is not needed.
    EXPECT_NE(database::WhatToDo(ErrorKind::ConnectionLost, WriteTask::Split).find("再按一次“入库”"),
              std::string::npos);
    EXPECT_EQ(database::WhatToDo(ErrorKind::ConnectionLost, WriteTask::Split).find("重新打开"),
              std::string::npos);
    EXPECT_NE(database::WhatToDo(ErrorKind::ConnectionLost, WriteTask::Undo).find("后再试"),
              std::string::npos);
    EXPECT_EQ(database::WhatHappened(ErrorKind::Damaged, WriteTask::Split),
              database::WhatHappened(ErrorKind::Damaged, WriteTask::Undo));
}

// The split and the undo say a commit in doubt in one sentence each: where, what happened, and what
// to look at before trying again, at the unit named.
TEST(FailureSentencesTest, ACommitInDoubtSaysWhereToLookBeforeTryingAgain) {
    EXPECT_EQ(database::FailureSentence(ErrorKind::CommitInDoubt, WriteTask::Split, "入库时",
                                        "ABCDE_2007_005"),
              "入库时与储量数据库服务器的连接在入库时断开，之后也无法向执行这次入库的服务器问明，"
              "无法确定本次拆分是否已经入库。请先在主窗口中查看计算单元“ABCDE_2007_005”和新单元"
              "是否已经入库，确认没有入库后再按“入库”。");
    EXPECT_EQ(database::FailureSentence(ErrorKind::CommitInDoubt, WriteTask::Undo,
                                        "撤销计算单元“ABCDE_2007_005”的拆分时", "ABCDE_2007_005"),
              "撤销计算单元“ABCDE_2007_005”的拆分时与储量数据库服务器的连接在写入撤销时断开，之后也"
              "无法向执行这次撤销的服务器问明，无法确定撤销是否已经写入。请先查看计算单元"
              "“ABCDE_2007_005”的拆分历史，确认没有撤销后再试。");
    EXPECT_EQ(database::FailureSentence(ErrorKind::Busy, WriteTask::Undo, "撤销时", "X"),
              "撤销时，储量数据库正被其他用户占用，超过了等待时间。请稍后再试。");
}

// A failure worded keeps its kind and code and ends in the engine's text on a line of its own;
// headed as rolled back
// unless it is a commit in doubt, which is not known to be rolled back.
TEST(FailureSentencesTest, ARolledBackFailureIsHeadedAsSuchButACommitInDoubtIsNot) {
    const database::DatabaseError busy(ErrorKind::Busy, 5, "database is locked");
    const database::DatabaseError worded = database::InUserWords(busy, "写入时出错。");
    EXPECT_EQ(worded.Kind(), ErrorKind::Busy);
    EXPECT_EQ(worded.EngineCode(), 5);
    EXPECT_STREQ(worded.what(), "写入时出错。\n数据库的原始信息：database is locked");
    const database::DatabaseError rolledBack = database::RolledBack(worded, "失败：");
    EXPECT_EQ(rolledBack.Kind(), ErrorKind::Busy);
    EXPECT_STREQ(rolledBack.what(), "失败：写入时出错。\n数据库的原始信息：database is locked");
    const database::DatabaseError inDoubt(ErrorKind::CommitInDoubt, 7, "无法确定。");
    EXPECT_STREQ(database::RolledBack(inDoubt, "失败：").what(), "无法确定。");
    EXPECT_EQ(database::RolledBack(inDoubt, "失败：").EngineCode(), 7);
}

TEST(FailureSentencesTest, AnUnansweredQueryIsWordedOneWay) {
    using database::NoAnswerWords;
    EXPECT_EQ(database::UnansweredQuery("核对写入结果", NoAnswerWords::Phrase),
              "数据库没有回答核对写入结果所需的查询");
    EXPECT_EQ(database::UnansweredQuery("读取拆分历史", NoAnswerWords::TryAgain),
              "数据库没有回答读取拆分历史所需的查询，请稍后再试。");
    EXPECT_EQ(database::UnansweredQuery("撤销拆分", NoAnswerWords::NothingChangedTryAgain),
              "数据库没有回答撤销拆分所需的查询，未做任何改动。请稍后再试。");
}

}  // namespace
