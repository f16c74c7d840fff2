#pragma once
// The Chinese words for each kind of reserves-database failure: in brief, as an engine's own
// message names it, and, for a split or its undo, what happened and what the user can do, to
// follow the caller's own "where".
#include <string>
#include <string_view>

#include "database/DatabaseError.h"

namespace database {

// The kind in a few words, as an engine's message begins ("要写入的键值已存在"); empty for the
// kinds only a file can have (Moved, HardLinked, NotFile, FileSizeLimit) and for Other.
std::string KindInBrief(ErrorKind kind);

// What the user was doing when the write failed; the advice differs with it (the split dialog is
// reopened, an undo from the main window is tried again).
enum class WriteTask { Split, Undo };

// What happened, to follow a "where" ("写入新单元“X”时" + …); a full sentence ending in "。",
// except that Busy starts with "，".
std::string WhatHappened(ErrorKind kind, WriteTask task);

// What to do about it, a sentence ending in "。"; empty where the kind leaves nothing to advise
// (Other) or only the caller can say where to look (CommitInDoubt names the caller's unit).
std::string WhatToDo(ErrorKind kind, WriteTask task);

// The whole sentence for a failed split or undo: where + what happened + what to do, and for a
// commit in doubt where to look, at unitId's units, before trying again.
std::string FailureSentence(ErrorKind kind, WriteTask task, std::string_view where,
                            std::string_view unitId);

// The failure, its kind and engine code kept, its message sentence followed by the engine's own
// text on a line of its own ("数据库的原始信息：…").
DatabaseError InUserWords(const DatabaseError& error, const std::string& sentence);

// A failure that rolled a write back, its message after head ("入库失败，…："); a commit in doubt
// is not known to be rolled back and is returned as it is.
DatabaseError RolledBack(const DatabaseError& error, std::string_view head);

// A query the database gave no answer to (an empty packet): "数据库没有回答" + what the query was
// for + "所需的查询", as a phrase for the caller's own sentence, or as a sentence that asks to try
// again, saying first where the caller was about to write that nothing was changed.
enum class NoAnswerWords { Phrase, TryAgain, NothingChangedTryAgain };
std::string UnansweredQuery(std::string_view purpose, NoAnswerWords words);

}  // namespace database
