// The schema of a reserves file against the one a new reserves file gets: the reference is made
// from the same DDL in memory, so the expected tables, columns, keys and indexes have one source.
#include "database/sqlite/SqliteSchemaCheck.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/sqlite/SqliteFailure.h"
#include "platform/QuotedName.h"

namespace database::sqlite {
namespace {

using platform::Quoted;

// One shape serves two uses: a column of a table or view, and a key column of an index. For an
// index key the type field holds the collation name and primaryKeyPosition stays 0.
struct Column {
    std::string name;
    std::string type;
    // Counts from 1 in the order the key names its columns, not the table's order: PRIMARY KEY (b,
    // a) gives b 1 and a 2.
    int primaryKeyPosition = 0;  // 0: not part of the primary key
};

struct Index {
    std::string name;
    std::string origin;  // "c" made by CREATE INDEX, "u" by UNIQUE, "pk" by PRIMARY KEY
    bool unique = false;
    bool partial = false;
    std::vector<Column> keys;  // name and collation (in type) of each key column, in order
};

// Only the reference side is held in this form; the file's side is read object by object during
// the comparison. A view's index list stays empty.
struct SchemaObject {
    std::string name;
    std::string kind;  // "table" or "view"
    std::vector<Column> columns;
    std::vector<Index> indexes;
};

// Owns one prepared statement and turns SQLite errors into exceptions. It has to end before its
// connection closes, since sqlite3_close refuses while a statement is still open.
class Query {
public:
    Query(sqlite3* db, const char* sql, const std::string& argument = {}) : db_(db) {
        // The destructor does not run when the constructor throws; nothing leaks, because SQLite
        // sets stmt_ to null when preparing fails.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw FailureOf(db);
        // An empty argument leaves ?1 unbound, which SQLite reads as NULL. SQLITE_TRANSIENT makes
        // SQLite take its own copy, so the argument need not outlive the constructor.
        if (!argument.empty()) sqlite3_bind_text(stmt_, 1, argument.c_str(), -1, SQLITE_TRANSIENT);
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Text and Int are valid only after this has returned true, and read the row it stepped to.
    bool Next() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw FailureOf(db_);
    }
    // The text is copied out because SQLite's pointer lasts only until the next step. NULL comes
    // back as an empty string, as for the name of an index key that is an expression.
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? text : "";
    }
    int Int(int column) const { return sqlite3_column_int(stmt_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Folds ASCII letters only, the way SQLite itself matches identifiers, so a file that spells a
// column in another case still passes.
bool SameName(const std::string& a, const std::string& b) {
    return sqlite3_stricmp(a.c_str(), b.c_str()) == 0;
}

const char* KindWord(const std::string& kind) {
    return kind == "view" ? "视图" : "表";
}

std::vector<Column> ColumnsOf(sqlite3* db, const std::string& object) {
    std::vector<Column> columns;
    // table_xinfo also lists generated columns, which would shift a positional insert.
    Query query(db, "SELECT name, type, pk FROM pragma_table_xinfo(?1) ORDER BY cid", object);
    while (query.Next()) columns.push_back({query.Text(0), query.Text(1), query.Int(2)});
    return columns;
}

std::vector<Index> IndexesOf(sqlite3* db, const std::string& table) {
    std::vector<Index> indexes;
    {
        Query list(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)",
                   table);
        // The fields are not in the order of the SELECT: origin is result column 2 and goes before
        // unique, result column 1.
        while (list.Next())
            indexes.push_back({list.Text(0), list.Text(2), list.Int(1) != 0, list.Int(3) != 0, {}});
    }
    for (Index& index : indexes) {
        // SQLite appends the rowid or primary key columns to an index to find the table row; key =
        // 1 leaves them out. Without it an index on one column would count two keys, and the size
        // test for a primary key would compare the wrong numbers.
        Query keys(db, "SELECT name, coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno",
                   index.name);
        while (keys.Next()) index.keys.push_back({keys.Text(0), keys.Text(1), 0});
    }
    return indexes;
}

// The tables and views of the reference schema, with their columns and indexes.
std::vector<SchemaObject> ReferenceObjects(const char* referenceSchema) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a connection that must be closed; closing a null one
        // does nothing.
        sqlite3_close(db);
        throw DatabaseError(ErrorKind::Other, SQLITE_NOMEM, "数据库错误：内存不足");
    }
    // Declared before any Query on this connection, so it is destroyed after them, on the normal
    // path and when something throws.
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    if (sqlite3_exec(db, referenceSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw FailureOf(db);
    std::vector<SchemaObject> objects;
    {
        // The underscore is a LIKE wildcard, so it is escaped to match only names that begin with
        // sqlite_, SQLite's own tables. In this fresh database rowid order is creation order, so
        // objects are compared in the order of the DDL.
        Query list(db,
                   "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') AND name "
                   "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
        while (list.Next()) objects.push_back({list.Text(0), list.Text(1), {}, {}});
    }
    for (SchemaObject& object : objects) {
        object.columns = ColumnsOf(db, object.name);
        if (object.kind == "table") object.indexes = IndexesOf(db, object.name);
    }
    return objects;
}

std::string NameList(const std::vector<Column>& columns) {
    std::string list;
    for (const Column& column : columns) list += (list.empty() ? "" : ", ") + column.name;
    return list;
}

// Lists the key columns in key order, or gives an empty string when there is no key. With a at
// position 2, b at 1 and c at 0, keys holds a and b; position 1 picks b and position 2 picks a,
// giving "b, a".
std::string PrimaryKeyOf(const std::vector<Column>& columns) {
    std::vector<const Column*> keys;
    for (const Column& column : columns)
        if (column.primaryKeyPosition > 0) keys.push_back(&column);
    std::string list;
    for (std::size_t position = 1; position <= keys.size(); ++position)
        for (const Column* key : keys)
            if (key->primaryKeyPosition == static_cast<int>(position))
                list += (list.empty() ? "" : ", ") + key->name;
    return list;
}

// Compares one object at a time and throws at the first difference, so each step can count on what
// the earlier ones established. It keeps a reference to location, which must outlive it.
class SchemaComparison {
public:
    SchemaComparison(sqlite3* db, const std::string& location) : db_(db), location_(location) {}

    void Check(const SchemaObject& expected) {
        const std::string found = FindObject(expected);
        const std::vector<Column> columns = ReadColumns(expected, found);
        CheckColumns(expected, columns);
        if (expected.kind != "table") return;
        CheckPrimaryKey(expected, columns);
        const std::vector<Index> indexes = IndexesOf(db_, found);
        for (const Index& needed : expected.indexes) CheckIndex(expected, needed, indexes);
    }

private:
    // Being noreturn lets ReadColumns end in its catch block without a return value.
    [[noreturn]] void Differs(const std::string& what) const {
        throw DatabaseError(
            ErrorKind::Schema, 0,
            "储量数据库" + Quoted(location_) + what + "，与储量数据库应有的结构不符");
    }

    // The object's name as the file spells it.
    std::string FindObject(const SchemaObject& expected) {
        // The kind is not part of the filter, so a view standing where a table is wanted is
        // reported as the wrong kind, not as missing. Tables and views share one namespace in
        // SQLite, so one row is enough.
        Query find(db_,
                   "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') AND "
                   "name = ?1 COLLATE NOCASE",
                   expected.name);
        if (!find.Next()) {
            throw DatabaseError(ErrorKind::Schema, 0,
                                "储量数据库" + Quoted(location_) + "缺少" +
                                    KindWord(expected.kind) + " " + expected.name);
        }
        const std::string kind = find.Text(1);
        if (kind != expected.kind) {
            Differs("的 " + expected.name + " 应为" + KindWord(expected.kind) + "，实为" +
                    KindWord(kind));
        }
        return find.Text(0);
    }

    std::vector<Column> ReadColumns(const SchemaObject& expected, const std::string& found) {
        try {
            return ColumnsOf(db_, found);
        } catch (const DatabaseError& e) {
            // A view over a column that is not there cannot even list its own columns.
            Differs("的" + std::string(KindWord(expected.kind)) + " " + expected.name +
                    " 无法读取（" + e.what() + "）");
        }
    }

    void CheckColumns(const SchemaObject& expected, const std::vector<Column>& columns) const {
        const std::string object =
            "的" + std::string(KindWord(expected.kind)) + " " + expected.name + " ";
        const std::string lists =
            "（应依次为 " + NameList(expected.columns) + "；实为 " + NameList(columns) + "）";
        // Names come before the count, so a column missing in the middle is named by its place:
        // with a, b, c expected and a, c found, column 2 is reported. A surplus column at the end
        // passes this loop and fails the count below.
        for (std::size_t i = 0; i < expected.columns.size() && i < columns.size(); ++i) {
            if (!SameName(expected.columns[i].name, columns[i].name)) {
                Differs(object + "第 " + std::to_string(i + 1) + " 列应为 " +
                        expected.columns[i].name + "，实为 " + columns[i].name + lists);
            }
        }
        if (columns.size() != expected.columns.size()) {
            Differs(object + "应有 " + std::to_string(expected.columns.size()) + " 列，实有 " +
                    std::to_string(columns.size()) + " 列" + lists);
        }
        // The counts are equal from here on, so one index is in range for both lists.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The declared type decides whether a value reaches the dialog as number or text.
            if (!SameName(expected.columns[i].type, columns[i].type)) {
                Differs(object + "的列 " + expected.columns[i].name + " 应为 " +
                        (expected.columns[i].type.empty() ? "无类型" : expected.columns[i].type) +
                        "，实为 " + (columns[i].type.empty() ? "无类型" : columns[i].type));
            }
        }
    }

    void CheckPrimaryKey(const SchemaObject& expected, const std::vector<Column>& columns) const {
        const std::string wanted = PrimaryKeyOf(expected.columns);
        const std::string actual = PrimaryKeyOf(columns);
        // Covers two tables without a key as well, both lists being empty. Order counts: "a, b"
        // and "b, a" differ.
        if (SameName(wanted, actual)) return;
        const std::string table = "的表 " + expected.name + " ";
        if (wanted.empty()) Differs(table + "不应有主键，实有主键 " + actual);
        Differs(table + "应以 " + wanted + " 为主键，" +
                (actual.empty() ? std::string("实际没有主键") : "实际主键为 " + actual));
    }

    // The lookups need an index whose first key column is the one they look up, with the same
    // collation, covering every row (no WHERE); the name does not matter. A primary key's index
    // must have exactly the key's columns and collations, as it keeps the unit IDs unique.
    void CheckIndex(const SchemaObject& expected, const Index& needed,
                    const std::vector<Index>& indexes) const {
        if (needed.keys.empty()) return;
        // An INTEGER PRIMARY KEY of an ordinary table is the rowid and has no index of its own, so
        // it never gets here; CheckPrimaryKey alone covers it.
        const bool primary = needed.origin == "pk";
        for (const Index& index : indexes) {
            if (index.partial || index.keys.empty()) continue;
            if (primary && (index.origin != "pk" || index.keys.size() != needed.keys.size()))
                continue;
            // For a lookup index on (a, b), an index on (a) or (a, c) will do, while one on (b, a)
            // will not. A primary key is compared over all its columns.
            const std::size_t compared = primary ? needed.keys.size() : 1;
            bool same = true;
            for (std::size_t i = 0; i < compared && same; ++i) {
                // Here type is the collation: SQLite can use an index for a text comparison only
                // when both have the same one.
                same = SameName(index.keys[i].name, needed.keys[i].name) &&
                       SameName(index.keys[i].type, needed.keys[i].type);
            }
            if (same) return;
        }
        if (primary) {
            Differs("的表 " + expected.name + " 的主键 " + NameList(needed.keys) +
                    " 缺少唯一索引，或排序规则不是 " + needed.keys[0].type);
        }
        Differs("的表 " + expected.name + " 缺少以列 " + needed.keys[0].name + "（排序规则 " +
                needed.keys[0].type + "）开头、不带 WHERE 条件的索引（如 " + needed.name + "）");
    }

    sqlite3* db_;
    const std::string& location_;
};

}  // namespace

void CheckReservesSchema(sqlite3* db, const std::string& location, const char* referenceSchema) {
    // Built on the first call and kept for the life of the process, so referenceSchema is read
    // only then and every call must pass the same DDL. If building it throws, the next call tries
    // again.
    static const std::vector<SchemaObject> reference = ReferenceObjects(referenceSchema);
    SchemaComparison comparison(db, location);
    for (const SchemaObject& object : reference) comparison.Check(object);
}

bool CheckSplitHistorySchema(sqlite3* db, const std::string& location,
                             const std::string& historySchema) {
    // A reference of its own, kept like the one in CheckReservesSchema, so historySchema too must
    // be the same on every call.
    static const std::vector<SchemaObject> reference = ReferenceObjects(historySchema.c_str());
    bool anyThere = false;
    for (const SchemaObject& object : reference) {
        Query find(db,
                   "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND "
                   "name = ?1 COLLATE NOCASE",
                   object.name);
        // A name match of either kind counts, so a view with a history table's name leads to the
        // full check, which then reports the wrong kind.
        if (find.Next()) anyThere = true;
    }
    if (!anyThere) return false;
    // Once one of them is there, all of them must be, each as a new file has it.
    SchemaComparison comparison(db, location);
    // If the file has one of two history tables, anyThere is true and this loop raises for the
    // absent one instead of treating the file as having no history.
    for (const SchemaObject& object : reference) comparison.Check(object);
    return true;
}

}  // namespace database::sqlite
