// PostgreSQL failures as typed reserves-database errors.
#include "database/postgres/PostgresFailure.h"

#include <cstring>
#include <string_view>

#include "database/postgres/PostgresConnectionText.h"
#include "database/postgres/PostgresMessageText.h"

namespace database::postgres {
namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

const char* SentenceOf(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::DuplicateKey:
            return "要写入的键值已存在";
        case ErrorKind::Busy:
            return "等待其他会话释放锁超时";
        case ErrorKind::ConnectionLost:
            return "与数据库服务器的连接已断开或无法连接";
        case ErrorKind::ReadOnly:
            return "数据库只读，不能写入";
        case ErrorKind::DiskFull:
            return "数据库服务器的磁盘空间已满";
        case ErrorKind::NotNumber:
            return "文本不是有效的数字";
        case ErrorKind::OutOfRange:
            return "数值超出了能存储的范围（绝对值须小于 1E126）";
        case ErrorKind::Schema:
            return "储量数据库的表结构不对";
        case ErrorKind::NoPrivilege:
            return "当前数据库角色缺少所需的权限";
        case ErrorKind::CommitInDoubt:
            return "提交时连接断开，无法确定是否已经保存";
        case ErrorKind::Damaged:
            return "数据库已损坏";
        case ErrorKind::Moved:  // a file's fate; a server has no file of ours
        case ErrorKind::HardLinked:
        case ErrorKind::NotFile:
        case ErrorKind::FileSizeLimit:
        case ErrorKind::Other:
            break;
    }
    return "数据库服务器报错";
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
    // Connection exceptions, and the server shutting down or not yet accepting connections.
    if (state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

DatabaseError Failure(PGconn* conn, const PGresult* result, const std::string& server) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    ErrorKind kind = KindOfSqlState(state);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) kind = ErrorKind::ConnectionLost;
    const std::string text = Scrubbed(OneLine(EngineText(conn, result)), server);
    return DatabaseError(kind, PackedSqlState(state),
                         std::string("数据库错误：") + SentenceOf(kind) + "：" + text);
}

DatabaseError Failure(ErrorKind kind, const std::string& message) {
    return DatabaseError(kind, 0, message);
}

}  // namespace database::postgres
