// The reserves database in an SQLite file: schema, checks at open, queries as packets.
#include "database/sqlite/SqliteReservesDatabase.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "database/ColumnWidths.h"
#include "database/DatabaseError.h"
#include "database/LiteralParameters.h"
#include "database/OracleDialect.h"
#include "database/ReservesCatalogue.h"
#include "database/SplitHistorySchema.h"
#include "database/sqlite/SqliteHistoryCapture.h"
#include "database/sqlite/SqliteKeptStatements.h"
#include "database/Transaction.h"
#include "database/BusyTimeout.h"
#include "database/sqlite/SqliteFailure.h"
#include "database/sqlite/SqliteFileSizeSignal.h"
#include "database/sqlite/SqliteOpenCheck.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "database/sqlite/SqliteOrdinaryFile.h"
#include "database/sqlite/SqliteSchemaCheck.h"
#include "database/sqlite/SqliteStatementCache.h"
#include "platform/Conversions.h"
#include "platform/NumberText.h"
#include "platform/QuotedName.h"
#include "platform/XmlName.h"
#include "platform/XmlPacket.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = R"sql(
CREATE TABLE AJCL40(
    YQT_ID TEXT PRIMARY KEY,
    YQTHYQGZ TEXT
) STRICT;

CREATE TABLE AJCL41A(
    JSDY_ID TEXT PRIMARY KEY,
    YQT_ID TEXT,
    QKMC TEXT,
    JSDYJK TEXT,
    JSDYCW TEXT,
    YQLX TEXT,
    CLLY TEXT,
    FXND TEXT,
    SBND TEXT,
    CLLX TEXT
) STRICT;
-- Numbering reads every unit ID of a field: with the ID in the index it never visits the table.
CREATE INDEX AJCL41A_YQT_ID ON AJCL41A(YQT_ID, JSDY_ID);

CREATE VIEW AJCL41A_Q_V AS SELECT JSDY_ID, YQT_ID FROM AJCL41A;

-- A number column holds what Oracle's NUMBER holds: less than 1E126 in magnitude, so no
-- infinity ('1e999') and no NaN.
CREATE TABLE AJCL43GA(
    JSDY_ID TEXT,
    YQT_ID TEXT,
    TJND TEXT,
    NXYDZCLTJ REAL CONSTRAINT NXYDZCLTJ_IN_RANGE CHECK (abs(NXYDZCLTJ) < 1e126),
    NXYDZCLZL REAL CONSTRAINT NXYDZCLZL_IN_RANGE CHECK (abs(NXYDZCLZL) < 1e126),
    GQDZCL REAL CONSTRAINT GQDZCL_IN_RANGE CHECK (abs(GQDZCL) < 1e126),
    NXYJSKCCLTJ REAL CONSTRAINT NXYJSKCCLTJ_IN_RANGE CHECK (abs(NXYJSKCCLTJ) < 1e126),
    NXYJSKCCLZL REAL CONSTRAINT NXYJSKCCLZL_IN_RANGE CHECK (abs(NXYJSKCCLZL) < 1e126),
    TRQJSKCCL REAL CONSTRAINT TRQJSKCCL_IN_RANGE CHECK (abs(TRQJSKCCL) < 1e126),
    NXYJJKCCLTJ REAL CONSTRAINT NXYJJKCCLTJ_IN_RANGE CHECK (abs(NXYJJKCCLTJ) < 1e126),
    NXYJJKCCLZL REAL CONSTRAINT NXYJJKCCLZL_IN_RANGE CHECK (abs(NXYJJKCCLZL) < 1e126),
    TRQJJKCCL REAL CONSTRAINT TRQJJKCCL_IN_RANGE CHECK (abs(TRQJJKCCL) < 1e126),
    BDQ_ID TEXT
) STRICT;
CREATE INDEX AJCL43GA_JSDY_ID ON AJCL43GA(JSDY_ID);
CREATE INDEX AJCL43GA_BDQ_ID ON AJCL43GA(BDQ_ID);

CREATE TABLE AJCL43OA(
    YQT_ID TEXT,
    TJND TEXT,
    YYDZCL REAL CONSTRAINT YYDZCL_IN_RANGE CHECK (abs(YYDZCL) < 1e126),
    TRQDZCL REAL CONSTRAINT TRQDZCL_IN_RANGE CHECK (abs(TRQDZCL) < 1e126)
) STRICT;
CREATE INDEX AJCL43OA_YQT_ID ON AJCL43OA(YQT_ID);

