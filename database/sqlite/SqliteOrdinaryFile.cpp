// The reserves file and its log files, each one ordinary file under one name, checked at open and
// again before every write.
#include "database/sqlite/SqliteOrdinaryFile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/QuotedName.h"

namespace database::sqlite {
namespace {

using platform::Quoted;

// What lies at a path that is not an ordinary file, as a user would call it.
const char* TypeWords(mode_t mode) {
    if (S_ISFIFO(mode)) return "一个命名管道（FIFO）";
    if (S_ISCHR(mode)) return "一个字符设备";
    if (S_ISBLK(mode)) return "一个块设备";
    if (S_ISDIR(mode)) return "一个文件夹";
    if (S_ISSOCK(mode)) return "一个套接字（socket）";
    return "一个特殊文件";
}

bool StatusAt(const std::string& path, struct stat& status) {
    return ::stat(path.c_str(), &status) == 0;
}

const char* kNothingWritten = "本次没有写入任何数据。";

const char* kWhyOneName =
    " 个名称（硬链接）：每个名称各有自己的日志文件（-wal、-shm），"
    "经不同名称打开的连接互不可见、也不互相加锁，"
    "经不同名称所做的拆分会互相覆盖。";

[[noreturn]] void FailDatabaseLinked(const std::string& path, nlink_t links, bool beforeWrite) {
    std::string message = "储量数据库" + Quoted(path) + (beforeWrite ? "在打开之后有了 " : "有 ") +
                          std::to_string(links) + kWhyOneName;
    if (beforeWrite) message += kNothingWritten;
    message +=
        "请删除多余的链接、只保留一个名称（其余名称可用 find 命令的 -samefile 选项找出），"
        "然后重新打开数据库。";
    throw DatabaseError(ErrorKind::HardLinked, 0, message);
}

[[noreturn]] void FailLogLinked(const std::string& path, const std::string& log, nlink_t links,
                                bool beforeWrite) {
    std::string message = "储量数据库" + Quoted(path) + "的日志文件" + Quoted(log) + "有 " +
                          std::to_string(links) +
                          " 个名称（硬链接），它可能同时是另一个数据库的日志，经它读写会把两个"
                          "数据库的内容混在一起。";
    if (beforeWrite) message += kNothingWritten;
    message += "请关闭使用这个数据库的所有程序，请管理员查明并删除多余的链接后再打开。";
    throw DatabaseError(ErrorKind::HardLinked, 0, message);
}

// A log file that is not there has no second name.
void EnsureLogHasOneName(const std::string& path, const std::string& log, bool beforeWrite) {
    struct stat status {};
    if (StatusAt(log, status) && status.st_nlink > 1)
        FailLogLinked(path, log, status.st_nlink, beforeWrite);
}

}  // namespace

database::DatabaseError NotOrdinaryFileFailure(const std::string& path, mode_t mode) {
    return DatabaseError(
        ErrorKind::NotFile, 0,
        Quoted(path) + "是" + TypeWords(mode) +
            "，不是普通的数据库文件，不能作为储量数据库打开，它未被读取也未被改动。"
            "请指定储量数据库文件本身的路径。");
}

void EnsureOrdinaryFileBeforeOpen(const std::string& path) {
    struct stat status {};
    if (!StatusAt(path, status)) return;
    if (!S_ISREG(status.st_mode)) throw NotOrdinaryFileFailure(path, status.st_mode);
    if (status.st_nlink > 1) FailDatabaseLinked(path, status.st_nlink, false);
    // SQLite names the logs after the file a symbolic link leads to; EnsureSingleNames looks at
    // those once the file is open.
    EnsureLogHasOneName(path, path + "-wal", false);
    EnsureLogHasOneName(path, path + "-shm", false);
}

void EnsureSingleNames(sqlite3* db, const std::string& path, bool beforeWrite) {
    struct stat status {};
    if (StatusAt(path, status) && status.st_nlink > 1)
        FailDatabaseLinked(path, status.st_nlink, beforeWrite);
    const sqlite3_filename file = sqlite3_db_filename(db, "main");
    if (!file || !*file) return;
    EnsureLogHasOneName(path, sqlite3_filename_wal(file), beforeWrite);
    EnsureLogHasOneName(path, std::string(file) + "-shm", beforeWrite);
}

}  // namespace database::sqlite
