#pragma once
// A login role on a test server's database with the administrator's guide's grants for working with
// the dialog, dropped with everything it owns when the test ends.
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"

class TeamRole {
public:
    // Engineer: the grants to split and undo; Proposer: those of an engineer whose splits wait
    // for approval, who only reads.
    enum class Grants { Engineer, Proposer };
    explicit TeamRole(TestServerDatabase& db, const std::string& prefix = "kelvane_team",
                      Grants grants = Grants::Engineer)
        : db_(db) {
        static int counter = 0;
        name_ = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        db_.Exec("CREATE ROLE " + name_ + " LOGIN");
        for (const std::string& grant : grants == Grants::Engineer ? db_.EngineerGrants(name_)
                                                                   : db_.ProposerGrants(name_))
            db_.Exec(grant);
    }
    ~TeamRole() {
        try {
            db_.Exec("DROP OWNED BY " + name_);
            db_.Exec("DROP ROLE " + name_);
        } catch (...) {
        }
    }
    TeamRole(const TeamRole&) = delete;
    TeamRole& operator=(const TeamRole&) = delete;

    std::string Server() const { return db_.Server() + " user=" + name_; }
    const std::string& Name() const { return name_; }
    // The server's refusal of sql run as this role, or empty when it went through.
    std::string Refusal(const std::string& sql) const {
        try {
            ExecOnServer(Server(), sql);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

private:
    TestServerDatabase& db_;
    std::string name_;
};
