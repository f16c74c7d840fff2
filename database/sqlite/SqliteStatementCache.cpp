// Prepared statements of one connection, found by the shape of their text, literals bound.
#include "database/sqlite/SqliteStatementCache.h"

#include <sqlite3.h>

#include <cstring>

#include "database/LiteralParameters.h"

namespace {

// A result column without an alias is named after its expression, which now shows ? where the
// literal stood.
bool NamesAColumnAfterAPlaceholder(sqlite3_stmt* stmt) {
    // One '?' anywhere in a column name is enough: SELECT 'a' becomes SELECT ?, and its column
    // would be called ? instead of 'a'. The name can be null when SQLite runs out of memory, and
    // such a column is passed over.
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        if (name && std::strchr(name, '?')) return true;
    }
    return false;
}

}  // namespace

CachedStatementUse::~CachedStatementUse() {
    Release();
}

// Runs from the destructor and from move assignment. A null stmt_ marks a use that is empty, moved
// from or already released, so a second call does nothing. The values go home last, because
// TakeBack destroys the strings.
void CachedStatementUse::Release() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    stmt_ = nullptr;
    if (home_) home_->TakeBack(std::move(values_));
    home_ = nullptr;
}

CachedStatementUse& CachedStatementUse::operator=(CachedStatementUse&& other) noexcept {
    // Without this test a self-assignment would release the statement it is meant to keep.
    if (this != &other) {
        Release();
        stmt_ = other.stmt_;
        values_ = std::move(other.values_);
        home_ = other.home_;
        other.stmt_ = nullptr;
        other.home_ = nullptr;
    }
    return *this;
}

namespace {

// A value the use keeps until the statement's bindings are cleared: bound without a copy.
int BindKept(sqlite3_stmt* stmt, int parameter, const std::string& value) {
    // SQLITE_STATIC makes SQLite hold the pointer itself, so value must neither move nor change
    // while bound. Parameters count from 1.
    return sqlite3_bind_text(stmt, parameter, value.data(), static_cast<int>(value.size()),
                             SQLITE_STATIC);
}

}  // namespace

SqliteStatementCache::~SqliteStatementCache() {
    for (auto& [shape, entry] : entries_) sqlite3_finalize(entry.stmt);
}

template <class Make>
SqliteStatementCache::Entry* SqliteStatementCache::Find(std::string_view key, Make&& make) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        Entry entry;
        // A failed make stores nothing, so the same shape is tried again next time. An entry
        // without a statement is stored, and spares later calls the attempt.
        if (!make(entry)) return nullptr;  // the text as it stands gives the engine's message
        if (entry.stmt && NamesAColumnAfterAPlaceholder(entry.stmt)) {
            sqlite3_finalize(entry.stmt);
            entry.stmt = nullptr;
        }
        // Makes room before the new entry goes in: its lastUse is still 0, so afterwards it would
        // itself be the oldest. With a capacity of 32, the 33rd shape pushes one out.
        if (entries_.size() >= capacity_) EvictLeastRecentlyUsed();
        found = entries_.emplace(std::string(key), std::move(entry)).first;
    }
    // A running count serves as the clock, so no two entries tie. Entries without a statement are
    // stamped too, and stay while their shape keeps coming.
    found->second.lastUse = ++uses_;
    return found->second.stmt ? &found->second : nullptr;
}

void SqliteStatementCache::TakeBack(CachedStatementUse::Values values) {
    // The longer list is kept; another use may have taken the scratch list meanwhile.
    if (values.capacity() <= scratch_.values.capacity()) return;
    values.clear();
    scratch_.values = std::move(values);
}

CachedStatementUse SqliteStatementCache::Use(const std::string& sql, const Prepare& prepare) {
    return UseShape(
        'E', sql, database::EmptyLiteral::Text,
        [](std::string_view text) { return std::string(text); }, prepare, {}, '.');
}