CREATE VIEW dual AS SELECT datetime('now','localtime') AS sysdate;
)sql";

using platform::Quoted;

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt** Out() { return &stmt_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

using database::DatabaseError;
using database::ErrorKind;

[[noreturn]] void FailDatabase(sqlite3* db) {
    throw database::sqlite::FailureOf(db);
}

[[noreturn]] void Fail(ErrorKind kind, const std::string& message) {
    throw DatabaseError(kind, 0, message);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Prepares the one statement of sql. Anything but blanks, semicolons and comments after it is
// refused, so that no second statement can ride along with the first.
void PrepareSingle(sqlite3* db, const std::string& sql, Statement& statement) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), statement.Out(), &tail) !=
        SQLITE_OK) {
        FailDatabase(db);
    }
    if (!statement.get()) Fail(ErrorKind::Other, "数据库错误：语句为空");
    const char* end = sql.c_str() + sql.size();
    while (tail < end && IsBlank(*tail)) ++tail;
    if (tail == end) return;
    Statement rest;
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), rest.Out(), nullptr);
    if (rc != SQLITE_OK || rest.get()) {
        Fail(ErrorKind::Other, "数据库错误：一次只能执行一条语句，第一条语句之后还有" +
                                   platform::Quoted(std::string_view(tail, end - tail)));
    }
}

// A statement for the cache: prepared and checked like any other, owned by the caller.
sqlite3_stmt* PrepareForCache(sqlite3* db, const std::string& sql) {
    Statement statement;
    PrepareSingle(db, sql, statement);
    sqlite3_stmt* stmt = statement.get();
    *statement.Out() = nullptr;
    return stmt;
}

void ExecScript(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        FailDatabase(db);
    }
}

bool ContainsNoCase(const char* text, const char* word) {
    const std::size_t n = std::strlen(text), m = std::strlen(word);
    for (std::size_t i = 0; i + m <= n; ++i) {
        if (sqlite3_strnicmp(text + i, word, static_cast<int>(m)) == 0) return true;
    }
    return false;
}

// The packet type of a result column, after SQLite's affinity rules; an expression (no declared
// type) is text.
platform::FieldType TypeOf(const char* declared) {
    if (!declared) return platform::FieldType::String;
    if (ContainsNoCase(declared, "INT")) return platform::FieldType::Int64;
    if (ContainsNoCase(declared, "CHAR") || ContainsNoCase(declared, "CLOB") ||
        ContainsNoCase(declared, "TEXT")) {
        return platform::FieldType::String;
    }
    if (ContainsNoCase(declared, "REAL") || ContainsNoCase(declared, "FLOA") ||
        ContainsNoCase(declared, "DOUB")) {
        return platform::FieldType::Float;
    }
    return platform::FieldType::String;
}

int WidthOf(sqlite3_stmt* stmt, int column) {
    if (!sqlite3_column_table_name(stmt, column)) return 0;
    const char* origin = sqlite3_column_origin_name(stmt, column);
    if (!origin) return 0;
    return database::WidthOfColumn(origin);
}

using platform::IsXmlName;

std::vector<platform::FieldDef> ResultFields(sqlite3_stmt* stmt) {
    const int count = sqlite3_column_count(stmt);
    std::vector<platform::FieldDef> fields;
    fields.reserve(count);
    for (int i = 0; i < count; ++i) {
        platform::FieldDef def;
        const char* name = sqlite3_column_name(stmt, i);
        def.name = name ? name : "";
        if (!IsXmlName(def.name)) {
            Fail(ErrorKind::Other,
                 "数据库错误：结果列" + Quoted(def.name) + "不能作字段名，请用 AS 给它一个别名");
        }
        // Two columns of one name (a join's Select *) get a suffix, as a client dataset needs.
        const std::string base = def.name;
        auto taken = [&fields](const std::string& candidate) {
            for (const auto& other : fields) {
                if (sqlite3_stricmp(other.name.c_str(), candidate.c_str()) == 0) return true;
            }
            return false;
        };
        for (int suffix = 1; taken(def.name); ++suffix)
            def.name = base + "_" + std::to_string(suffix);
        def.type = TypeOf(sqlite3_column_decltype(stmt, i));
        if (def.type == platform::FieldType::String) def.width = WidthOf(stmt, i);
        fields.push_back(std::move(def));
    }
    return fields;
}

