// The open reserves file against the file at its path: SQLite's own check of the open file, and
// the device and inode seen at open, so that a path that now names another file is noticed too.
#include "database/sqlite/SqliteFileIdentity.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "database/DatabaseError.h"
#include "platform/QuotedName.h"

namespace database::sqlite {
namespace {

using platform::Quoted;

bool IdentityAt(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

// SQLite compares the file it holds open with the file at the path it resolved at open.
bool SqliteSaysMoved(sqlite3* db) {
    int moved = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

[[noreturn]] void FailMoved(const std::string& path, const char* what) {
    throw DatabaseError(ErrorKind::Moved, SQLITE_READONLY_DBMOVED,
                        "储量数据库" + Quoted(path) + what +
                            "，本次没有写入任何数据。请重新打开数据库，核对后再操作。");
}

}  // namespace

FileIdentity OpenedFileIdentity(sqlite3* db, const std::string& path) {
    FileIdentity identity;
    if (!IdentityAt(path, identity) || SqliteSaysMoved(db)) FailMoved(path, "在打开时被删除或替换");
    return identity;
}

void EnsureStillAtPath(sqlite3* db, const std::string& path, const FileIdentity& opened) {
    FileIdentity now;
    if (!IdentityAt(path, now)) FailMoved(path, "在打开之后已被删除或移走");
    if (now.device != opened.device || now.inode != opened.inode || SqliteSaysMoved(db)) {
        FailMoved(path, "在打开之后已被另一个文件替换");
    }
}

}  // namespace database::sqlite
