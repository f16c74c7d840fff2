// The reserves database on a PostgreSQL server: connection and session, schema, queries as
// packets, and transactions whose statements travel in libpq's pipeline.
#include "database/postgres/PostgresReservesDatabase.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "database/BusyTimeout.h"
#include "database/DatabaseError.h"
#include "database/EngineStatements.h"
#include "database/FailureSentences.h"
#include "database/LiteralParameters.h"
#include "database/OracleDialect.h"
#include "database/ReservesCatalogue.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySchema.h"
#include "database/SqlLiteralQuoting.h"
#include "database/postgres/PostgresHistoryCapture.h"
#include "database/Transaction.h"
#include "database/OracleExpressions.h"
#include "database/postgres/PostgresConnectionText.h"
#include "database/postgres/PostgresFailure.h"
#include "database/postgres/PostgresMessageText.h"
#include "database/postgres/PostgresOwners.h"
#include "database/postgres/PostgresResultPacket.h"
#include "database/postgres/PostgresSchema.h"
#include "database/postgres/PostgresWriteAccess.h"
#include "platform/AsciiCase.h"
#include "platform/Conversions.h"
#include "platform/QuotedName.h"

namespace {

// Why no session came about, in the user's words, from what a client knows without reading
// libpq's English: whether the wait for the server ran out, whether it asked for a password that
// was not there or refused the one given. libpq's own words follow in brackets.
std::string ConnectionFailureReason(PGconn* conn, std::chrono::steady_clock::duration waited) {
    // The wait libpq used, from the text, a service file or the environment.
    int timeout = 0;
    if (PQconninfoOption* options = conn ? PQconninfo(conn) : nullptr) {
        for (const PQconninfoOption* option = options; option->keyword; ++option) {
            if (std::strcmp(option->keyword, "connect_timeout") != 0 || !option->val) continue;
            const std::string_view text = option->val;
            std::from_chars(text.data(), text.data() + text.size(), timeout);
        }
        PQconninfoFree(options);
    }
    if (timeout > 0) {
        timeout = std::max(timeout, 2);  // libpq waits 2 s at least
        if (waited >= std::chrono::seconds(timeout) - std::chrono::milliseconds(500))
            return "服务器在 " + std::to_string(timeout) + " 秒内没有应答";
    }
    if (conn && PQconnectionNeedsPassword(conn))
        return "服务器要求密码，而没有找到密码（可放在 ~/.pgpass 中）";
    if (conn && PQconnectionUsedPassword(conn)) return "服务器不接受所给的登录名或密码";
    return "服务器无法到达，或不接受这个连接";
}

using platform::Quoted;

using database::DatabaseError;
using database::ErrorKind;
using database::postgres::Failure;

using database::postgres::Result;

// How long a statement waits for a lock another session holds, read as on every engine; the
// server's 0 would mean "wait for ever", so no wait at all becomes the shortest one.
std::string LockTimeout() {
    const int value = database::BusyTimeoutMs();
    return std::to_string(value == 0 ? 1 : value);
}

// The client's time zone by name, so that sysdate on the server is the client's local time as
// SQLite's is. Empty when the client names none.
std::string ClientZoneName() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
    if (!error) {
        const std::size_t at = target.find("zoneinfo/");
        if (at != std::string::npos) return target.substr(at + 9);
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    std::getline(file, name);
    return name;
}

// The client's present offset from UTC as a POSIX zone ("<+0800>-08:00" is eight hours east).
std::string ClientZoneOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long east = local.tm_gmtoff;
    const long minutes = (east < 0 ? -east : east) / 60;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<%c%02ld%02ld>%c%02ld:%02ld", east < 0 ? '-' : '+',
                  minutes / 60, minutes % 60, east < 0 ? '+' : '-', minutes / 60, minutes % 60);
    return buffer;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The first word of a statement, past blanks, comments and opening parentheses, in lower case.
std::string FirstWord(const std::string& sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        if (IsBlank(sql[i]) || sql[i] == '(') {
            ++i;
        } else if (sql.compare(i, 2, "--") == 0) {
            const std::size_t newline = sql.find('\n', i);
            i = newline == std::string::npos ? sql.size() : newline + 1;
        } else if (sql.compare(i, 2, "/*") == 0) {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string::npos ? sql.size() : close + 2;
        } else {
            break;
        }
    }
    std::string word;
    for (; i < sql.size() && IsIdentifierChar(sql[i]); ++i)
        word += static_cast<char>(sql[i] >= 'A' && sql[i] <= 'Z' ? sql[i] - 'A' + 'a' : sql[i]);
    return word;
}

void IgnoreNotice(void*, const char*) {}

// Outside an explicit transaction a session only reads: a query can never change data, and every
// change goes through a transaction of ours (BEGIN READ WRITE).
constexpr const char* kSessionSettings =
    "SELECT pg_catalog.set_config('search_path', $1, false),"
    " pg_catalog.set_config('lock_timeout', $2, false),"
    " pg_catalog.set_config('default_transaction_read_only', 'on', false),"
    " pg_catalog.set_config('extra_float_digits', '1', false)";
constexpr const char* kSetTimeZone = "SELECT pg_catalog.set_config('TimeZone', $1, false)";

// A value of libpq's options parameter, where blanks separate the words and a backslash takes
// the next character as it is.
std::string AsOptionWord(const std::string& value) {
    std::string word;
    for (const char c : value) {
        if (c == '\\' || IsBlank(c)) word += '\\';
        word += c;
    }
    return word;
}

constexpr const char* kReadOnlySessions =
    "SELECT pg_catalog.set_config('default_transaction_read_only', 'on', false)";

// The same settings as startup options, which cost no exchange of their own. Reading only
// outside our transactions waits for a statement: the server reports at startup the session's
// default_transaction_read_only as the role, the database or the administrator set it (and
// libpq tells a primary from a standby for target_session_attrs by it), which the open must see.
std::string SessionOptions(const std::string& zoneOffset) {
    return "-c search_path=" + AsOptionWord(database::postgres::kSearchPath) +
           " -c lock_timeout=" + LockTimeout() + " -c extra_float_digits=1 -c TimeZone=" +
           AsOptionWord(zoneOffset);
}

