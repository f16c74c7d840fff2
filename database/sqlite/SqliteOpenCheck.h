#pragma once
// How far a reserves file is checked for damage when it is opened. A full check reads every
// page, which on the 1,000,000-row database costs far more than opening the dialog itself
// (bench/open_check_bench prints the figures), so the depth follows the file's size:
//  - up to kIntegrityCheckPages pages: PRAGMA integrity_check, which also finds an index entry
//    that points at the wrong row or misses one (a damaged cell of AJCL43GA or its indexes);
//  - up to kQuickCheckPages pages: PRAGMA quick_check, every page's structure;
//  - larger: quick_check of the schema and of the tables that stay small while there are few
//    fields (the fields and their field-level reserves), each with its indexes, as long as
//    together they fit in kSmallTablesPages pages: a database of 50,000 fields checks no more at
//    open than one of 300. Pages of every table not checked at open are checked as they are read
//    (cell_size_check) and the commit reads back what it wrote.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace database::sqlite {

enum class OpenCheck { Integrity, Quick, SmallTables };

// About 60 ms of integrity_check and of quick_check on this machine's class of hardware.
inline constexpr std::int64_t kIntegrityCheckPages = 1024;
inline constexpr std::int64_t kQuickCheckPages = 8192;
// About 1 ms of quick_check: the schema and the field tables of some thousands of fields.
inline constexpr std::int64_t kSmallTablesPages = 128;

OpenCheck OpenCheckFor(std::int64_t pageCount);

// SQLite's findings for the small tables of db, checked in turn (the schema, AJCL40, AJCL43OA)
// while each with its indexes still fits in budget pages beside those before it; a table that
// does not is left to the checks on reading. Empty when what was checked is sound.
std::vector<std::string> SmallTablesFindings(sqlite3* db, std::int64_t budget);

// Runs the check for db's size and raises database::DatabaseError (ErrorKind::Damaged, the
// engine's SQLITE_CORRUPT) with SQLite's first findings when the file at path is damaged. Reads
// only: the file stays as it is.
void CheckForDamage(sqlite3* db, const std::string& path);

}  // namespace database::sqlite
