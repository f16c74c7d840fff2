// Prepared statements of one connection, found by the shape of their text, literals bound.
#include "database/sqlite/SqliteStatementCache.h"

#include <sqlite3.h>

#include <cstring>

#include "database/LiteralParameters.h"

namespace {

// A result column without an alias is named after its expression, which now shows ? where the
// literal stood.
bool NamesAColumnAfterAPlaceholder(sqlite3_stmt* stmt) {
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        if (name && std::strchr(name, '?')) return true;
    }
    return false;
}

}  // namespace

CachedStatementUse::~CachedStatementUse() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

SqliteStatementCache::~SqliteStatementCache() {
    for (auto& [shape, entry] : entries_) sqlite3_finalize(entry.stmt);
}

CachedStatementUse SqliteStatementCache::Use(const std::string& sql, const Prepare& prepare) {
    const auto shaped = database::ParameteriseLiterals(sql, database::EmptyLiteral::Text,
                                                       database::Placeholder::QuestionMark);
    if (!shaped) return {};
    auto found = entries_.find(shaped->text);
    if (found == entries_.end()) {
        Entry entry;
        try {
            entry.stmt = prepare(shaped->text);
        } catch (...) {
            return {};  // the text as it stands gives the engine's message
        }
        if (entry.stmt &&
            (NamesAColumnAfterAPlaceholder(entry.stmt) ||
             sqlite3_bind_parameter_count(entry.stmt) != static_cast<int>(shaped->values.size()))) {
            sqlite3_finalize(entry.stmt);
            entry.stmt = nullptr;
        }
        if (entries_.size() >= capacity_) EvictLeastRecentlyUsed();
        found = entries_.emplace(shaped->text, entry).first;
    }
    found->second.lastUse = ++uses_;
    sqlite3_stmt* stmt = found->second.stmt;
    if (!stmt) return {};
    CachedStatementUse use(stmt);
    for (std::size_t i = 0; i < shaped->values.size(); ++i) {
        const std::string& value = *shaped->values[i];  // a query's '' stays an empty text
        if (sqlite3_bind_text(stmt, static_cast<int>(i) + 1, value.data(),
                              static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            return {};
    }
    return use;
}

void SqliteStatementCache::EvictLeastRecentlyUsed() {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest == entries_.end()) return;
    sqlite3_finalize(oldest->second.stmt);
    entries_.erase(oldest);
}
