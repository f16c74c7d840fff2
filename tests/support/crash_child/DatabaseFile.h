#pragma once
// A fresh connection to a database file, opened after its writer has gone, so that SQLite
// recovers from what is on disk alone: integrity check and the content of the reserves tables.
#include <sqlite3.h>

#include <string>

class DatabaseFile {
public:
    explicit DatabaseFile(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    }
    ~DatabaseFile() { sqlite3_close(db_); }
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // "ok" for a sound file; otherwise SQLite's findings or the error that stopped the check.
    std::string IntegrityCheck() { return Column("PRAGMA integrity_check", "\n"); }
    std::string JournalMode() { return Column("PRAGMA journal_mode", ""); }

    // Every row of the reserves tables in a stable order: equal dumps, equal databases.
    std::string Dump() {
        std::string dump;
        for (const char* table : {"AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"}) {
            dump += std::string("== ") + table + "\n";
            dump += Column(std::string("SELECT * FROM ") + table + " ORDER BY rowid", "\n") + "\n";
        }
        return dump;
    }

private:
    // Each row's values joined by "|", rows joined by separator.
    std::string Column(const std::string& sql, const char* separator) {
        if (!error_.empty()) return "cannot open: " + error_;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(db_);
        std::string text;
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!first) text += separator;
            first = false;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* value = sqlite3_column_text(stmt, i);
                text += value ? reinterpret_cast<const char*>(value) : "<null>";
                if (i + 1 < sqlite3_column_count(stmt)) text += "|";
            }
        }
        if (rc != SQLITE_DONE) text += std::string(" error: ") + sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return text;
    }

    sqlite3* db_ = nullptr;
    std::string error_;
};
