#pragma once
// How far a reserves file is checked for damage when it is opened. A full check reads every
// page, which on the 1,000,000-row database costs far more than opening the dialog itself
// (bench/open_check_bench prints the figures), so the depth follows the file's size:
//  - up to kIntegrityCheckPages pages: PRAGMA integrity_check, which also finds an index entry
//    that points at the wrong row or misses one (a damaged cell of AJCL43GA or its indexes);
//  - up to kQuickCheckPages pages: PRAGMA quick_check, every page's structure;
//  - larger: quick_check of the tables that stay small whatever the number of units (the fields
//    and their field-level reserves) and of the schema. Pages of the unit and reserve tables are
//    checked as they are read (cell_size_check) and the commit reads back what it wrote.
#include <cstdint>
#include <string>

struct sqlite3;

namespace database::sqlite {

enum class OpenCheck { Integrity, Quick, SmallTables };

// About 60 ms of integrity_check and of quick_check on this machine's class of hardware.
inline constexpr std::int64_t kIntegrityCheckPages = 1024;
inline constexpr std::int64_t kQuickCheckPages = 8192;

OpenCheck OpenCheckFor(std::int64_t pageCount);

// Runs the check for db's size and raises database::DatabaseError (ErrorKind::Damaged, the
// engine's SQLITE_CORRUPT) with SQLite's first findings when the file at path is damaged. Reads
// only: the file stays as it is.
void CheckForDamage(sqlite3* db, const std::string& path);

}  // namespace database::sqlite
