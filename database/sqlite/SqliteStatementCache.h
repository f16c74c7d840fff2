#pragma once
// The reserves statements of one SQLite connection prepared once per shape: a split sends
// thousands of statements that differ only in the unit IDs and quantities they carry, and parsing
// each text anew cost more than running it. The text literals are bound as parameters instead.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/ClientNumberLiterals.h"
#include "database/LiteralParameters.h"

struct sqlite3;
struct sqlite3_stmt;
class SqliteStatementCache;

// One use of a cached statement, its literals bound; resets the statement when it ends, so that
// no finished query keeps a read transaction open, and clears its bindings before the values they
// point at go. Empty when the statement is not cached. Ends before the cache it came from.
class CachedStatementUse {
public:
    using Values = std::vector<std::optional<std::string>>;

    CachedStatementUse() = default;
    // values: what the statement's parameters are bound to without a copy; kept for the use, and
    // handed back to home (when given) at its end, so that the next statement fills the same list.
    explicit CachedStatementUse(sqlite3_stmt* stmt, Values values = {},
                                SqliteStatementCache* home = nullptr)
        : stmt_(stmt), values_(std::move(values)), home_(home) {}
    ~CachedStatementUse();
    // Moving the values keeps each string where it is, so the bindings stay valid.
    CachedStatementUse(CachedStatementUse&& other) noexcept
        : stmt_(other.stmt_), values_(std::move(other.values_)), home_(other.home_) {
        other.stmt_ = nullptr;
        other.home_ = nullptr;
    }
    CachedStatementUse(const CachedStatementUse&) = delete;
    CachedStatementUse& operator=(const CachedStatementUse&) = delete;
    CachedStatementUse& operator=(CachedStatementUse&& other) noexcept;

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }
    const Values& BoundValues() const { return values_; }

private:
    void Release();
    sqlite3_stmt* stmt_ = nullptr;
    Values values_;
    SqliteStatementCache* home_ = nullptr;
};

class SqliteStatementCache {
public:
    // Prepares exactly one statement of a text or raises; the caller owns what it returns.
    using Prepare = std::function<sqlite3_stmt*(const std::string& text)>;
    // The engine's dialect rewrite of a statement.
    using Rewrite = std::function<std::string(std::string_view sql)>;

    explicit SqliteStatementCache(std::size_t capacity = 32) : capacity_(capacity) {}
    ~SqliteStatementCache();  // finalizes every statement: call before the connection closes
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    // The statement sql as the plug-in wrote it, before the dialect rewrite: its shape is found,
    // and rewritten once when first seen, with the literals bound (empty: '' as text or as NULL).
    // rewrite must treat every text literal alike, whatever it holds. A value that goes alone
    // into a number column of numberColumnsOf (when given) is read with decimalSeparator, as
    // database/ClientNumberLiterals.h reads a literal. Empty, and the caller prepares the
    // rewritten text as it stands, when the statement cannot be taken apart, its shape does not
    // prepare (the caller then reports the engine's own message about the text), or a result
    // column would be named after a placeholder instead of the literal it stood for.
    CachedStatementUse UseRewritten(const std::string& sql, database::EmptyLiteral empty,
                                    const Rewrite& rewrite, const Prepare& prepare,
                                    const database::TableColumnsLookup& numberColumnsOf = {},
                                    char decimalSeparator = '.');

    // The same for sql already in the engine's dialect, its '' kept as text.
    CachedStatementUse Use(const std::string& sql, const Prepare& prepare);

    std::size_t Size() const { return entries_.size(); }

private:
    friend class CachedStatementUse;
    struct Entry {
        sqlite3_stmt* stmt = nullptr;  // nullptr: the shape is prepared as text every time
        std::uint64_t lastUse = 0;
        // For a rewritten shape: what each parameter takes (see database::EngineShape).
        std::vector<int> sources;
        std::vector<std::string> constants;
        // By the statement's value: the number column it goes into alone, or empty.
        std::vector<std::string> numberColumns;
        bool intoNumberColumns = false;  // any of them
    };
    // Shapes are looked up as they stand in scratch_, without a key string built for each.
    struct ShapeHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view shape) const {
            return std::hash<std::string_view>{}(shape);
        }
    };
    // The entry of key, made by make (bool(Entry&)) on first sight; nullptr when it is not to
    // be used.
    template <class Make>
    Entry* Find(std::string_view key, Make&& make);
    // UseRewritten for a kind of use: 'Q' a query, 'C' a change, 'E' a text as the engine runs it.
    CachedStatementUse UseShape(char kind, const std::string& sql, database::EmptyLiteral empty,
                                const Rewrite& rewrite, const Prepare& prepare,
                                const database::TableColumnsLookup& numberColumnsOf,
                                char decimalSeparator);
    // The entry of the rewritten shape in scratch_ (taken from sql), made on first sight.
    Entry* FindRewritten(const std::string& sql, database::EmptyLiteral empty,
                         const Rewrite& rewrite, const Prepare& prepare,
                         const database::TableColumnsLookup& numberColumnsOf);
    void EvictLeastRecentlyUsed();
    // The values list of a use that ended, kept for the next statement's values.
    void TakeBack(CachedStatementUse::Values values);

    std::size_t capacity_;
    std::uint64_t uses_ = 0;
    std::unordered_map<std::string, Entry, ShapeHash, std::equal_to<>> entries_;
    // The shape of the statement at hand; its buffers serve every statement of the connection.
    // Its values list goes with each use and comes back when the use ends.
    database::ParameterisedStatement scratch_;
};
