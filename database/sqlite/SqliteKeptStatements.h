#pragma once
// Statements that a connection's split-history procedures run again and again, prepared once and
// kept with the connection: a procedure called for each of a thousand new units would otherwise
// prepare the same few statements a thousand times.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace database::sqlite {

// The kept statements of one connection, from construction until destruction, which must come
// before the connection closes (a statement left unfinalized keeps the file open). At most one
// for a connection at a time.
class KeptStatements {
public:
    explicit KeptStatements(sqlite3* db);
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

private:
    friend sqlite3_stmt* TakeStatement(sqlite3* db, const std::string& sql);
    friend void GiveBackStatement(sqlite3* db, sqlite3_stmt* stmt);
    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
        std::uint64_t lastUse = 0;
    };
    // Texts that carry a record's number are met once: the least recently used free statement
    // makes room.
    static constexpr std::size_t kCapacity = 32;
    sqlite3* db_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t uses_ = 0;
};

// A prepared statement of sql on db, its bindings clear: the one db keeps, where it keeps
// statements and that one is not in use, else one prepared for this use alone. nullptr when sql
// does not prepare (db holds the engine's message).
sqlite3_stmt* TakeStatement(sqlite3* db, const std::string& sql);

// Ends the use of a statement from TakeStatement: a kept one is reset for its next use, any other
// finalized. Null is ignored.
void GiveBackStatement(sqlite3* db, sqlite3_stmt* stmt);

}  // namespace database::sqlite
