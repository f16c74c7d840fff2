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

}  // namespace