// A text or blob column's bytes: the text first, then its length, so that SQLite converts once.
std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text,
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string_view("");
}

[[noreturn]] void FailNotNumber(const platform::FieldDef& def, std::string_view text) {
    Fail(ErrorKind::NotNumber,
         "数据库错误：结果列" + Quoted(def.name) + "的值" + Quoted(std::string(text)) + "不是数字");
}

// A column value in the form its field declares, viewing the statement's own text until its next
// step. Text fields take numbers as they are; the packet writes them in decimal or shortest form
// (a float as WholeOrShortestText, kept in numberText). Numeric fields take only numeric text (a
// table that is not STRICT may hold any).
platform::PacketCell ColumnCell(sqlite3_stmt* stmt, int column, const platform::FieldDef& def,
                                std::string& numberText) {
    using platform::PacketCell;
    const int type = sqlite3_column_type(stmt, column);
    switch (type) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            if (def.type == platform::FieldType::Float) {
                return PacketCell::Real(static_cast<double>(sqlite3_column_int64(stmt, column)));
            }
            return PacketCell::Whole(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            if (def.type == platform::FieldType::String) {
                numberText = platform::WholeOrShortestText(sqlite3_column_double(stmt, column));
                return PacketCell::Text(numberText);
            }
            return PacketCell::Real(sqlite3_column_double(stmt, column));
        default:
            break;
    }
    const std::string_view text = ColumnText(stmt, column);
    if (def.type == platform::FieldType::String) return PacketCell::Text(text);
    if (def.type == platform::FieldType::Float) {
        const std::optional<double> number = platform::ReadPacketNumber(text);
        if (!number) FailNotNumber(def, text);
        return PacketCell::Real(*number);
    }
    const std::optional<std::int64_t> whole = platform::ReadWholeNumber(text);
    if (!whole) FailNotNumber(def, text);
    return PacketCell::Whole(*whole);
}

// A file without any write permission is opened read-only, whoever opens it.
bool IsWriteProtected(const std::string& path) {
    std::error_code error;
    const fs::perms perms = fs::status(path, error).permissions();
    if (error) return false;
    return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
           fs::perms::none;
}

void RemoveCreatedFiles(const std::string& path) {
    std::error_code error;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, error);
}

// The prepared statement for sql as the plug-in wrote it: the cached one of its shape (rewritten
// into the dialect once per shape, the values that go into number columns of numberColumnsOf
// read with the client's decimal separator), else one of its rewritten text prepared for this
// call alone in alone. cached holds the use of a cached one.
sqlite3_stmt* PreparedStatement(sqlite3* db, SqliteStatementCache& cache, const std::string& sql,
                                database::EmptyLiteral empty,
                                const SqliteStatementCache::Rewrite& rewrite,
                                const database::TableColumnsLookup& numberColumnsOf,
                                CachedStatementUse& cached, Statement& alone) {
    const auto prepare = [db](const std::string& text) { return PrepareForCache(db, text); };
    cached = cache.UseRewritten(sql, empty, rewrite, prepare, numberColumnsOf,
                                numberColumnsOf ? platform::DecimalSeparator() : '.');
    if (!cached) PrepareSingle(db, rewrite(sql), alone);
    return cached ? cached.get() : alone.get();
}

}  // namespace

