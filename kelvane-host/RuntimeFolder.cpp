// The runtime folder the host names for Qt when the session names none.
#include "kelvane-host/RuntimeFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

void ProvideRuntimeFolder() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named && *named) return;
    const uid_t user = geteuid();
    const passwd* account = getpwuid(user);
    const std::string name = account && account->pw_name && *account->pw_name
                                 ? std::string(account->pw_name)
                                 : std::to_string(user);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/runtime-" + name;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    // Another user may have made the name first, or made it a link: only a folder of the user's
    // own, closed to everyone else, is named.
    struct stat found {};
    if (lstat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) || found.st_uid != user ||
        (found.st_mode & 0077) != 0)
        return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
