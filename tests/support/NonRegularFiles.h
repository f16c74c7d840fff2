#pragma once
// What a user may name as the reserves database that is no ordinary file: a named pipe, a socket,
// a folder, a character device. Every test of paths that cannot be a database runs over this one
// list.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct NonRegularFile {
    const char* name;
    const char* typeWords;  // how the refusal calls what is there
    // Makes it under folder and returns its path; empty when it could not be made.
    std::function<std::string(const std::string& folder)> make;
};

// Whether path is an ordinary file, which a test may read: a pipe would block, /dev/zero never
// ends.
inline bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

inline mode_t FileTypeAt(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

inline std::vector<NonRegularFile> NonRegularFiles() {
    return {
        {"a named pipe", "命名管道",
         [](const std::string& folder) {
             const std::string path = folder + "/pipe.db";
             return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
         }},
        {"a unix socket", "套接字",
         [](const std::string& folder) {
             const std::string path = folder + "/socket.db";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (path.size() >= sizeof(address.sun_path)) return std::string();
             std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             if (fd < 0) return std::string();
             const bool bound =
                 ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
             ::close(fd);
             return bound ? path : std::string();
         }},
        {"a folder", "文件夹",
         [](const std::string& folder) {
             const std::string path = folder + "/folder.db";
             return ::mkdir(path.c_str(), 0700) == 0 ? path : std::string();
         }},
        {"the character device /dev/zero", "字符设备",
         [](const std::string&) { return std::string("/dev/zero"); }},
        {"the character device /dev/null", "字符设备",
         [](const std::string&) { return std::string("/dev/null"); }},
    };
}
