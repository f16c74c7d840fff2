#pragma once
// What a failure of the SQLite reserves database means, in words a reserves engineer can act on:
// the error kind and SQLite's extended code, with the operating system's reason where SQLite
// only says "disk I/O error" or "unable to open database file".
#include <string>

#include "database/DatabaseError.h"

struct sqlite3;

namespace database::sqlite {

// The kind an SQLite extended result code stands for.
database::ErrorKind KindOf(int extendedCode);

// The failure of the last call on db while reading or writing: "数据库错误：" and SQLite's text;
// a write refused by a full disk, or by a file-size limit (ErrorKind::FileSizeLimit), says which.
database::DatabaseError FailureOf(sqlite3* db);

// The failure of the first query on a freshly opened file at path: not a database, damaged, a
// full disk, a read-only folder or mount, a missing "-shm" that cannot be made again, a lock.
database::DatabaseError FirstQueryFailure(sqlite3* db, const std::string& path);

// What the folder and the side files of a database in WAL mode were like when it failed.
struct SideFiles {
    bool folderWritable = true;
    bool walExists = false;
    bool shmExists = false;
    bool shmWritable = true;
    bool atFileSizeLimit = false;  // the file or a side file ends at the process's file-size limit
};
SideFiles SideFilesOf(const std::string& path);

// The same, from its parts, so that every case can be tried without making it happen.
database::DatabaseError FirstQueryFailure(const std::string& path, int extendedCode,
                                          int systemErrno, const std::string& engineText,
                                          const SideFiles& sideFiles);

}  // namespace database::sqlite
