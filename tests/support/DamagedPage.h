#pragma once
// Damage of the kind a failing disk does: 8 bytes overwritten inside a cell of one b-tree page of
// a reserves file, the table AJCL43GA or one of its indexes, with no connection open on it.
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <string>

// Overwrites 8 bytes in the first cell of the root page of the b-tree named tree (a table or an
// index small enough to be one page). Returns false when the page could not be found.
inline bool DamageFirstCell(const std::string& path, const std::string& tree) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* stmt = nullptr;
    std::int64_t root = 0, pageSize = 0;
    const std::string sql =
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE "
        "name='" +
        tree + "'";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        root = sqlite3_column_int64(stmt, 0);
        pageSize = sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (root < 2 || pageSize <= 0) return false;

    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::int64_t page = (root - 1) * pageSize;
    unsigned char header[10] = {};
    file.seekg(page);
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (header[0] != 0x0D && header[0] != 0x0A) return false;  // a leaf of a table or an index
    const int cells = header[3] << 8 | header[4];
    if (cells == 0) return false;
    const int cell = header[8] << 8 | header[9];  // the first cell pointer
    // Past the cell's size and row number, into the record.
    const char junk[8] = {'\x7f', '\x01', '\x55', '\x33', '\x7f', '\x02', '\x44', '\x22'};
    file.seekp(page + cell + 3);
    file.write(junk, sizeof junk);
    return static_cast<bool>(file);
}