CachedStatementUse SqliteStatementCache::UseRewritten(
    const std::string& sql, database::EmptyLiteral empty, const Rewrite& rewrite,
    const Prepare& prepare, const database::TableColumnsLookup& numberColumnsOf,
    char decimalSeparator) {
    return UseShape(empty == database::EmptyLiteral::Null ? 'C' : 'Q', sql, empty, rewrite, prepare,
                    numberColumnsOf, decimalSeparator);
}

CachedStatementUse SqliteStatementCache::UseShape(
    char kind, const std::string& sql, database::EmptyLiteral empty, const Rewrite& rewrite,
    const Prepare& prepare, const database::TableColumnsLookup& numberColumnsOf,
    char decimalSeparator) {
    // The shapes of each kind of use (a query, a change, a text as the engine runs it) kept apart.
    const char prefix[] = {'\x02', kind};
    if (!database::ParameteriseLiteralsInto(sql, empty, scratch_,
                                            std::string_view(prefix, sizeof prefix)))
        return {};
    Entry* entry = FindRewritten(sql, empty, rewrite, prepare, numberColumnsOf);
    if (!entry) return {};
    // A text that no number column takes is left to the engine, which refuses it itself.
    if (entry->intoNumberColumns && decimalSeparator != '.')
        database::ReadNumberColumnValues(scratch_.values, entry->numberColumns, decimalSeparator);
    CachedStatementUse use(entry->stmt, std::move(scratch_.values), this);
    const CachedStatementUse::Values& values = use.BoundValues();
    for (std::size_t j = 0; j < entry->sources.size(); ++j) {
        const int parameter = static_cast<int>(j) + 1;
        const int source = entry->sources[j];
        int rc;
        if (source < 0) {
            const std::string& constant = entry->constants[j];
            rc = sqlite3_bind_text(entry->stmt, parameter, constant.data(),
                                   static_cast<int>(constant.size()), SQLITE_TRANSIENT);
        } else if (const std::optional<std::string>& value =
                       values[static_cast<std::size_t>(source)]) {
            rc = BindKept(entry->stmt, parameter, *value);
        } else {
            rc = sqlite3_bind_null(entry->stmt, parameter);
        }
        if (rc != SQLITE_OK) return {};
    }
    return use;
}

SqliteStatementCache::Entry* SqliteStatementCache::FindRewritten(
    const std::string& sql, database::EmptyLiteral empty, const Rewrite& rewrite,
    const Prepare& prepare, const database::TableColumnsLookup& numberColumnsOf) {
    return Find(scratch_.text, [&](Entry& made) {
        try {
            // First sight of the shape: taken apart again without the key's prefix.
            const auto shaped = database::ParameteriseLiterals(sql, empty);
            if (!shaped) return true;  // cannot happen: the same text just came apart
            std::optional<database::EngineShape> engine = database::RewriteShape(*shaped, rewrite);
            if (!engine) return true;  // remembered: this shape goes the long way
            made.stmt = prepare(engine->text);
            if (made.stmt && sqlite3_bind_parameter_count(made.stmt) !=
                                 static_cast<int>(engine->sources.size())) {
                sqlite3_finalize(made.stmt);
                made.stmt = nullptr;
            }
            made.sources = std::move(engine->sources);
            made.constants = std::move(engine->constants);
            if (numberColumnsOf) {
                made.numberColumns = database::NumberColumnsOfValues(*shaped, numberColumnsOf);
                for (const std::string& column : made.numberColumns)
                    made.intoNumberColumns = made.intoNumberColumns || !column.empty();
            }
        } catch (...) {
            return false;
        }
        return true;
    });
}

void SqliteStatementCache::EvictLeastRecentlyUsed() {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest == entries_.end()) return;
    // An entry does not finalize its statement when erased, so this comes first; for an entry
    // without one it does nothing.
    sqlite3_finalize(oldest->second.stmt);
    entries_.erase(oldest);
}