// The open's checks.
constexpr const char* kUnitColumnNames =
    "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid ="
    " 'public.ajcl41a'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum";
constexpr const char* kTablePresent = "SELECT pg_catalog.to_regclass($1) IS NOT NULL";
constexpr const char* kTableColumns =
    "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)"
    " FROM pg_catalog.pg_attribute a WHERE a.attrelid = pg_catalog.to_regclass($1)"
    " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
constexpr const char* kColumnNames =
    "SELECT a.attrelid::bigint, a.attnum, a.attname, n.nspname = 'public' AND c.relkind = 'r',"
    " c.relname, a.atttypid IN ('pg_catalog.int2'::regtype, 'pg_catalog.int4'::regtype,"
    " 'pg_catalog.int8'::regtype, 'pg_catalog.float4'::regtype, 'pg_catalog.float8'::regtype,"
    " 'pg_catalog.numeric'::regtype)"
    " FROM pg_catalog.pg_attribute a"
    " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname IN ('public', 'kelvane_oracle') AND c.relkind IN ('r', 'v')"
    " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attrelid, a.attnum";

// Which server answers: its system identifier and, on a primary, its present timeline. A standby
// cloned from a primary shares the identifier and, once promoted, reuses the transaction ids the
// old primary had handed out, so an id is only asked about on the server that issued it. NULL
// where the role may not read them.
constexpr const char* kServerIdentity =
    "CASE WHEN pg_catalog.has_function_privilege('pg_catalog.pg_control_system()', 'EXECUTE')"
    " AND pg_catalog.has_function_privilege('pg_catalog.pg_current_wal_lsn()', 'EXECUTE')"
    " AND pg_catalog.has_function_privilege('pg_catalog.pg_walfile_name(pg_catalog.pg_lsn)',"
    " 'EXECUTE') AND NOT pg_catalog.pg_is_in_recovery()"
    " THEN (SELECT s.system_identifier::text FROM pg_catalog.pg_control_system() s) || '/' ||"
    " pg_catalog.substr(pg_catalog.pg_walfile_name(pg_catalog.pg_current_wal_lsn()), 1, 8) END";

// Who the session is, for the record of a split.
constexpr const char* kSessionRoles = "SELECT session_user::text, current_user::text";

// One writing transaction at a time (see Begin); the DELETE right on AJCL43GA allows it.
constexpr const char* kLockReserves = "LOCK TABLE public.AJCL43GA IN SHARE ROW EXCLUSIVE MODE";

// What the administrator must grant a role the server refused statement, as the README's GRANTs
// give it.
std::string MissingRight(const std::string& statement, const std::string& role) {
    if (statement == kLockReserves) {
        return "数据库角色“" + role +
               "”没有表 AJCL43GA 的 DELETE 权限：每次入库开始时要锁定这张表（LOCK TABLE AJCL43GA"
               " IN SHARE ROW EXCLUSIVE MODE），这需要该权限。请管理员执行 GRANT SELECT, INSERT,"
               " DELETE ON AJCL43GA TO " +
               role;
    }
    const std::string word = FirstWord(statement);
    const char* right = word == "insert"   ? "INSERT"
                        : word == "delete" ? "DELETE"
                        : word == "update" ? "UPDATE"
                                           : "SELECT";
    return "数据库角色“" + role + "”没有这一语句所需的 " + right +
           " 权限（表名见服务器的原话）。请管理员按使用说明中的 GRANT 授予";
}

}  // namespace

PostgresReservesDatabase::PostgresReservesDatabase(const std::string& server, OpenMode mode)
    : server_(server) {
    Connect(mode != OpenMode::CreateEmpty);
    try {
        RefuseOtherEncodings();
        if (mode == OpenMode::CreateEmpty) {
            CheckSchema(true);
            CreateSchema();
        } else if (mode == OpenMode::OpenOrCreate &&
                   !Exists(database::postgres::RequiredObjects()[0].exists)) {
            CheckSchema(true);
            CreateSchema();
        } else {
            CheckSchema(false);
        }
        keepsSplitHistory_ = CheckSplitHistory();
        LoadColumnNames();
    } catch (const DatabaseError& e) {
        // The members own the connection and the answers asked ahead: both go with them.
        throw database::postgres::WithMissingRights(e, conn_.get(), server_);
    }
}

PostgresReservesDatabase::~PostgresReservesDatabase() {
    try {
        Rollback();
    } catch (...) {
        // Closing the connection rolls back on the server as well.
    }
}

std::string PostgresReservesDatabase::Location() const {
    return database::postgres::WithoutPassword(server_);
}

database::WriteAccess PostgresReservesDatabase::CheckWriteAccess() {
    EnsureConnected();
    if (inTransaction_) Drain();  // the pipeline's answers first, as before a query
    // Asked with the open's checks, when nothing has been asked since.
    Result answer = Ask(database::postgres::WriteAccessQuery());
    ForgetAnswers();
    database::WriteAccess access =
        database::postgres::ReadWriteAccess(conn_.get(), answer.get(), server_);
    access.readOnlyRole = readOnlyRole_;
    return access;
}

int PostgresReservesDatabase::BackendPid() const {
    return conn_ ? PQbackendPID(conn_.get()) : 0;
}

