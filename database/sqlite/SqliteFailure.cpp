// What a failure of the SQLite reserves database means, worded from SQLite's extended code and the
// operating system's reason, never from SQLite's English text.
#include "database/sqlite/SqliteFailure.h"
#include "platform/QuotedName.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace database::sqlite {
namespace {

using platform::Quoted;

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The folder the database's side files ("-wal", "-shm", "-journal") are made in.
std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// access() rather than the permission bits: it also sees a read-only mount, and root's rights.
bool CanWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool IsFileSizeLimit(int systemErrno) {
    return systemErrno == EFBIG;
}

bool IsNoSpace(int extendedCode, int systemErrno) {
    return (extendedCode & 0xff) == SQLITE_FULL || systemErrno == ENOSPC || systemErrno == EDQUOT;
}

// A write that crosses a file-size limit is cut short exactly at the limit, which SQLite reports as
// a full disk without the system's reason: the limit is to blame when a file of the database ends
// there, not merely when there is a limit (a write that starts past it fails with EFBIG instead).
bool AFileIsAtSizeLimit(const std::string& databaseFile) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat status {};
        if (::stat((databaseFile + suffix).c_str(), &status) == 0 &&
            static_cast<rlim_t>(status.st_size) == limit.rlim_cur) {
            return true;
        }
    }
    return false;
}

std::string DatabaseFileOf(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    return file ? file : "";
}

const char* kFileSizeLimitWords =
    "已达到本进程允许的文件大小上限（ulimit -f），无法再写入，并非磁盘空间不足";
const char* kFileSizeLimitAdvice =
    "请提高这一上限（在启动程序的终端里用 ulimit -f 调高，或请管理员调整）后重新启动程序";
const char* kNoSpaceWords = "磁盘已满（或超出磁盘配额），无法写入";

}  // namespace

database::ErrorKind KindOf(int extendedCode) {
    switch (extendedCode) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return ErrorKind::DuplicateKey;
        case SQLITE_CONSTRAINT_DATATYPE:
            return ErrorKind::NotNumber;
        // The schema's only checks are the number columns' range.
        case SQLITE_CONSTRAINT_CHECK:
            return ErrorKind::OutOfRange;
        case SQLITE_READONLY_DBMOVED:
            return ErrorKind::Moved;
        default:
            break;
    }
    switch (extendedCode & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorKind::Busy;
        case SQLITE_READONLY:
            return ErrorKind::ReadOnly;
        case SQLITE_FULL:
            return ErrorKind::DiskFull;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ErrorKind::Damaged;
        default:
            return ErrorKind::Other;
    }
}

database::DatabaseError FailureOf(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    const std::string text = sqlite3_errmsg(db);
    const std::string after = "（" + text + "）";
    // SQLite keeps the system's errno only now and then: without it, a failed write while a file
    // of the database stands at the process's file-size limit is taken as the limit's doing.
    const int systemErrno = sqlite3_system_errno(db);
    const bool writeFailed = code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_TRUNCATE ||
                             code == SQLITE_IOERR_SHMSIZE || (code & 0xff) == SQLITE_FULL;
    const bool systemSaysNoSpace = systemErrno == ENOSPC || systemErrno == EDQUOT;
    if (IsFileSizeLimit(systemErrno) ||
        (writeFailed && !systemSaysNoSpace && AFileIsAtSizeLimit(DatabaseFileOf(db)))) {
        return DatabaseError(
            ErrorKind::FileSizeLimit, code,
            std::string("数据库错误：储量数据库的文件") + kFileSizeLimitWords + after);
    }
    if (IsNoSpace(code, systemErrno)) {
        return DatabaseError(ErrorKind::DiskFull, code,
                             std::string("数据库错误：") + kNoSpaceWords + after);
    }
    return DatabaseError(KindOf(code), code, "数据库错误：" + text);
}

SideFiles SideFilesOf(const std::string& path) {
    SideFiles files;
    files.folderWritable = CanWrite(FolderOf(path));
    files.walExists = Exists(path + "-wal");
    files.shmExists = Exists(path + "-shm");
    files.shmWritable = !files.shmExists || CanWrite(path + "-shm");
    files.atFileSizeLimit = AFileIsAtSizeLimit(path);
    return files;
}

database::DatabaseError FirstQueryFailure(sqlite3* db, const std::string& path) {
    return FirstQueryFailure(path, sqlite3_extended_errcode(db), sqlite3_system_errno(db),
                             sqlite3_errmsg(db), SideFilesOf(path));
}

database::DatabaseError FirstQueryFailure(const std::string& path, int extendedCode,
                                          int systemErrno, const std::string& engineText,
                                          const SideFiles& sideFiles) {
    const std::string file = "储量数据库" + Quoted(path);
    const std::string after = "：" + engineText;
    const int primary = extendedCode & 0xff;
    if (primary == SQLITE_NOTADB) {
        return DatabaseError(ErrorKind::Damaged, extendedCode,
                             Quoted(path) + "不是储量数据库" + after);
    }
    if (primary == SQLITE_CORRUPT) {
        return DatabaseError(ErrorKind::Damaged, extendedCode,
                             file + "已损坏，未作任何修改，请用备份恢复" + after);
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        return DatabaseError(ErrorKind::Busy, extendedCode,
                             file + "被其他程序锁定，等待超时，请稍后再试" + after);
    }
    if (IsFileSizeLimit(systemErrno) ||
        (sideFiles.atFileSizeLimit && systemErrno != ENOSPC && systemErrno != EDQUOT &&
         IsNoSpace(extendedCode, systemErrno))) {
        return DatabaseError(ErrorKind::FileSizeLimit, extendedCode,
                             "无法打开" + file + "：它或它的附属文件" + kFileSizeLimitWords + "。" +
                                 kFileSizeLimitAdvice + after);
    }
    if (IsNoSpace(extendedCode, systemErrno)) {
        return DatabaseError(ErrorKind::DiskFull, extendedCode,
                             "磁盘已满，无法打开" + file + "：打开时要建立或扩展它的附属文件“" +
                                 path + "-wal”和“" + path + "-shm”" + after);
    }
    // A database in WAL mode needs its "-wal" and "-shm" files beside it, even for reading.
    const std::string folder = FolderOf(path);
    const bool trouble = primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
                         primary == SQLITE_IOERR || primary == SQLITE_PERM;
    if (trouble && !sideFiles.folderWritable) {
        const std::string why =
            "所在的文件夹" + Quoted(folder) + "是只读的（只读文件夹或只读挂载）";
        if (sideFiles.walExists && !sideFiles.shmExists) {
            return DatabaseError(ErrorKind::ReadOnly, extendedCode,
                                 file + "缺少共享内存文件" + Quoted(path + "-shm") + "，而" + why +
                                     "，无法重新建立它；请在可写的位置打开这个数据库" + after);
        }
        return DatabaseError(ErrorKind::ReadOnly, extendedCode,
                             "无法打开" + file + "：" + why + "，无法建立它的附属文件" +
                                 Quoted(path + "-wal") + "和" + Quoted(path + "-shm") + after);
    }
    if (trouble && sideFiles.shmExists && !sideFiles.shmWritable) {
        return DatabaseError(
            ErrorKind::ReadOnly, extendedCode,
            "无法打开" + file + "：共享内存文件" + Quoted(path + "-shm") + "不可写" + after);
    }
    return DatabaseError(KindOf(extendedCode), extendedCode, "无法读取" + file + after);
}

}  // namespace database::sqlite
