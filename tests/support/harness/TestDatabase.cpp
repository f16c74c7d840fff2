/*
 * Keeps one raw SQLite connection to a file that SqliteReservesDatabase has just created, so that
 * tests can write rows past that class and read back what is stored. Exec and Rows run the SQL;
 * Scalar, Dump, Arrange and RemoveHistoryCapture build on them. ExactReservesDump steps its own
 * statements, since Rows turns each value into text and loses its storage class.
 */
#include "TestDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "database/SplitHistoryCatalogue.h"
#include "database/sqlite/SqliteReservesDatabase.h"

TestDatabase::TestDatabase() {
    path_ = dir_.filePath("reserves.db").toStdString();
    { SqliteReservesDatabase create(path_, ReservesDatabase::OpenMode::CreateEmpty); }
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open test database");
    // Waits up to five seconds for a lock held by another connection to the file, instead of
    // failing at once.
    sqlite3_busy_timeout(db_, 5000);
}

// The connection closes before the members are destroyed, so this handle no longer holds the file
// when dir_ removes its folder.
TestDatabase::~TestDatabase() {
    sqlite3_close(db_);
}

void TestDatabase::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

void TestDatabase::RemoveHistoryCapture() {
    // Rows has read the whole list before the first DROP, so no open SELECT stands in the way of
    // the schema change. The tables are dropped without IF EXISTS: a second call throws.
    for (const auto& trigger : Rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                    "name LIKE 'AJCL4%'"))
        Exec("DROP TRIGGER " + trigger[0]);
    Exec("DROP TABLE AJCL49K");
    for (const char* table : {"AJCL49H", "AJCL49E", "AJCL49P", "AJCL49S"})
        Exec(std::string("DROP TABLE ") + table);
}

void TestDatabase::Arrange(const std::string& sql) {
    // A file has no switch for its triggers: the history's (the capture and the guards) are set
    // aside for the one statement and made again, all in one transaction.
    Exec("SAVEPOINT arrange");
    // The CREATE text is fetched along with the name, because a dropped trigger's row leaves
    // sqlite_master and could not be read afterwards.
    const auto triggers =
        Rows("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'AJCL4%'");
    for (const auto& trigger : triggers) Exec("DROP TRIGGER " + trigger[0]);
    Exec(sql);
    for (const auto& trigger : triggers) Exec(trigger[1]);
    // Outside a transaction this commits; inside one the test has begun, the changes stay part of
    // it.
    Exec("RELEASE arrange");
}

// Runs only the first statement in sql. NULL becomes "<null>", while an empty string stays empty.
std::vector<std::vector<std::string>> TestDatabase::Rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::string TestDatabase::Scalar(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

std::string TestDatabase::Dump() {
    std::string dump;
    for (const char* table : {"AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"}) {
        dump += std::string("== ") + table + "\n";
        for (const auto& row : Rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
            for (const auto& value : row) dump += value + "|";
            dump += "\n";
        }
    }
    // The split history, when the file keeps one, rolls back with the split.
    for (const database::HistoryTable* table : database::kHistoryTables) {
        if (Scalar(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + table->name +
                   "'") == "0")
            continue;
        dump += std::string("== ") + table->name + "\n";
        for (const auto& row :
             Rows(std::string("SELECT * FROM ") + table->name + " ORDER BY rowid")) {
            for (const auto& value : row) dump += value + "|";
            dump += "\n";
        }
    }
    return dump;
}

// Tells apart values that look alike as text: the integer 100 is written int:100, the text '100'
// is text:100, and the float 100.0 is real:4059000000000000, its bits in hex.
std::string TestDatabase::ExactReservesDump() {
    std::string dump;
    for (const char* table : {"AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"}) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("SELECT * FROM ") + table;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                char cell[64];
                switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_NULL:
                        row += "null|";
                        continue;
                    case SQLITE_INTEGER:
                        std::snprintf(cell, sizeof cell, "int:%lld|",
                                      static_cast<long long>(sqlite3_column_int64(stmt, i)));
                        row += cell;
                        continue;
                    case SQLITE_FLOAT: {
                        const double value = sqlite3_column_double(stmt, i);
                        std::uint64_t bits = 0;
                        std::memcpy(&bits, &value, sizeof bits);
                        std::snprintf(cell, sizeof cell, "real:%016llx|",
                                      static_cast<unsigned long long>(bits));
                        row += cell;
                        continue;
                    }
                    default: {
                        // SQLite gives a null pointer for an empty blob, hence the fallback to "".
                        // The length is asked for separately, so a zero byte inside a value does
                        // not cut it short.
                        const auto* bytes =
                            static_cast<const char*>(sqlite3_column_blob(stmt, i));
                        row += (sqlite3_column_type(stmt, i) == SQLITE_TEXT ? "text:" : "blob:") +
                               std::string(bytes ? bytes : "",
                                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))) +
                               "|";
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        // Sorting takes the order of storage out of the comparison; duplicates stay, so a row
        // stored twice still differs from one stored once.
        std::sort(rows.begin(), rows.end());
        dump += std::string("== ") + table + "\n";
        for (const std::string& row : rows) dump += row + "\n";
    }
    return dump;
}
