#pragma once
// Whether a session may write a split, asked before anything is written: the rights its role
// lacks on the reserves tables, and whether the server only reads (a standby). Browsing needs
// only the reading rights.
#include <string>
#include <vector>

namespace database {

struct MissingRight {
    std::string object;     // as the README's GRANTs name it: AJCL41A, schema kelvane_oracle
    std::string privilege;  // SELECT, INSERT, DELETE, USAGE
    bool forReading = false;  // browsing needs it as well as a commit
};

struct WriteAccess {
    std::vector<MissingRight> missing;  // in the order of the required rights
    bool readOnlyServer = false;        // the server is a standby in recovery
    // The session's role (or database) has default_transaction_read_only set: the administrator
    // meant it to read only.
    bool readOnlyRole = false;

    bool Allowed() const { return missing.empty() && !readOnlyServer && !readOnlyRole; }
    bool ReadingAllowed() const;
};

// What stands in the way, in Chinese: "表 AJCL41A 的 INSERT 权限、表 AJCL43GA 的 DELETE 权限" and
// the read-only server. Empty when writing is allowed.
std::string WriteAccessProblem(const WriteAccess& access);

// The role that reads only by its administrator's setting, in the words the problem uses.
std::string ReadOnlyRoleProblem(const std::string& role);

// The notice at open: the problem, and whether browsing still works.
std::string WriteAccessNotice(const WriteAccess& access);

}  // namespace database
