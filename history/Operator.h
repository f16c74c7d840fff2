#pragma once
// Who makes a split or an undo, as its record keeps it: the operating-system user and the host's
// name, and on a server the session's roles.
#include <string>

class Tdm_Data;

namespace history {

struct Operator {
    std::string osUser;
    std::string hostName;
    std::string sessionRole;  // empty on a file
    std::string currentRole;
};

// The user this process runs as (by its user ID, else LOGNAME or USER) and the host's name; the
// roles of the database session behind host.
Operator CurrentOperator(Tdm_Data& host);

}  // namespace history
