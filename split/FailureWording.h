#pragma once
// Database failures in the user's words: what happened to which unit and what to do, worded from
// the failure's kind, with the engine's own text after.
#include <string>

#include "database/DatabaseError.h"

namespace split {

// What the failing statement was doing, for the sentence that names it.
struct FailureSubject {
    enum class Step { Reading, Numbering, UnitInsert, ReservesInsert, ReservesDelete, Transaction };
    Step step = Step::Reading;
    // The unit the statement was about; empty when none. Numbering: the stored unit whose ID the
    // numbering could not read a sequence from, when one was found.
    std::string unitId;
};

// The same failure, its kind and engine code kept, its message the Chinese sentence for the kind
// followed by the engine's text. A failure the engine reported after later calls (a pipelined
// write) is worded for the statement it names, a unit or reserves insert or the delete, rather
// than for the step it surfaced in, so the words are the same on every engine.
database::DatabaseError Worded(const database::DatabaseError& error, const FailureSubject& subject);

}  // namespace split
