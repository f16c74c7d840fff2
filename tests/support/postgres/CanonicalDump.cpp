// One text for the stored reserves of an SQLite file or a PostgreSQL database.
#include "support/postgres/CanonicalDump.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/postgres/TestServerDatabase.h"

namespace {

// Both overloads walk this list, so their sections come in the same order and the dumps can be
// compared as whole strings.
constexpr const char* kTables[] = {"AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"};

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// independent of locale: 5.0 gives "5", 100000 gives "1e+05". It adds no terminator, so the string
// is built from the end pointer.
std::string Shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A number, in whatever text an engine wrote it, as one text.
std::string Canonical(std::string_view text) {
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number within double's range. "2.50" becomes "2.5" and "007"
    // becomes "7", while "12 t", "1e999" and empty text stay as they are.
    if (!text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size())
        return Shortest(value);
    return std::string(text);
}

// Neither query orders its rows, so they are sorted here, after their values have been made
// canonical.
std::string Joined(const std::string& table, std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    std::string dump = "== " + table + "\n";
    for (const std::string& row : rows) dump += row + "\n";
    return dump;
}

}  // namespace

std::string CanonicalDump(const std::string& sqlitePath) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + sqlitePath);
    std::string dump;
    for (const char* table : kTables) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &stmt, nullptr);
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_NULL:
                        row += "<null>";
                        break;
                    case SQLITE_FLOAT:
                    case SQLITE_INTEGER:
                        // Integers go through double too, so a column stored as 5 in one engine
                        // and 5.0 in the other compares equal. Above 2^53, neighbouring integers
                        // can fall together.
                        row += Shortest(sqlite3_column_double(stmt, i));
                        break;
                    default:
                        row +=
                            Canonical(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                }
                row += "|";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        dump += Joined(table, rows);
    }
    sqlite3_close(db);
    return dump;
}

// Values arrive here as text without a type, so each goes through Canonical. SELECT * follows the
// declared column order, which must therefore match the SQLite schema's for equal dumps.
std::string CanonicalDump(TestServerDatabase& server) {
    std::string dump;
    for (const char* table : kTables) {
        std::vector<std::string> rows;
        for (const auto& values : server.Rows(std::string("SELECT * FROM ") + table)) {
            std::string row;
            for (const std::string& value : values) row += Canonical(value) + "|";
            rows.push_back(row);
        }
        dump += Joined(table, rows);
    }
    return dump;
}
