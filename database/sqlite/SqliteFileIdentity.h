#pragma once
// Whether the reserves file a connection has open is still the file at its path. A file deleted
// or replaced under an open connection must never be written: the commit would vanish with the
// unlinked file, and its "-wal", which stays at the path, would be replayed over the new file.
#include <sys/types.h>
#include <string>

struct sqlite3;

namespace database::sqlite {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of the file at path as the connection db opened it; raises when the file at the
// path changed while it was being opened.
FileIdentity OpenedFileIdentity(sqlite3* db, const std::string& path);

// Raises database::DatabaseError (ErrorKind::Moved) when the file at path is no longer the file
// that was opened: deleted, moved away or replaced. Nothing is written by the check.
void EnsureStillAtPath(sqlite3* db, const std::string& path, const FileIdentity& opened);

}  // namespace database::sqlite