void PostgresReservesDatabase::Connect(bool withOpenChecks) {
    ForgetAnswers();
    roles_.reset();
    prepared_.clear();  // a new session has none of them
    preparedInBatch_.clear();
    conn_.reset();
    sessionEnded_ = false;
    pipelining_ = false;
    queued_ = 0;
    queuedTexts_.clear();

    // The text's own parameters, then what every session of ours needs unless the text says
    // otherwise: a bounded wait for the server, and UTF-8 statements.
    std::vector<std::pair<std::string, std::string>> parameters =
        database::postgres::ConnectionParameters(server_);
    auto given = [&parameters](const char* key) {
        for (const auto& [name, value] : parameters)
            if (name == key) return true;
        return false;
    };
    if (!given("connect_timeout")) parameters.emplace_back("connect_timeout", "10");
    if (!given("fallback_application_name"))
        parameters.emplace_back("fallback_application_name", "kelvane");
    parameters.emplace_back("client_encoding", "UTF8");
    // The session's settings as startup options, before the text's own options (or PGOPTIONS'),
    // which keep the last word.
    const char* service = std::getenv("PGSERVICE");
    settingsAsStatement_ = given("service") || (service && *service);
    if (!settingsAsStatement_) {
        const std::string ours = SessionOptions(ClientZoneOffset());
        bool merged = false;
        for (auto& [name, value] : parameters) {
            if (name != "options") continue;
            value = ours + " " + value;
            merged = true;
        }
        if (!merged) {
            const char* environment = std::getenv("PGOPTIONS");
            parameters.emplace_back("options", environment && *environment
                                                   ? ours + " " + environment
                                                   : ours);
        }
    }
    std::vector<const char*> keywords, values;
    for (const auto& [name, value] : parameters) {
        keywords.push_back(name.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    const auto connecting = std::chrono::steady_clock::now();
    conn_.reset(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
        const std::string libpqWords =
            database::postgres::OneLine(conn_ ? PQerrorMessage(conn_.get()) : "out of memory");
        const std::string reason =
            ConnectionFailureReason(conn_.get(), std::chrono::steady_clock::now() - connecting);
        conn_.reset();
        throw Failure(ErrorKind::ConnectionLost,
                      "无法连接到数据库服务器" + Quoted(Location()) + "：" + reason + "（libpq：" +
                          database::postgres::Scrubbed(libpqWords, server_) + "）");
    }
    PQsetNoticeProcessor(conn_.get(), IgnoreNotice, nullptr);
    // As the server set the session up, before our settings change it.
    const char* readOnly = PQparameterStatus(conn_.get(), "default_transaction_read_only");
    readOnlyRole_ = readOnly && std::strcmp(readOnly, "on") == 0;
    SetUpSession(withOpenChecks);
}

void PostgresReservesDatabase::SetUpSession(bool withOpenChecks) {
    // A zone name the server does not know leaves the client's present offset in place.
    const std::string lockTimeout = LockTimeout();
    const std::string zoneOffset = ClientZoneOffset();
    const std::string zoneName = ClientZoneName();
    std::vector<Question> questions;
    if (settingsAsStatement_) {
        questions.push_back({kSessionSettings, {database::postgres::kSearchPath, lockTimeout}});
        questions.push_back({kSetTimeZone, {zoneOffset}});
    }
    if (!settingsAsStatement_) questions.push_back({kReadOnlySessions, {}});
    if (!zoneName.empty() && zoneName != zoneOffset) questions.push_back({kSetTimeZone, {zoneName}});
    if (withOpenChecks)
        for (Question& question : OpenChecks()) questions.push_back(std::move(question));
    AskAhead(questions);

    if (settingsAsStatement_) {
        Result done = Ask(kSessionSettings, {database::postgres::kSearchPath, lockTimeout});
        if (PQresultStatus(done.get()) != PGRES_TUPLES_OK) throw Failed(done.get());
        Result set = Ask(kSetTimeZone, {zoneOffset});
        if (PQstatus(conn_.get()) == CONNECTION_BAD) throw Failed(set.get());
    } else {
        Result done = Ask(kReadOnlySessions);
        if (PQresultStatus(done.get()) != PGRES_TUPLES_OK) throw Failed(done.get());
    }
    if (!zoneName.empty() && zoneName != zoneOffset) {
        Result set = Ask(kSetTimeZone, {zoneName});
        if (PQstatus(conn_.get()) == CONNECTION_BAD) throw Failed(set.get());
    }
}

void PostgresReservesDatabase::AskAhead(const std::vector<Question>& questions) {
    ForgetAnswers();
    if (questions.empty() || PQenterPipelineMode(conn_.get()) != 1) return;
    bool sent = true;
    for (const Question& question : questions) {
        std::vector<const char*> values;
        for (const std::string& value : question.values) values.push_back(value.c_str());
        if (PQsendQueryParams(conn_.get(), question.query.c_str(), static_cast<int>(values.size()),
                              nullptr, values.data(), nullptr, nullptr, 0) != 1 ||
            PQpipelineSync(conn_.get()) != 1) {
            sent = false;
            break;
        }
    }
    std::vector<Result> answers(questions.size());
    std::size_t at = 0;  // the question whose answers come now
    for (int nulls = 0; sent && at < questions.size();) {
        Result result(PQgetResult(conn_.get()));
        if (!result) {
            if (PQstatus(conn_.get()) == CONNECTION_BAD || ++nulls > 1) break;
            continue;
        }
        nulls = 0;
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
            ++at;
        } else if (!answers[at]) {
            answers[at] = std::move(result);
        }
    }
    if (PQstatus(conn_.get()) == CONNECTION_OK) PQexitPipelineMode(conn_.get());
    // Only a whole set of answers is kept; without it every question is asked again, alone.
    if (at < questions.size()) return;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!answers[i]) continue;
        std::string key = questions[i].query;
        for (const std::string& value : questions[i].values) key += '\0' + value;
        answers_[key] = std::move(answers[i]);
    }
}

Result PostgresReservesDatabase::Ask(const std::string& query,
                                        const std::vector<std::string>& values) {
    std::string key = query;
    for (const std::string& value : values) key += '\0' + value;
    if (const auto found = answers_.find(key); found != answers_.end()) {
        Result answer = std::move(found->second);
        answers_.erase(found);
        return answer;
    }
    std::vector<const char*> given;
    for (const std::string& value : values) given.push_back(value.c_str());
    return Result(PQexecParams(conn_.get(), query.c_str(), static_cast<int>(given.size()), nullptr,
                               given.data(), nullptr, nullptr, 0));
}

void PostgresReservesDatabase::ForgetAnswers() {
    answers_.clear();
}