SqliteReservesDatabase::SqliteReservesDatabase(const std::string& path, OpenMode mode)
    : path_(path), statements_(std::make_unique<SqliteStatementCache>()) {
    database::sqlite::IgnoreFileSizeSignal();
    const int busyTimeoutMs = database::BusyTimeoutMs();
    std::error_code error;
    const bool exists = fs::exists(path, error) || fs::is_symlink(path, error);
    if (mode == OpenMode::Existing && !exists) {
        Fail(ErrorKind::Other, "储量数据库" + Quoted(path) + "不存在");
    }
    if (mode == OpenMode::CreateEmpty && exists) {
        Fail(ErrorKind::Other, "储量数据库" + Quoted(path) + "已存在，不能新建");
    }
    // Before SQLite opens anything: a named pipe would block the open.
    if (exists) database::sqlite::EnsureOrdinaryFileBeforeOpen(path);
    bool created = false;
    if (!exists) {
        // Claim the name exclusively: whatever is found there afterwards is ours to remove.
        std::FILE* file = std::fopen(path.c_str(), "wbx");
        if (!file) {
            Fail(ErrorKind::ReadOnly,
                 "无法新建储量数据库" + Quoted(path) + "：" + std::strerror(errno));
        }
        std::fclose(file);
        created = true;
    }
    try {
        // One thread at a time uses a connection (its statement cache is not shared either), so
        // SQLite need not take the connection's mutex in every call.
        const int flags = (IsWriteProtected(path) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                          SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            Fail(ErrorKind::Other, "无法打开储量数据库" + Quoted(path) + "：" +
                                       (db_ ? sqlite3_errmsg(db_) : "out of memory"));
        }
        procedureStatements_ = std::make_unique<database::sqlite::KeptStatements>(db_);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, busyTimeoutMs);
        busyTimeoutMs_ = busyTimeoutMs;

        int objects = 0;
        {
            Statement probe;
            if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, probe.Out(),
                                   nullptr) != SQLITE_OK ||
                sqlite3_step(probe.get()) != SQLITE_ROW) {
                throw database::sqlite::FirstQueryFailure(db_, path);
            }
            objects = sqlite3_column_int(probe.get(), 0);
        }
        identity_ = database::sqlite::OpenedFileIdentity(db_, path);
        database::sqlite::EnsureSingleNames(db_, path, false);

        RegisterOracleFunctions(db_);
        // cell_size_check: every page read is checked for cells that overrun it, so a damaged
        // page is reported instead of being built upon.
        ExecScript(db_,
                   "PRAGMA case_sensitive_like = ON; PRAGMA synchronous = FULL; "
                   "PRAGMA cell_size_check = ON;");

        if (mode == OpenMode::CreateEmpty || (mode == OpenMode::OpenOrCreate && objects == 0)) {
            CreateSchema();
        } else {
            // Before anything could be written, so that a damaged file stays as it is.
            database::sqlite::CheckForDamage(db_, path);
            CheckSchema();
        }
        // A read-only file keeps the journal mode it has.
        sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    } catch (...) {
        procedureStatements_.reset();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (created) RemoveCreatedFiles(path);
        throw;
    }
}

SqliteReservesDatabase::~SqliteReservesDatabase() {
    // Closing leaves the log's frames behind when the file no longer is at its path; an explicit
    // checkpoint still copies them into the file this connection holds.
    EmptyCommittedLog();
    statements_.reset();
    procedureStatements_.reset();
    sqlite3_close_v2(db_);
}

static long long SchemaObjectCount(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

static const std::string& HistorySchema() {
    static const std::string schema = database::SqliteSplitHistorySchema();
    return schema;
}

void SqliteReservesDatabase::CreateSchema() {
    database::Transaction transaction(*this);
    ExecScript(db_, kSchema);
    ExecScript(db_, HistorySchema().c_str());
    ExecScript(db_, database::sqlite::HistoryCaptureSchema().c_str());
    transaction.Commit();
    keepsSplitHistory_ = true;
    writesSplitHistory_ = true;
    takesProposals_ = true;
}

void SqliteReservesDatabase::CheckSchema() {
    database::sqlite::CheckReservesSchema(db_, path_, kSchema);
    keepsSplitHistory_ = database::sqlite::CheckSplitHistorySchema(db_, path_, HistorySchema());
    writesSplitHistory_ = keepsSplitHistory_ && database::sqlite::HasHistoryCapture(db_);
    takesProposals_ = writesSplitHistory_ && database::sqlite::TakesProposals(db_);
}

bool SqliteReservesDatabase::AddSplitHistory() {
    database::Transaction transaction(*this);
    // Looked at again under the write lock: another process may have added them meanwhile. A
    // capture that lost some of its triggers (a table made anew) gets them back.
    const bool tables = database::sqlite::CheckSplitHistorySchema(db_, path_, HistorySchema());
    const long long objectsBefore = SchemaObjectCount(db_);
    if (!tables) ExecScript(db_, HistorySchema().c_str());
    // Each statement of the capture's script creates its object only where it is missing.
    ExecScript(db_, database::sqlite::HistoryCaptureSchema().c_str());
    keepsSplitHistory_ = true;
    writesSplitHistory_ = true;
    takesProposals_ = true;
    if (SchemaObjectCount(db_) == objectsBefore) return false;
    // The records made before go into the chain, in their order.
    database::sqlite::SealPendingRecords(db_);
    transaction.Commit();
    return true;
}

void SqliteReservesDatabase::EnsureFitToWrite() {
    database::sqlite::EnsureStillAtPath(db_, path_, identity_);
    database::sqlite::EnsureSingleNames(db_, path_, true);
}

std::string SqliteReservesDatabase::QueryPacket(const std::string& sql) {
    EmptyCommittedLog();
    // The dialect rewrite treats every literal alike: once per shape is enough.
    CachedStatementUse cached;
    Statement alone;
    sqlite3_stmt* stmt = PreparedStatement(
        db_, *statements_, sql, database::EmptyLiteral::Text,
        [](std::string_view text) { return OracleQueryForSqlite(std::string(text)); }, {}, cached,
        alone);
    if (!sqlite3_stmt_readonly(stmt)) {
        Fail(ErrorKind::Other, "数据库错误：查询只能读取数据，修改数据的语句请用 SqlCommand");
    }
    std::vector<platform::FieldDef> fields = ResultFields(stmt);
    const int count = static_cast<int>(fields.size());
    platform::PacketWriter writer(fields);
    // Each row's cells view the statement's texts, which stay put until the next step.
    std::vector<platform::PacketCell> row(fields.size());
    std::vector<std::string> numberTexts(fields.size());
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) FailDatabase(db_);
        for (int i = 0; i < count; ++i) row[i] = ColumnCell(stmt, i, fields[i], numberTexts[i]);
        writer.AddRowOfCells(row);
    }
    return writer.Finish();
}

