#pragma once
// A failure of the reserves database, carrying what kind of failure it was and the engine's own
// code, so that callers word their messages from the kind and never by matching engine text.
#include <stdexcept>
#include <string>
#include <utility>

namespace database {

enum class ErrorKind {
    DuplicateKey,    // a unique key (a unit ID) is taken already
    Busy,            // another session held a lock longer than the wait
    ConnectionLost,  // the server could not be reached or the connection broke
    ReadOnly,        // the database or its folder cannot be written
    DiskFull,        // no room left for the write
    FileSizeLimit,   // a write crossed the process's file-size limit (ulimit -f); the disk has room
    Damaged,         // the file is not a database, or a page of it is corrupt
    Moved,           // the file at the database's path is no longer the file that was opened
    HardLinked,      // the database file or its log has a second name (a hard link)
    NotFile,         // the path names a folder, a device, a named pipe or a socket, not a file
    NotNumber,       // a text that should be a number is not one
    OutOfRange,      // a number no number column holds: 1E126 or more in magnitude, or infinite
    Schema,          // the schema is missing or differs from the reserves schema
    NoPrivilege,     // the session's role lacks a right the statement needs
    CommitInDoubt,   // the answer to a COMMIT was lost and nobody can tell whether it was stored
    Other,
};

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(ErrorKind kind, int engineCode, const std::string& message,
                  std::string failedStatement = {})
        : std::runtime_error(message),
          kind_(kind),
          engineCode_(engineCode),
          failedStatement_(std::move(failedStatement)) {}
    ErrorKind Kind() const { return kind_; }
    // The engine's own code: SQLite's extended result code, PostgreSQL's SQLSTATE packed
    // (database::postgres::SqlStateText), or 0 where none applies.
    int EngineCode() const { return engineCode_; }
    // The statement that failed, as the caller gave it, when the engine reports the failure at a
    // later call (a write sent ahead in a pipeline fails at the next query or at the commit);
    // empty when the failing statement is the call's own or unknown.
    const std::string& FailedStatement() const { return failedStatement_; }

private:
    ErrorKind kind_;
    int engineCode_;
    std::string failedStatement_;
};

}  // namespace database
