#pragma once
// The Chinese words for each kind of reserves-database failure: in brief, as an engine's own
// message names it, and, for a split or its undo, what happened and what the user can do, to
// follow the caller's own "where".
#include <string>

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

}  // namespace database
