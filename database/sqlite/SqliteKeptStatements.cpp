/*
 * Lends prepared statements by SQL text, from a set of at most 32 kept for each connection. A
 * KeptStatements object enters itself in a process-wide registry, where TakeStatement and
 * GiveBackStatement find it by the connection's handle. A kept statement must be given back before
 * that object is destroyed, as the destructor finalizes even those in use.
 */
#include "database/sqlite/SqliteKeptStatements.h"

#include <mutex>

namespace database::sqlite {
namespace {

// Each connection's kept statements; SQLite 3.40 has no data of the client's own on a connection.
std::mutex registryMutex;
// Callers hold registryMutex for as long as they use the map.
std::unordered_map<sqlite3*, KeptStatements*>& Registry() {
    static std::unordered_map<sqlite3*, KeptStatements*> registry;
    return registry;
}

KeptStatements* KeptOf(sqlite3* db) {
    const std::lock_guard lock(registryMutex);
    const auto found = Registry().find(db);
    return found == Registry().end() ? nullptr : found->second;
}

sqlite3_stmt* PrepareAlone(sqlite3* db, const std::string& sql, unsigned flags) {
    sqlite3_stmt* stmt = nullptr;
    // The length counts the terminating NUL, which spares SQLite a copy of the text.
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()) + 1, flags, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

}  // namespace

KeptStatements::KeptStatements(sqlite3* db) : db_(db) {
    const std::lock_guard lock(registryMutex);
    Registry()[db] = this;
}

KeptStatements::~KeptStatements() {
    {
        const std::lock_guard lock(registryMutex);
        Registry().erase(db_);
    }
    for (auto& [sql, entry] : entries_) sqlite3_finalize(entry.stmt);
}

sqlite3_stmt* TakeStatement(sqlite3* db, const std::string& sql) {
    KeptStatements* kept = KeptOf(db);
    if (!kept) return PrepareAlone(db, sql, 0);
    auto found = kept->entries_.find(sql);
    if (found != kept->entries_.end()) {
        // A nested use of the same text gets a statement of its own, since sharing one would
        // disturb the outer use's rows and bindings.
        if (found->second.inUse) return PrepareAlone(db, sql, 0);
        found->second.inUse = true;
        found->second.lastUse = ++kept->uses_;
        return found->second.stmt;
    }
    if (kept->entries_.size() >= KeptStatements::kCapacity) {
        auto oldest = kept->entries_.end();
        for (auto i = kept->entries_.begin(); i != kept->entries_.end(); ++i)
            if (!i->second.inUse &&
                (oldest == kept->entries_.end() || i->second.lastUse < oldest->second.lastUse))
                oldest = i;
        // With all 32 in use nothing can be evicted, so this statement stays outside the set and
        // is finalized when given back.
        if (oldest == kept->entries_.end()) return PrepareAlone(db, sql, 0);
        sqlite3_finalize(oldest->second.stmt);
        kept->entries_.erase(oldest);
    }
    sqlite3_stmt* stmt = PrepareAlone(db, sql, SQLITE_PREPARE_PERSISTENT);
    if (!stmt) return nullptr;
    kept->entries_.emplace(sql, KeptStatements::Entry{stmt, true, ++kept->uses_});
    return stmt;
}

void GiveBackStatement(sqlite3* db, sqlite3_stmt* stmt) {
    if (!stmt) return;
    if (KeptStatements* kept = KeptOf(db))
        for (auto& [sql, entry] : kept->entries_)
            if (entry.stmt == stmt) {
                sqlite3_reset(stmt);
                // A reset alone leaves the bound values in place.
                sqlite3_clear_bindings(stmt);
                entry.inUse = false;
                return;
            }
    sqlite3_finalize(stmt);
}

}  // namespace database::sqlite
