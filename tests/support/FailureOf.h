// The database failure an action raised, so that a test can judge its kind and words.
#pragma once

#include <optional>

#include "database/DatabaseError.h"

// What the action raised as a database failure, or nullopt when it raised nothing.
template <class Action>
std::optional<database::DatabaseError> FailureOf(Action action) {
    try {
        action();
    } catch (const database::DatabaseError& e) {
        return e;
    }
    return std::nullopt;
}
