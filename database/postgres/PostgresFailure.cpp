// PostgreSQL failures as typed reserves-database errors.
#include "database/postgres/PostgresFailure.h"

#include <cstring>
#include <string_view>

#include "database/BusyTimeout.h"
#include "database/FailureSentences.h"
#include "database/postgres/PostgresConnectionText.h"
#include "database/postgres/PostgresMessageText.h"

namespace database::postgres {
namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The kind in brief; a file's fates (moved, linked, not a file, over the size limit) cannot
// befall a server, so those and Other are the server's own report.
std::string SentenceOf(ErrorKind kind) {
    const std::string brief = KindInBrief(kind);
    return brief.empty() ? "数据库服务器报错" : brief;
}

// The server's own words: the primary message, its detail (a duplicate key names the key there)
// and the SQLSTATE.
std::string EngineText(PGconn* conn, const PGresult* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (!primary) {
        const char* text = result ? PQresultErrorMessage(result) : nullptr;
        if (!text || !*text) text = conn ? PQerrorMessage(conn) : "";
        return Trimmed(text);
    }
    std::string out = primary;
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
        out += " ";
        out += detail;
    }
    if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE)) {
        out += " (SQLSTATE ";
        out += state;
        out += ")";
    }
    return out;
}

}  // namespace

int PackedSqlState(const char* sqlState) {
    if (!sqlState || std::strlen(sqlState) != 5) return 0;
    int packed = 0;
    for (int i = 0; i < 5; ++i) packed |= ((sqlState[i] - '0') & 0x3F) << (6 * i);
    return packed;
}

std::string SqlStateText(int packed) {
    if (packed == 0) return "";
    std::string text(5, '0');
    for (int i = 0; i < 5; ++i) text[i] = static_cast<char>(((packed >> (6 * i)) & 0x3F) + '0');
    return text;
}

ErrorKind KindOfSqlState(const char* sqlState) {
    if (!sqlState) return ErrorKind::Other;
    const std::string_view state(sqlState);
    if (state == "23505") return ErrorKind::DuplicateKey;
    // A lock wait that ran out, a statement_timeout (which the server's settings for a role or
    // database may make shorter than our lock wait), a deadlock the server broke by cancelling
    // us, and a serialization failure where transactions are SERIALIZABLE by default: each is
    // another session in the way, worth a later try.
    if (state == "55P03" || state == "57014" || state == "40P01" || state == "40001")
        return ErrorKind::Busy;
    if (state == "42501") return ErrorKind::NoPrivilege;
    if (state == "22P02") return ErrorKind::NotNumber;
    // A number column's range check, and a number beyond what the server's types hold ('1e999'):
    // on SQLite both are the range check.
    if (state == "23514" || state == "22003") return ErrorKind::OutOfRange;
    if (state == "25006") return ErrorKind::ReadOnly;
    if (state == "53100") return ErrorKind::DiskFull;
    // Connection exceptions, the server shutting down or not yet accepting connections, and a
    // session it ended for being idle too long, in a transaction or out of one: each ends the
    // session, and a new one may work.
    if (state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03" ||
        state == "57P05" || state == "25P03")
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

// Which limit a wait ran into: the lock wait the client sets, or the server's own statement time
// limit, which runs out whether or not anyone holds a lock.
std::string LimitHit(std::string_view state) {
    if (state == "55P03") {
        std::string wait;
        try {
            wait = "（" + std::to_string(BusyTimeoutMs()) + " 毫秒）";
        } catch (const DatabaseError&) {
            // The session was opened with the setting; it cannot have gone bad since.
        }
        return "等待其他会话释放锁超过了 lock_timeout" + wait + "，这一等待由环境变量 " +
               kBusyTimeoutVariable + " 设定";
    }
    if (state == "57014")
        return "语句执行超过了服务器为角色或数据库设定的时限 statement_timeout，"
               "不一定有其他会话占用；请管理员调整该时限";
    return "";
}

DatabaseError Failure(PGconn* conn, const PGresult* result, const std::string& server) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    ErrorKind kind = KindOfSqlState(state);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) kind = ErrorKind::ConnectionLost;
    const std::string text = Scrubbed(OneLine(EngineText(conn, result)), server);
    std::string brief = kind == ErrorKind::Busy && state ? LimitHit(state) : "";
    if (brief.empty()) brief = SentenceOf(kind);
    return DatabaseError(kind, PackedSqlState(state), "数据库错误：" + brief + "：" + text);
}

DatabaseError Failure(ErrorKind kind, const std::string& message) {
    return DatabaseError(kind, 0, message);
}

}  // namespace database::postgres
