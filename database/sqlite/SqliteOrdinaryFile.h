#pragma once
// A reserves database is one ordinary file under one name. A named pipe, a device, a folder or a
// socket is refused before SQLite opens it: opening a pipe waits for a writer, and a device reads
// as a database without tables. A file with a second name (a hard link) gets a second "-wal" and
// "-shm" under that name, so connections through the two names neither see nor lock each other
// and one split silently overwrites the other; a "-wal" or "-shm" with a second name may be
// another database's log. Neither is opened, and neither is written.
#include <sys/types.h>

#include <string>

#include "database/DatabaseError.h"

struct sqlite3;

namespace database::sqlite {

// Raises database::DatabaseError (ErrorKind::NotFile) when path names something other than an
// ordinary file, (ErrorKind::HardLinked) when the file or its "-wal" or "-shm" beside it has more
// than one name. Looks with stat() alone and opens nothing; a path where nothing is passes.
void EnsureOrdinaryFileBeforeOpen(const std::string& path);

// Raises database::DatabaseError (ErrorKind::HardLinked) when the file at path, which db has open,
// or the "-wal" or "-shm" SQLite keeps for it has more than one name now. beforeWrite: the words
// say that nothing was written.
void EnsureSingleNames(sqlite3* db, const std::string& path, bool beforeWrite);

// The refusal of path whose file type, from stat()'s st_mode, is not a regular file.
database::DatabaseError NotOrdinaryFileFailure(const std::string& path, mode_t mode);

}  // namespace database::sqlite