database::DatabaseError PostgresReservesDatabase::Failed(const PGresult* result) {
    DatabaseError failure = Failure(conn_.get(), result, server_);
    // The server ends a session with a message of its own (shutting down, idle too long) before
    // libpq sees the socket close: whatever said so, this session is over.
    if (failure.Kind() == ErrorKind::ConnectionLost) sessionEnded_ = true;
    return failure;
}

bool PostgresReservesDatabase::Usable() const {
    return conn_ && PQstatus(conn_.get()) == CONNECTION_OK && !sessionEnded_;
}

void PostgresReservesDatabase::EnsureConnected() {
    if (Usable()) return;
    if (inTransaction_) {
        // The server rolled the transaction back when the connection went; carrying on in a new
        // session would write half of it.
        throw Failure(ErrorKind::ConnectionLost,
                      "数据库错误：与数据库服务器的连接已断开，进行中的事务已由服务器撤销");
    }
    Connect();
}

void PostgresReservesDatabase::RefuseOtherEncodings() {
    // The server converts what we send into its encoding: in any other than UTF8 the units'
    // Chinese names fail to convert, or, in SQL_ASCII, are kept unchecked.
    const char* encoding = PQparameterStatus(conn_.get(), "server_encoding");
    const std::string name = encoding ? encoding : "";
    if (name == "UTF8") return;
    throw Failure(
        ErrorKind::Schema,
        "储量数据库" + Quoted(Location()) + "的编码是 " + (name.empty() ? "未知" : name) +
            "，不是 UTF8：储量数据库中的中文名称存不进去，未做任何改动。"
            "储量数据库须是 UTF8 编码的，可以这样建立：createdb -T template0 -E UTF8 数据库名");
}

bool PostgresReservesDatabase::Exists(const char* query) {
    Result result = Ask(query);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw Failed(result.get());
    return PQntuples(result.get()) == 1 && std::strcmp(PQgetvalue(result.get(), 0, 0), "t") == 0;
}

void PostgresReservesDatabase::CheckSchema(bool mustBeEmpty) {
    std::string listed;
    for (const database::postgres::SchemaObject& object : database::postgres::RequiredObjects()) {
        if (Exists(object.exists) != mustBeEmpty) continue;
        if (!listed.empty()) listed += "、";
        listed += std::string(object.kind) + " " + object.name;
    }
    if (mustBeEmpty && !listed.empty()) {
        throw Failure(ErrorKind::Schema, "储量数据库" + Quoted(Location()) + "中已有" + listed +
                                             "，不能再建表结构，未做任何改动");
    }
    if (!listed.empty()) {
        throw Failure(ErrorKind::Schema, "储量数据库" + Quoted(Location()) + "缺少" + listed +
                                             "（可用 --create-db 建立表结构）");
    }
    if (mustBeEmpty) return;
    // The unit insert gives its values by position: the columns must be the catalogue's, in its
    // order.
    Result columns = Ask(kUnitColumnNames);
    if (PQresultStatus(columns.get()) != PGRES_TUPLES_OK)
        throw Failed(columns.get());
    std::vector<std::string> present;
    for (int r = 0; r < PQntuples(columns.get()); ++r)
        present.push_back(platform::AsciiLowerCase(PQgetvalue(columns.get(), r, 0)));
    std::vector<std::string> expected;
    for (const database::CatalogueColumn& column : database::kUnitColumns)
        expected.push_back(platform::AsciiLowerCase(column.name));
    if (present == expected) return;
    std::string missing;
    for (const database::CatalogueColumn& column : database::kUnitColumns) {
        if (std::find(present.begin(), present.end(), platform::AsciiLowerCase(column.name)) != present.end())
            continue;
        if (!missing.empty()) missing += "、";
        missing += column.name;
    }
    std::string detail = "应有 " + std::to_string(expected.size()) + " 列，实有 " +
                         std::to_string(present.size()) + " 列";
    if (!missing.empty()) detail += "，缺少 " + missing;
    if (missing.empty() && present.size() == expected.size())
        detail = "的列名或顺序与储量数据库应有的不符";
    throw Failure(ErrorKind::Schema, "储量数据库" + Quoted(Location()) + "的表 AJCL41A " + detail);
}

void PostgresReservesDatabase::LoadColumnNames() {
    Result result = Ask(kColumnNames);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw Failed(result.get());
    columnNames_.clear();
    tableColumns_.clear();
    changeShapes_.clear();  // their number columns were read from the columns known before
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        const Oid table =
            static_cast<Oid>(std::strtoull(PQgetvalue(result.get(), r, 0), nullptr, 10));
        const int column = std::atoi(PQgetvalue(result.get(), r, 1));
        columnNames_[{table, column}] = PQgetvalue(result.get(), r, 2);
        if (std::strcmp(PQgetvalue(result.get(), r, 3), "t") == 0) {
            tableColumns_[PQgetvalue(result.get(), r, 4)].push_back(
                {PQgetvalue(result.get(), r, 2),
                 std::strcmp(PQgetvalue(result.get(), r, 5), "t") == 0});
        }
    }
}

std::string PostgresReservesDatabase::ForServer(const std::string& statement) const {
    static const database::postgres::PublicRelations relations =
        database::postgres::ReservesRelations();
    return database::OracleStatementForServer(statement, relations);
}

