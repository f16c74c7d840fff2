// The check for damage a reserves file gets when it is opened, as deep as its size allows.
#include "database/sqlite/SqliteOpenCheck.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/sqlite/SqliteFailure.h"

namespace database::sqlite {
namespace {

// Enough of SQLite's findings to say what is wrong; the rest would only fill the message box.
constexpr int kFindingsShown = 3;

std::int64_t PageCount(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr) != SQLITE_OK)
        throw FailureOf(db);
    const int rc = sqlite3_step(stmt);
    const std::int64_t pages = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) throw FailureOf(db);
    return pages;
}

// A row breaking a CHECK or NOT NULL rule is a value for the plug-in to refuse where it is used
// (a quantity of infinity from an older file, say), not a damaged page.
bool IsConstraintFinding(const std::string& finding) {
    return finding.starts_with("CHECK constraint failed") || finding.starts_with("NULL value in");
}

// SQLite's findings of one check; empty when it found the file sound.
std::vector<std::string> Findings(sqlite3* db, const std::string& pragma) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return {sqlite3_errmsg(db)};
    std::vector<std::string> findings;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const std::string finding = text ? text : "";
        if (finding != "ok" && !IsConstraintFinding(finding)) findings.push_back(finding);
    }
    // A page too broken to walk stops the check itself.
    if (rc != SQLITE_DONE) findings.push_back(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return findings;
}

bool HasTable(sqlite3* db, const char* table) {
    if (sqlite3_stricmp(table, "sqlite_schema") == 0) return true;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &stmt, nullptr) != SQLITE_OK)
        throw FailureOf(db);
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

// The indexes of a table, by name; none for the schema, which has none.
std::vector<std::string> IndexesOf(sqlite3* db, const char* table) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1",
                           -1, &stmt, nullptr) != SQLITE_OK)
        throw FailureOf(db);
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    std::vector<std::string> indexes;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return indexes;
}

// The pages of a table's b-tree and its indexes', counted up to most + 1 at most: dbstat walks a
// b-tree a page at a time, so counting costs no more than the pages counted. Nothing when the
// count fails; failure then holds why (a page too broken to walk).
std::optional<std::int64_t> PagesUpTo(sqlite3* db, const char* table, std::int64_t most,
                                      std::string& failure) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT count(*) FROM (SELECT 1 FROM dbstat WHERE name = ?1 LIMIT ?2 + 1)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        failure = sqlite3_errmsg(db);
        return std::nullopt;
    }
    std::vector<std::string> btrees = {table};
    for (const std::string& index : IndexesOf(db, table)) btrees.push_back(index);
    std::int64_t pages = 0;
    for (const std::string& btree : btrees) {
        sqlite3_bind_text(stmt, 1, btree.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, most - pages);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            failure = sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            return std::nullopt;
        }
        pages += sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        if (pages > most) break;
    }
    sqlite3_finalize(stmt);
    return pages;
}

std::vector<std::string> RunCheck(sqlite3* db, OpenCheck check) {
    const std::string limit = "(" + std::to_string(kFindingsShown) + ")";
    switch (check) {
        case OpenCheck::Integrity:
            return Findings(db, "PRAGMA integrity_check" + limit);
        case OpenCheck::Quick:
            return Findings(db, "PRAGMA quick_check" + limit);
        case OpenCheck::SmallTables:
            break;
    }
    return SmallTablesFindings(db, kSmallTablesPages);
}

}  // namespace

std::vector<std::string> SmallTablesFindings(sqlite3* db, std::int64_t budget) {
    std::vector<std::string> findings;
    std::int64_t left = budget;
    for (const char* table : {"sqlite_schema", "AJCL40", "AJCL43OA"}) {
        // A missing table is for the schema check to name.
        if (!HasTable(db, table)) continue;
        std::string failure;
        const std::optional<std::int64_t> pages = PagesUpTo(db, table, left, failure);
        if (!pages) return {failure};
        if (*pages > left) continue;
        left -= *pages;
        for (std::string& finding : Findings(db, std::string("PRAGMA quick_check(") + table + ")"))
            findings.push_back(std::move(finding));
        if (!findings.empty()) break;
    }
    return findings;
}

OpenCheck OpenCheckFor(std::int64_t pageCount) {
    if (pageCount <= kIntegrityCheckPages) return OpenCheck::Integrity;
    if (pageCount <= kQuickCheckPages) return OpenCheck::Quick;
    return OpenCheck::SmallTables;
}

void CheckForDamage(sqlite3* db, const std::string& path) {
    const std::vector<std::string> findings = RunCheck(db, OpenCheckFor(PageCount(db)));
    if (findings.empty()) return;
    std::string shown;
    for (std::size_t i = 0; i < findings.size() && i < kFindingsShown; ++i)
        shown += (shown.empty() ? "" : "；") + findings[i];
    throw DatabaseError(ErrorKind::Damaged, SQLITE_CORRUPT,
                        "储量数据库“" + path +
                            "”已损坏，为免损坏扩大，未作任何修改；请用备份恢复，或请管理员修复（" +
                            shown + "）");
}

}  // namespace database::sqlite
