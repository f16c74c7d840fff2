// Which server codes end the session: each is a lost connection, so that the next action opens a
// new one; codes that leave the session in place keep their own kind.
#include <gtest/gtest.h>

#include "database/DatabaseError.h"
#include "database/postgres/PostgresFailure.h"

namespace {

using database::ErrorKind;

TEST(PostgresSessionEndTest, EveryCodeThatEndsASessionIsALostConnection) {
    const struct {
        const char* state;
        ErrorKind kind;
    } cases[] = {
        {"57P01", ErrorKind::ConnectionLost},  // administrator shutdown
        {"57P02", ErrorKind::ConnectionLost},  // crash shutdown
        {"57P03", ErrorKind::ConnectionLost},  // cannot connect now
        {"57P05", ErrorKind::ConnectionLost},  // idle_session_timeout
        {"25P03", ErrorKind::ConnectionLost},  // idle_in_transaction_session_timeout
        {"08006", ErrorKind::ConnectionLost},  // connection failure
        {"08P01", ErrorKind::ConnectionLost},  // protocol violation
        {"57014", ErrorKind::Busy},            // statement_timeout: the session stays
        {"55P03", ErrorKind::Busy},            // lock_timeout
        {"57P04", ErrorKind::Other},           // the database was dropped: no new session helps
        {"25006", ErrorKind::ReadOnly},
    };
    for (const auto& c : cases)
        EXPECT_EQ(database::postgres::KindOfSqlState(c.state), c.kind) << c.state;
}

}  // namespace