void SqliteReservesDatabase::Execute(const std::string& sql) {
    EmptyCommittedLog();
    // A statement outside a transaction commits at once; inside one, Commit checks.
    if (!InTransaction()) EnsureFitToWrite();
    if (writesSplitHistory_ && database::sqlite::RunHistoryProcedure(db_, sql)) return;
    CachedStatementUse cached;
    Statement alone;
    sqlite3_stmt* stmt = PreparedStatement(
        db_, *statements_, sql, database::EmptyLiteral::Null,
        [this](std::string_view text) { return OracleChangeForSqlite(db_, std::string(text)); },
        SqliteTableColumnsOf(db_), cached, alone);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) return;
    if (sqlite3_db_readonly(db_, "main") == 1) {
        throw DatabaseError(ErrorKind::ReadOnly, sqlite3_extended_errcode(db_),
                            "数据库错误：储量数据库" + Quoted(path_) + "是只读的，不能写入（" +
                                sqlite3_errmsg(db_) + "）");
    }
    FailDatabase(db_);
}

void SqliteReservesDatabase::StartTransaction() {
    EmptyCommittedLog();
    ExecScript(db_, "BEGIN IMMEDIATE");
    // Checked with the write lock held, so the file cannot be swapped between check and write.
    RollBackUnlessFitToWrite();
}

void SqliteReservesDatabase::Commit() {
    // The path may have changed, or gained a name, while the transaction's statements ran.
    RollBackUnlessFitToWrite();
    ExecScript(db_, "COMMIT");
    // Durable from here on; the log is emptied once the caller has its answer (FinishCommit), or
    // at the latest before this connection's next statement or its close.
    committedLogToEmpty_ = true;
}

void SqliteReservesDatabase::FinishCommit() {
    EmptyCommittedLog();
}

void SqliteReservesDatabase::EmptyCommittedLog() {
    if (!committedLogToEmpty_) return;
    committedLogToEmpty_ = false;
    EmptyWriteAheadLog();
}

void SqliteReservesDatabase::RollBackUnlessFitToWrite() {
    try {
        EnsureFitToWrite();
    } catch (...) {
        Rollback();
        throw;
    }
}

// Copies what was committed into the database file and empties its "-wal", so that no frame of
// this file waits at the path: were the file replaced later, whoever opens the new one would
// replay them over it. Best effort: with a reader in the way the log stays until the next commit.
// It works on the file this connection holds even after the path has changed.
void SqliteReservesDatabase::EmptyWriteAheadLog() {
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void SqliteReservesDatabase::Rollback() {
    // SQLite may already have rolled back by itself after a failed statement.
    if (InTransaction()) ExecScript(db_, "ROLLBACK");
}

bool SqliteReservesDatabase::InTransaction() const {
    return db_ && !sqlite3_get_autocommit(db_);
}
