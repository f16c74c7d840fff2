#pragma once
// Owners for what libpq hands out, so that a result or a connection is freed on every path,
// a failure's included.
#include <libpq-fe.h>

#include <memory>

namespace database::postgres {

struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

struct ConnectionFinish {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, ConnectionFinish>;

}  // namespace database::postgres
