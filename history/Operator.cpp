// Who is at work: the process's user and host, and the database session's roles.
#include "history/Operator.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "database/ReservesDatabase.h"
#include "host/zelDataMod70.h"

namespace history {
namespace {

std::string OsUser() {
    // The user ID is what the system vouches for; the variables only stand in when it has no name.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    for (const char* name : {"LOGNAME", "USER"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "uid " + std::to_string(geteuid());
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

Operator CurrentOperator(Tdm_Data& host) {
    const ReservesDatabase::SessionRoles roles = host.Database().Roles();
    return {OsUser(), HostName(), roles.session, roles.current};
}

}  // namespace history