std::vector<database::TableColumn> PostgresReservesDatabase::ColumnsOf(
    std::string_view table) const {
    // The statements name tables unquoted, which the server folds to lower case.
    std::string name(
        table.substr(table.rfind('.') == std::string_view::npos ? 0 : table.rfind('.') + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto found = tableColumns_.find(name);
    return found == tableColumns_.end() ? std::vector<database::TableColumn>{} : found->second;
}

void PostgresReservesDatabase::CreateSchema() {
    // The tables the other transactions lock do not exist yet.
    database::Transaction transaction(*this, [this] { Begin(false); });
    // The function bodies hold '' of their own: the statements go as they are written.
    for (const char* statement : database::postgres::CreateStatements()) Queue(statement);
    for (const std::string& statement : database::PostgresSplitHistoryStatements())
        Queue(statement);
    for (const std::string& statement : database::postgres::HistoryCaptureStatements())
        Queue(statement);
    transaction.Commit();
}

namespace {

// A column's type as format_type names it.
const char* ServerTypeName(database::HistoryType type) {
    switch (type) {
        case database::HistoryType::Whole:
            return "bigint";
        case database::HistoryType::Number:
            return "double precision";
        case database::HistoryType::Text:
            break;
    }
    return "text";
}

}  // namespace

std::vector<PostgresReservesDatabase::Question> PostgresReservesDatabase::OpenChecks() const {
    std::vector<Question> questions;
    for (const database::postgres::SchemaObject& object : database::postgres::RequiredObjects())
        questions.push_back({object.exists, {}});
    questions.push_back({kUnitColumnNames, {}});
    for (const database::HistoryTable* table : database::kHistoryTables) {
        const std::string name = "public." + platform::AsciiLowerCase(table->name);
        questions.push_back({kTablePresent, {name}});
        questions.push_back({kTableColumns, {name}});
    }
    questions.push_back({kTablePresent, {database::postgres::kHistoryCaptureRelation}});
    questions.push_back({kTablePresent, {database::postgres::kDecisionRelation}});
    questions.push_back({kColumnNames, {}});
    questions.push_back({database::postgres::WriteAccessQuery(), {}});
    return questions;
}

bool PostgresReservesDatabase::CheckSplitHistory() {
    std::string missing;
    int present = 0;
    for (const database::HistoryTable* table : database::kHistoryTables) {
        const std::string name = "public." + platform::AsciiLowerCase(table->name);
        Result found = Ask(kTablePresent, {name});
        if (PQresultStatus(found.get()) != PGRES_TUPLES_OK)
            throw Failed(found.get());
        if (std::strcmp(PQgetvalue(found.get(), 0, 0), "t") == 0) {
            ++present;
        } else {
            missing += std::string(missing.empty() ? "" : "、") + "表 " + table->name;
        }
    }
    if (present == 0) return false;
    if (!missing.empty())
        throw Failure(ErrorKind::Schema, "储量数据库" + Quoted(Location()) + "的拆分记录缺少" +
                                             missing + "，与储量数据库应有的结构不符");
    for (const database::HistoryTable* table : database::kHistoryTables) {
        const std::string name = "public." + platform::AsciiLowerCase(table->name);
        Result columns = Ask(kTableColumns, {name});
        if (PQresultStatus(columns.get()) != PGRES_TUPLES_OK)
            throw Failed(columns.get());
        std::string expected, actual;
        for (const database::HistoryColumn& column : table->columns)
            expected += std::string(expected.empty() ? "" : ", ") + platform::AsciiLowerCase(column.name) + " " +
                        ServerTypeName(column.type);
        for (int r = 0; r < PQntuples(columns.get()); ++r)
            actual += std::string(actual.empty() ? "" : ", ") + PQgetvalue(columns.get(), r, 0) +
                      " " + PQgetvalue(columns.get(), r, 1);
        if (expected != actual)
            throw Failure(ErrorKind::Schema, "储量数据库" + Quoted(Location()) + "的表 " +
                                                 table->name + " 的列应依次为 " + expected +
                                                 "；实为 " + actual +
                                                 "，与储量数据库应有的结构不符");
    }
    Result capture = Ask(kTablePresent, {database::postgres::kHistoryCaptureRelation});
    if (PQresultStatus(capture.get()) != PGRES_TUPLES_OK) throw Failed(capture.get());
    writesSplitHistory_ = std::strcmp(PQgetvalue(capture.get(), 0, 0), "t") == 0;
    Result decisions = Ask(kTablePresent, {database::postgres::kDecisionRelation});
    if (PQresultStatus(decisions.get()) != PGRES_TUPLES_OK) throw Failed(decisions.get());
    takesProposals_ =
        writesSplitHistory_ && std::strcmp(PQgetvalue(decisions.get(), 0, 0), "t") == 0;
    return true;
}

bool PostgresReservesDatabase::AddSplitHistory() {
    // The tables the other transactions lock are not needed to create new ones.
    database::Transaction transaction(*this, [this] { Begin(false); });
    Drain();  // the catalogue is read outside the pipeline
    const bool tables = CheckSplitHistory();
    if (tables && writesSplitHistory_ && takesProposals_) {
        // Nothing to add: the transaction goes back unused.
        keepsSplitHistory_ = true;
        return false;
    }
    if (!tables)
        for (const std::string& statement : database::PostgresSplitHistoryStatements())
            Queue(statement);
    // A capture made before proposals gets the table of decisions and this version's procedures.
    const std::vector<std::string> capture = writesSplitHistory_
                                                 ? database::postgres::DecisionUpgradeStatements()
                                                 : database::postgres::HistoryCaptureStatements();
    for (const std::string& statement : capture) Queue(statement);
    for (const std::string& statement : database::postgres::CompatibilityUpgradeStatements())
        Queue(statement);
    transaction.Commit();
    keepsSplitHistory_ = true;
    writesSplitHistory_ = true;
    takesProposals_ = true;
    LoadColumnNames();
    return true;
}

ReservesDatabase::SessionRoles PostgresReservesDatabase::Roles() {
    EnsureConnected();
    // Who the session is stays while it lasts: no statement of ours sets a role.
    if (roles_) return *roles_;
    if (inTransaction_) Drain();
    Result roles(PQexecParams(conn_.get(), kSessionRoles, 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(roles.get()) != PGRES_TUPLES_OK)
        throw Failed(roles.get());
    roles_ = SessionRoles{PQgetvalue(roles.get(), 0, 0), PQgetvalue(roles.get(), 0, 1)};
    return *roles_;
}

std::string PostgresReservesDatabase::Run(const std::string& sql) {
    Result result(PQexecParams(conn_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw Failed(result.get());
    return PQcmdStatus(result.get());
}

void PostgresReservesDatabase::EnterPipeline() {
    if (pipelining_) return;
    if (PQenterPipelineMode(conn_.get()) != 1) throw Failed(nullptr);
    pipelining_ = true;
}

const PostgresReservesDatabase::ChangeShape* PostgresReservesDatabase::ShapeOfChange(
    const std::string& sql, Values& values) {
    if (!database::ParameteriseLiteralsInto(sql, database::EmptyLiteral::Null, changeScratch_) ||
        changeScratch_.values.empty())
        return nullptr;
    auto found = changeShapes_.find(changeScratch_.text);
    if (found == changeShapes_.end()) {
        if (changeShapes_.size() >= kChangeShapes) changeShapes_.clear();
        ChangeShape made;
        const auto columnsOf = [this](std::string_view table) { return ColumnsOf(table); };
        // The values go into number columns as parameters: the client's separator is read on
        // each of them, not in the shape.
        auto engine = database::RewriteShape(changeScratch_, [&](std::string_view shape) {
            return ForServer(database::OracleChangeLiterals(shape, '.', columnsOf));
        });
        if (engine) {
            made.shaped = true;
            std::size_t from = 0;
            for (std::size_t k = 0; k < engine->placeholderOffsets.size(); ++k) {
                const std::size_t at = engine->placeholderOffsets[k];
                made.text.append(engine->text, from, at - from);
                made.text += "$" + std::to_string(k + 1);
                from = at + 1;
            }
            made.text.append(engine->text, from, std::string::npos);
            made.engine = std::move(*engine);
            made.numberColumns = database::NumberColumnsOfValues(changeScratch_, columnsOf);
        }
        found = changeShapes_.emplace(changeScratch_.text, std::move(made)).first;
    }
    if (!found->second.shaped) return nullptr;
    values = std::move(changeScratch_.values);
    return &found->second;
}

void PostgresReservesDatabase::QueueChange(const ChangeShape& shape, const Values& values,
                                           const std::string& given) {
    const database::EngineShape& engine = shape.engine;
    // What parameter j is bound to; nullptr: NULL.
    const auto value = [&](std::size_t j) -> const std::string* {
        const int source = engine.sources[j];
        if (source < 0) return &engine.constants[j];
        const std::optional<std::string>& own = values[static_cast<std::size_t>(source)];
        return own ? &*own : nullptr;
    };
    const std::string& text = shape.text;
    auto found = prepared_.find(text);
    if (found == prepared_.end()) {
        // A shape seen once may never come again: it goes as text until it does.
        if (prepared_.size() >= kPreparedShapes || seenShapes_[text]++ == 0) {
            if (seenShapes_.size() > 4 * kPreparedShapes) seenShapes_.clear();
            std::string written;
            std::size_t from = 0;
            for (std::size_t j = 0; j < engine.placeholderOffsets.size(); ++j) {
                const std::size_t at = engine.placeholderOffsets[j];
                written.append(engine.text, from, at - from);
                if (const std::string* bound = value(j))
                    database::AppendSqlLiteral(written, *bound);
                else
                    written += "NULL";
                from = at + 1;
            }
            written.append(engine.text, from, std::string::npos);
            Queue(written, given);
            return;
        }
        seenShapes_.erase(text);
        EnterPipeline();
        const std::string name = "kelvane_" + std::to_string(++preparedCount_);
        if (PQsendPrepare(conn_.get(), name.c_str(), text.c_str(),
                          static_cast<int>(engine.sources.size()), nullptr) != 1)
            throw Failed(nullptr);
        ++queued_;
        queuedTexts_.push_back(given);
        preparedInBatch_.push_back(text);
        found = prepared_.emplace(text, name).first;
    }
    std::vector<const char*> bound;
    bound.reserve(engine.sources.size());
    for (std::size_t j = 0; j < engine.sources.size(); ++j) {
        const std::string* v = value(j);
        bound.push_back(v ? v->c_str() : nullptr);
    }
    EnterPipeline();
    if (PQsendQueryPrepared(conn_.get(), found->second.c_str(), static_cast<int>(bound.size()),
                            bound.data(), nullptr, nullptr, 0) != 1)
        throw Failed(nullptr);
    ++queued_;
    queuedTexts_.push_back(given);
}

void PostgresReservesDatabase::Queue(const std::string& sql, const std::string& given) {
    EnterPipeline();
    if (PQsendQueryParams(conn_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        throw Failed(nullptr);
    ++queued_;
    queuedTexts_.push_back(given.empty() ? sql : given);
}

std::string PostgresReservesDatabase::Drain(std::vector<Result>* answers, int from) {
    drainFailedAt_ = -1;
    if (!pipelining_) return "";
    if (answers) {
        answers->clear();
        answers->resize(static_cast<std::size_t>(std::max(queued_ - from, 0)));
    }
    std::optional<DatabaseError> first;
    std::string lastTag;
    int answered = 0;  // statements whose answer has been read
    if (PQpipelineSync(conn_.get()) != 1) {
        first = Failed(nullptr);
    } else {
        for (int nulls = 0;;) {
            PGresult* raw = PQgetResult(conn_.get());
            if (!raw) {
                // One null ends each statement's answers; two in a row, or a dead connection,
                // mean nothing more will come.
                ++answered;
                if (PQstatus(conn_.get()) == CONNECTION_BAD || ++nulls > 1) break;
                continue;
            }
            nulls = 0;
            Result result(raw);
            const ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_PIPELINE_SYNC) break;
            if (status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR ||
                status == PGRES_BAD_RESPONSE) {
                if (!first) {
                    first = Failed(raw);
                    drainFailedAt_ = answered;
                }
            } else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                lastTag = PQcmdStatus(raw);
                if (answered == transactionIdAt_ && PQntuples(raw) == 1) {
                    transactionId_ = PQgetvalue(raw, 0, 0);
                    if (!PQgetisnull(raw, 0, 1)) transactionServer_ = PQgetvalue(raw, 0, 1);
                }
                if (answers && answered >= from && answered < from + static_cast<int>(answers->size()) &&
                    !(*answers)[answered - from])
                    (*answers)[answered - from] = std::move(result);
            }
        }
    }
    if (!first && PQstatus(conn_.get()) == CONNECTION_BAD) {
        first = Failed(nullptr);
        drainFailedAt_ = answered;
    }
    const int queued = queued_;
    queued_ = 0;
    transactionIdAt_ = -1;
    // A shape whose preparing failed, or was skipped after an earlier failure, is not there.
    if (first)
        for (const std::string& shape : preparedInBatch_) prepared_.erase(shape);
    preparedInBatch_.clear();
    std::vector<std::string> texts;
    texts.swap(queuedTexts_);
    // A pipeline that will not close holds answers nobody reads: the session is no longer ours to
    // use, and libpq's state never reaches a message.
    if (PQstatus(conn_.get()) == CONNECTION_OK && PQexitPipelineMode(conn_.get()) != 1) {
        sessionEnded_ = true;
        if (!first || first->Kind() != ErrorKind::ConnectionLost)
            first = DatabaseError(ErrorKind::ConnectionLost, first ? first->EngineCode() : 0,
                                  "数据库错误：" + database::KindInBrief(ErrorKind::ConnectionLost) +
                                      (first ? "：" + std::string(first->what()) : ""));
    }
    pipelining_ = false;
    if (first) {
        if (drainFailedAt_ < 0 || drainFailedAt_ > queued) drainFailedAt_ = queued;
        if (drainFailedAt_ < static_cast<int>(texts.size())) {
            const std::string& statement = texts[drainFailedAt_];
            std::string message = first->what();
            if (first->Kind() == ErrorKind::NoPrivilege) {
                const char* role = conn_ ? PQuser(conn_.get()) : nullptr;
                message += "；" + MissingRight(statement, role ? role : "");
            }
            throw DatabaseError(first->Kind(), first->EngineCode(), message, statement);
        }
        throw *first;
    }
    return lastTag;
}

void PostgresReservesDatabase::ForgetTransaction() {
    inTransaction_ = false;
    if (conn_ && !Usable()) {
        pipelining_ = false;
        queued_ = 0;
        queuedTexts_.clear();
    }
}

namespace {

void RefuseChangeAsQuery(const std::string& sql) {
    const std::string word = FirstWord(sql);
    if (word != "select" && word != "with" && word != "values" && word != "table") {
        throw Failure(ErrorKind::Other,
                      "数据库错误：查询只能读取数据，修改数据的语句请用 SqlCommand");
    }
}

}  // namespace

std::string PostgresReservesDatabase::PacketOf(const PGresult* result) {
    if (!result) throw Failed(nullptr);
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK) {
        throw Failure(ErrorKind::Other,
                      "数据库错误：查询只能读取数据，修改数据的语句请用 SqlCommand");
    }
    if (status != PGRES_TUPLES_OK) throw Failed(result);
    return database::postgres::ResultPacket(result, columnNames_);
}

std::string PostgresReservesDatabase::QueryPacket(const std::string& sql) {
    RefuseChangeAsQuery(sql);
    EnsureConnected();
    // Behind what the transaction queued so far, whose first failure comes first, in the same
    // exchange.
    if (inTransaction_) return QueryPackets({sql}).front();
    ForgetAnswers();
    const std::string statement = ForServer(sql);
    Result result(PQexecParams(conn_.get(), statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    return PacketOf(result.get());
}

std::vector<std::string> PostgresReservesDatabase::QueryPackets(const std::vector<std::string>& sqls,
                                                                AlsoAsk also) {
    for (const std::string& sql : sqls) RefuseChangeAsQuery(sql);
    EnsureConnected();
    ForgetAnswers();
    std::vector<std::string> statements;
    statements.reserve(sqls.size());
    for (const std::string& sql : sqls)
        statements.push_back(ForServer(sql));

    // What goes along comes first: a query of the batch that fails leaves it answered.
    const int first = queued_;
    const bool withWriteAccess = also == AlsoAsk::WriteAccess;
    const bool withRoles = withWriteAccess && !roles_;
    if (withWriteAccess) Queue(database::postgres::WriteAccessQuery());
    if (withRoles) Queue(kSessionRoles);
    const int firstQuery = queued_;
    for (std::size_t i = 0; i < sqls.size(); ++i) Queue(statements[i], sqls[i]);
    // Freed with the batch whatever became of it.
    std::vector<Result> results;
    std::optional<DatabaseError> failure;
    try {
        Drain(&results, first);
    } catch (const DatabaseError& e) {
        failure = e;
    }
    if (withWriteAccess && results[0])
        answers_[database::postgres::WriteAccessQuery()] = std::move(results[0]);
    if (withRoles) {
        const PGresult* roles = results[withWriteAccess ? 1 : 0].get();
        if (roles && PQresultStatus(roles) == PGRES_TUPLES_OK && PQntuples(roles) == 1)
            roles_ = SessionRoles{PQgetvalue(roles, 0, 0), PQgetvalue(roles, 0, 1)};
    }
    if (failure) throw *failure;
    std::vector<std::string> packets;
    packets.reserve(sqls.size());
    for (std::size_t i = 0; i < sqls.size(); ++i)
        packets.push_back(
            PacketOf(results[static_cast<std::size_t>(firstQuery - first) + i].get()));
    return packets;
}

void PostgresReservesDatabase::Execute(const std::string& sql) {
    const char separator = platform::DecimalSeparator();
    Values values;
    const ChangeShape* shape = ShapeOfChange(sql, values);
    // double precision takes 'NaN', 'Infinity' and hexadecimal, which no Oracle number is and
    // which SQLite refuses as text.
    std::optional<database::NumberColumnLiteral> noNumber;
    std::string text;  // the statement as text, where it has no shape
    if (shape) {
        noNumber = database::ReadNumberColumnValues(values, shape->numberColumns, separator);
    } else {
        const auto columnsOf = [this](std::string_view table) { return ColumnsOf(table); };
        noNumber = database::LiteralForNumberColumnThatIsNoNumber(sql, separator, columnsOf);
        if (!noNumber) text = ForServer(database::OracleChangeLiterals(sql, separator, columnsOf));
    }
    if (noNumber) {
        throw Failure(ErrorKind::NotNumber, "数据库错误：文本不是有效的数字：" +
                                                Quoted(noNumber->text) + "不能存入数字列 " +
                                                noNumber->column);
    }
    const auto queue = [&] { shape ? QueueChange(*shape, values, sql) : Queue(text, sql); };
    if (!inTransaction_) {
        database::Transaction transaction(*this);
        queue();
        transaction.Commit();
        return;
    }
    EnsureConnected();
    queue();
    if (queued_ >= kPipelineBatch) Drain();
}

void PostgresReservesDatabase::StartTransaction() {
    Begin(true);
}

void PostgresReservesDatabase::Begin(bool lockReserves) {
    if (inTransaction_) {
        throw Failure(ErrorKind::Other, "数据库错误：已有进行中的事务，不能再开始一个");
    }
    EnsureConnected();
    // Our transactions begin READ WRITE, which would override what the administrator set.
    if (readOnlyRole_) {
        throw Failure(ErrorKind::ReadOnly,
                      "数据库错误：" + database::ReadOnlyRoleProblem(Roles().session) +
                          "，什么也没有写入");
    }
    ForgetAnswers();
    // Read with the first batch of statements; a failure there fails the transaction.
    Queue("BEGIN READ WRITE");
    // The transaction's id and the server that issued it, to ask that server what became of it
    // should the answer to its COMMIT be lost.
    Queue(std::string("SELECT pg_catalog.pg_current_xact_id(), ") + kServerIdentity);
    transactionIdAt_ = queued_ - 1;
    transactionId_.clear();
    transactionServer_.clear();
    storedWithoutAnswer_ = false;
    // One writing transaction at a time, as on SQLite: a split's commit re-reads its source's
    // rows and compares them with the rows its shares were computed from, and under READ
    // COMMITTED a second commit running alongside would not see the first one's rows, so two
    // splits of one unit could both be stored. Waiting here for every other writer to finish
    // makes the re-read see what they committed. Readers are not held up; a wait longer than the
    // lock timeout fails as Busy.
    if (lockReserves) Queue(kLockReserves);
    inTransaction_ = true;
}

void PostgresReservesDatabase::Commit() {
    if (!inTransaction_) throw Failure(ErrorKind::Other, "数据库错误：没有进行中的事务，无法提交");
    std::string tag;
    try {
        EnsureConnected();
        // The transaction's id is in hand before COMMIT goes out.
        if (transactionId_.empty()) Drain();
        Queue("COMMIT");
        try {
            tag = Drain();
        } catch (const DatabaseError& e) {
            if (e.Kind() != ErrorKind::ConnectionLost) throw;
            // The connection broke once COMMIT may have gone out: only the server can tell
            // whether it stored the transaction.
            SettleLostCommit(e);
            return;
        }
    } catch (...) {
        Rollback();
        throw;
    }
    ForgetTransaction();
    // A COMMIT of a transaction that failed answers ROLLBACK, not an error.
    if (tag != "COMMIT") {
        throw Failure(ErrorKind::Other,
                      "数据库错误：服务器未提交本次事务（" + tag + "），全部写入已撤销");
    }
}

PostgresReservesDatabase::LostCommit PostgresReservesDatabase::FateOfLostCommit() {
    const std::string id = transactionId_;
    const std::string issuedBy = transactionServer_;
    if (id.empty() || issuedBy.empty()) return LostCommit::Unknown;
    try {
        Connect();
    } catch (const DatabaseError&) {
        return LostCommit::Unknown;
    }
    // The old session may not have ended yet: while the server still runs the transaction it is
    // "in progress", and either its COMMIT arrived and it is being stored or it will be rolled
    // back when the server sees the connection gone.
    constexpr int kAsks = 50;
    const std::string question =
        std::string("SELECT pg_catalog.pg_xact_status($1::pg_catalog.xid8), ") + kServerIdentity;
    for (int ask = 0; ask < kAsks; ++ask) {
        const char* values[] = {id.c_str()};
        Result status(
            PQexecParams(conn_.get(), question.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(status.get()) != PGRES_TUPLES_OK || PQntuples(status.get()) != 1)
            return LostCommit::Unknown;
        // Another server (a promoted standby, a new timeline) would answer for another
        // transaction of the same id.
        if (PQgetisnull(status.get(), 0, 1) || issuedBy != PQgetvalue(status.get(), 0, 1))
            return LostCommit::OtherServer;
        if (PQgetisnull(status.get(), 0, 0)) return LostCommit::NotStored;  // no record of it
        const std::string answer = PQgetvalue(status.get(), 0, 0);
        if (answer == "committed") return LostCommit::Stored;
        if (answer == "aborted") return LostCommit::NotStored;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return LostCommit::Unknown;
}

void PostgresReservesDatabase::SettleLostCommit(const DatabaseError& lost) {
    const LostCommit fate = FateOfLostCommit();
    if (fate == LostCommit::Stored) {
        ForgetTransaction();
        storedWithoutAnswer_ = true;
        return;
    }
    if (fate == LostCommit::NotStored) {
        throw DatabaseError(
            ErrorKind::ConnectionLost, lost.EngineCode(),
            "数据库错误：写入时与数据库服务器的连接断开；重新连接后服务器答复本次事务"
            "没有完成，没有写入任何数据：" +
                std::string(lost.what()));
    }
    if (fate == LostCommit::OtherServer) {
        throw DatabaseError(
            ErrorKind::CommitInDoubt, lost.EngineCode(),
            "数据库错误：写入时与数据库服务器的连接断开，重新连接到的不是执行本次事务的"
            "那台服务器（可能已切换到备用服务器），它无法答复本次事务是否已经写入：" +
                std::string(lost.what()));
    }
    throw DatabaseError(ErrorKind::CommitInDoubt, lost.EngineCode(),
                        "数据库错误：写入时与数据库服务器的连接断开，之后也无法向服务器问明本次事务"
                        "是否已经写入：" +
                            std::string(lost.what()));
}

void PostgresReservesDatabase::Rollback() {
    if (!inTransaction_) return;
    if (Usable()) {
        try {
            Drain();
        } catch (const DatabaseError&) {
            // The failure that brought us here has been reported already.
        }
        if (Usable() && PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) {
            Result done(PQexecParams(conn_.get(), "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0));
        }
    }
    ForgetTransaction();
}
