// The split history's tables in each engine's words.
#include "database/SplitHistorySchema.h"

#include "database/SplitHistoryCatalogue.h"

namespace database {
namespace {

// Turns the catalogue's table lists into the SQL that creates them. CreateTable and CreateIndexes
// build the text both engines share; the callers pass in what differs: type names, schema prefix
// and table ending. SQLite gets one script, PostgreSQL a list of single statements, and in both a
// table precedes its indexes, which need it to exist.
const char* SqliteType(HistoryType type) {
    switch (type) {
        case HistoryType::Whole:
            return "INTEGER";
        case HistoryType::Number:
            return "REAL";
        case HistoryType::Text:
            break;
    }
    return "TEXT";
}

// Text compares byte by byte, as in the reserves tables.
const char* PostgresType(HistoryType type) {
    switch (type) {
        case HistoryType::Whole:
            return "bigint";
        case HistoryType::Number:
            return "double precision";
        case HistoryType::Text:
            break;
    }
    return "text COLLATE \"C\"";
}

// The suffix directly follows the closing bracket, so it brings its own leading blank.
template <class TypeOf>
std::string CreateTable(const HistoryTable& table, const std::string& prefix, TypeOf typeOf,
                        const char* suffix) {
    std::string sql = "CREATE TABLE " + prefix + table.name + "(";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += std::string(table.columns[i].name) + " " + typeOf(table.columns[i].type);
    }
    // AJCL49B, with 2, gets PRIMARY KEY (CFJL_ID, XH); with 0 the clause is left out, since empty
    // brackets would not parse.
    if (table.primaryKeyColumns > 0) {
        sql += ", PRIMARY KEY (";
        for (std::size_t i = 0; i < table.primaryKeyColumns; ++i)
            sql += std::string(i > 0 ? ", " : "") + table.columns[i].name;
        sql += ")";
    }
    return sql + ")" + suffix;
}

// The index name stays without prefix because PostgreSQL accepts no schema there: CREATE INDEX
// AJCL49A_JSDY_ID ON public.AJCL49A(JSDY_ID).
std::vector<std::string> CreateIndexes(const HistoryTable& table, const std::string& prefix) {
    std::vector<std::string> statements;
    for (const char* column : table.indexedColumns)
        statements.push_back("CREATE INDEX " + std::string(table.name) + "_" + column + " ON " +
                             prefix + table.name + "(" + column + ")");
    return statements;
}

}  // namespace

std::string SqliteSplitHistorySchema() {
    std::string script;
    for (const HistoryTable* table : kHistoryTables) {
        // STRICT makes SQLite refuse a value that does not convert to its column's type.
        script += CreateTable(*table, "", SqliteType, " STRICT") + ";\n";
        for (const std::string& index : CreateIndexes(*table, "")) script += index + ";\n";
    }
    return script;
}

std::vector<std::string> PostgresSplitHistoryStatements() {
    std::vector<std::string> statements;
    for (const HistoryTable* table : kHistoryTables) {
        // Naming the schema keeps the tables independent of the session's search_path.
        statements.push_back(CreateTable(*table, "public.", PostgresType, ""));
        for (std::string& index : CreateIndexes(*table, "public."))
            statements.push_back(std::move(index));
    }
    return statements;
}

}  // namespace database
