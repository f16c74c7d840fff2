// A settings file read the way ssh and sudo read theirs: refused, not used, when it is not an
// ordinary file or others may write it.
#include "kelvane-host/SettingsFileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/QuotedName.h"

namespace {

namespace fs = std::filesystem;

std::runtime_error Refusal(const std::string& file, const std::string& what) {
    return std::runtime_error("设置文件" + platform::Quoted(file) + what);
}

std::string SystemReason() {
    return std::strerror(errno);
}

// What lies at a path that is not an ordinary file, as a user would call it.
const char* TypeWords(mode_t mode) {
    if (S_ISDIR(mode)) return "一个文件夹";
    if (S_ISFIFO(mode)) return "一个命名管道（FIFO）";
    if (S_ISCHR(mode)) return "一个字符设备";
    if (S_ISBLK(mode)) return "一个块设备";
    if (S_ISSOCK(mode)) return "一个套接字（socket）";
    return "一个特殊文件";
}

// path as one word of a shell command, whatever characters it holds.
std::string ShellWord(const std::string& path) {
    std::string word = "'";
    for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

bool OthersMayWrite(mode_t mode) {
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string Permissions(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

void RefuseFolderOthersMayWrite(const std::string& file, const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !OthersMayWrite(status.st_mode)) return;
    throw Refusal(file, "所在的文件夹" + platform::Quoted(folder.string()) +
                            "可被所属组或其他用户写入（权限 " + Permissions(status.st_mode) +
                            "），本机任何用户都能借此换掉设置文件、让主机打开别的数据库，"
                            "因此不予使用。请管理员执行 chmod go-w " +
                            ShellWord(folder.string()) + " 后再启动。");
}

// The folders a site's file can be replaced through: the one it is named in and, when the name is
// a link, the one the file itself lies in.
void RefuseSiteFoldersOthersMayWrite(const std::string& file) {
    const fs::path named = fs::path(file).parent_path();
    RefuseFolderOthersMayWrite(file, named);
    std::error_code error;
    const fs::path real = fs::canonical(file, error).parent_path();
    if (!error && real != fs::weakly_canonical(named, error))
        RefuseFolderOthersMayWrite(file, real);
}

class OpenFile {
public:
    explicit OpenFile(const std::string& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string SettingsFileBytes(const std::string& file, SettingsScope scope) {
    // Looked at before it is opened: opening a named pipe would wait for a writer.
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0) throw Refusal(file, "无法读取：" + SystemReason());
    if (S_ISDIR(named.st_mode)) throw Refusal(file, "是一个文件夹，不是设置文件");
    if (!S_ISREG(named.st_mode))
        throw Refusal(file, std::string("是") + TypeWords(named.st_mode) +
                                "，不是普通文件，不能作为设置文件");

    const OpenFile opened(file);
    if (opened.Fd() < 0) throw Refusal(file, "无法读取：" + SystemReason());
    // What was opened is what is judged: the name may have been pointed elsewhere meanwhile.
    struct stat status {};
    if (::fstat(opened.Fd(), &status) != 0) throw Refusal(file, "无法读取：" + SystemReason());
    if (!S_ISREG(status.st_mode))
        throw Refusal(file, std::string("是") + TypeWords(status.st_mode) +
                                "，不是普通文件，不能作为设置文件");
    if (OthersMayWrite(status.st_mode)) {
        throw Refusal(file,
                      "可被所属组或其他用户写入（权限 " + Permissions(status.st_mode) +
                          "），本机任何用户都能借它让主机打开别的数据库，因此不予使用。请执行 "
                          "chmod go-w " +
                          ShellWord(file) + " 后再启动。");
    }
    if (scope == SettingsScope::Site) RefuseSiteFoldersOthersMayWrite(file);

    const std::string tooLarge = "大于设置文件的上限 " + std::to_string(kLargestSettingsFile) +
                                 " 字节（1 MB），不是设置文件";
    if (static_cast<std::uintmax_t>(status.st_size) > kLargestSettingsFile)
        throw Refusal(file, "有 " + std::to_string(status.st_size) + " 字节，" + tooLarge);
    // Read to one byte past the limit: a file that grows while it is read is caught too.
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(opened.Fd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Refusal(file, "无法读取：" + SystemReason());
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > kLargestSettingsFile) throw Refusal(file, tooLarge);
    }
    return bytes;
}
