// The split history's triggers and procedures in a database file.
#include "database/sqlite/SqliteHistoryCapture.h"

#include <charconv>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "database/DatabaseError.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "database/SqlLiteralQuoting.h"
#include "database/SqlTokens.h"
#include "database/sqlite/SqliteFailure.h"
#include "database/sqlite/SqliteKeptStatements.h"

namespace database::sqlite {
namespace {

using Value = std::optional<std::string>;  // nullopt: NULL

// Text of the bound that splices into SQL. Choosing the next number looks only below it, so a
// record planted at the bound cannot push the numbering up: with 1 to 7 and one at the bound, the
// next is 8.
const std::string kBound = std::to_string(kRecordNumberBound);

// The noreturn mark matters to OpenOfKind, which ends in a call of this and has no return after
// it.
[[noreturn]] void Refuse(const std::string& why) {
    throw DatabaseError(ErrorKind::Other, 0, "数据库错误：" + why);
}

// One prepared statement borrowed from the connection's kept ones for the life of the object. The
// destructor gives it back, also when a Refuse or a failure unwinds the caller.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql, const std::vector<Value>& values = {})
        : db_(db), stmt_(TakeStatement(db, sql)) {
        // A throw here leaves the destructor unrun, so no null statement is given back.
        if (!stmt_) throw FailureOf(db);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int place = static_cast<int>(i) + 1;
            // Values are bound as text even when they are numbers, which is why the inserts below
            // CAST to INTEGER or REAL where the column needs it. SQLITE_TRANSIENT makes SQLite
            // take its own copy, so the caller's vector may be a temporary.
            if (values[i])
                sqlite3_bind_text(stmt_, place, values[i]->data(),
                                  static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt_, place);
        }
    }
    ~Statement() { GiveBackStatement(db_, stmt_); }
    // A copy would give the same statement back twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The next row's first value as text (NULL as empty), or nullopt past the last row.
    Value Next() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) throw FailureOf(db_);
        // A NULL value becomes an empty text, because nullopt already means that there is no row.
        // Callers can therefore test the result for "was there a row" whatever the column holds.
        const unsigned char* text = sqlite3_column_text(stmt_, 0);
        return std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    void Run() {
        // The loop tests whether a row came, not its text, so an empty value does not end it
        // early.
        while (Next()) {
        }
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// Joins the table's column names from index first on, each after rowPrefix: columns A, B, C with
// "NEW." and first 2 give "NEW.C". The order is that of table.columns, so an INSERT list and a
// SELECT list made from the same table match by position.
std::string ColumnList(const HistoryTable& table, std::string_view rowPrefix, std::size_t first) {
    std::string list;
    for (std::size_t i = first; i < table.columns.size(); ++i)
        list += std::string(list.empty() ? "" : ", ") + std::string(rowPrefix) +
                table.columns[i].name;
    return list;
}

// The triggers that copy each row of reserves table into copies, under the record open in the
// transaction or under a manual-change record of the row's own.
std::string CaptureTriggers(const char* reserves, const HistoryTable& copies) {
    // Two triggers work together for each event. The BEFORE one opens a manual record when none is
    // open; the AFTER one copies the row under whatever record AJCL49K holds, then closes the
    // record if it was the row's own. A row changed inside a client's record skips the first step
    // and leaves that record open.
    const std::string all = ColumnList(copies, "", 0);
    const std::string sg = SqlLiteralQuoting(kManualRecord);
    // The row's own record is marked apart in AJCL49K, so that closing it leaves a manual-change
    // record the client opened for a whole transaction (a load) open.
    const std::string ofTheRow = SqlLiteralQuoting(kManualRecordOfOneRow);
    // The number is chosen once, in AJCL49K, and the head in AJCL49A takes it from there, so the
    // two cannot differ. On an empty AJCL49A max is NULL and coalesce makes the first number 1.
    // The head carries the ordinary manual kind; the mark of a one-row record stays in AJCL49K.
    const std::string openManual =
        "INSERT INTO AJCL49K(CFJL_ID, JLLX) SELECT coalesce(max(CFJL_ID), 0) + 1, " + ofTheRow +
        " FROM AJCL49A WHERE CFJL_ID < " + kBound + "; INSERT INTO AJCL49A(CFJL_ID, JLLX, CZSJ) "
        "SELECT CFJL_ID, " + sg + ", (SELECT sysdate FROM dual) FROM AJCL49K; ";
    const auto copy = [&](std::string_view kind, std::string_view row) {
        // The first two columns of a copy table are the record number and the row kind, filled
        // here; the reserves row supplies those from index 2 on. Selecting from AJCL49K gives one
        // copy for one open record.
        return "INSERT INTO " + std::string(copies.name) + "(" + all + ") SELECT CFJL_ID, " +
               SqlLiteralQuoting(kind) + ", " + ColumnList(copies, row, 2) + " FROM AJCL49K; ";
    };
    // Must run after the copies, which read the record number from AJCL49K.
    const std::string closeManual = "DELETE FROM AJCL49K WHERE JLLX = " + ofTheRow + "; ";
    std::string script;
    const struct {
        const char* event;
        std::string copies;
    } events[] = {
        {"INSERT", copy(kInsertedRow, "NEW.")},
        {"UPDATE", copy(kDeletedRow, "OLD.") + copy(kInsertedRow, "NEW.")},
        {"DELETE", copy(kDeletedRow, "OLD.")},
    };
    // An update leaves two copies, the old row as deleted and then the new one as inserted, so a
    // reader of the history needs no third row kind.
    for (const auto& event : events) {
        // These names are built again in TriggerNames; change both together. IF NOT EXISTS also
        // means that a file which already has a trigger of this name keeps its old text, so a
        // changed body needs a DROP first.
        const std::string name = std::string(reserves) + "_RECORD_" + event.event;
        script += "CREATE TRIGGER IF NOT EXISTS " + name + "_OPEN BEFORE " + event.event + " ON " +
                  reserves + " WHEN NOT EXISTS (SELECT 1 FROM AJCL49K) BEGIN " + openManual +
                  "END;\n";
        script += "CREATE TRIGGER IF NOT EXISTS " + name + " AFTER " + event.event + " ON " +
                  reserves + " BEGIN " + event.copies + closeManual + "END;\n";
    }
    return script;
}

// The triggers that keep a history table's rows as they were written.
std::string GuardTriggers(const std::string& name) {
    // RAISE(ABORT) undoes the refused statement and leaves the transaction open for the caller to
    // roll back. The table name goes unquoted into identifiers and into the message literals, so
    // it must be a plain word without an apostrophe.
    return "CREATE TRIGGER IF NOT EXISTS " + name + "_NO_UPDATE BEFORE UPDATE ON " + name +
           " BEGIN SELECT RAISE(ABORT, '拆分记录不能修改（表 " + name + "）'); END;\n" +
           "CREATE TRIGGER IF NOT EXISTS " + name + "_NO_DELETE BEFORE DELETE ON " + name +
           " BEGIN SELECT RAISE(ABORT, '拆分记录不能删除（表 " + name + "）'); END;\n" +
           "CREATE TRIGGER IF NOT EXISTS " + name + "_ONLY_OPEN BEFORE INSERT ON " + name +
           " WHEN NOT EXISTS (SELECT 1 FROM AJCL49K WHERE CFJL_ID = NEW.CFJL_ID) BEGIN SELECT "
           "RAISE(ABORT, '只能写入本事务进行中的拆分记录（表 " + name + "）'); END;\n";
}

// The history's tables whose rows are kept as written: the record's, and the seals; with or
// without the table of decisions, which a capture made before lacks.
std::vector<std::string> GuardedTables(bool withDecisions) {
    std::vector<std::string> tables;
    // The decision table is recognised by its address, which works because kRecordContentTables
    // holds pointers to the table objects themselves and not copies.
    for (const HistoryTable* table : kRecordContentTables)
        if (withDecisions || table != &kDecisionTable) tables.emplace_back(table->name);
    tables.emplace_back(kSealTable);
    return tables;
}

const std::string kNoReservesChange[] = {"INSERT", "UPDATE", "DELETE"};

// While a proposal or a rejection is open, its transaction changes no reserves row.
std::string ProposalTriggers(const char* reserves) {
    // The kind is looked up in AJCL49K when the row is changed, so these triggers stay quiet
    // during a split, an undo or a manual change. Being BEFORE triggers, they stop the row before
    // it is touched, and ProposeNewUnit and ProposeDelete write straight to the copy table
    // instead.
    std::string script;
    const std::string kinds = SqlLiteralQuoting(kSplitProposal) + ", " +
                              SqlLiteralQuoting(kUndoProposal) + ", " +
                              SqlLiteralQuoting(kRejection);
    for (const std::string& event : kNoReservesChange)
        script += "CREATE TRIGGER IF NOT EXISTS " + std::string(reserves) + "_PROPOSAL_" + event +
                  " BEFORE " + event + " ON " + reserves +
                  " WHEN EXISTS (SELECT 1 FROM AJCL49K WHERE JLLX IN (" + kinds +
                  ")) BEGIN SELECT RAISE(ABORT, '申请和驳回不改动储量：本事务不能修改表 " + reserves +
                  "'); END;\n";
    return script;
}

// The capture's triggers by name, as HistoryCaptureSchema creates them.
std::vector<std::string> TriggerNames() {
    // Leaves out the _PROPOSAL_ triggers and the guards of the decision table, though the schema
    // creates them too: a file whose capture was made before proposals must still be able to
    // record a split.
    std::vector<std::string> names;
    for (const char* reserves : {"AJCL43GA", "AJCL41A"})
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            names.push_back(std::string(reserves) + "_RECORD_" + event + "_OPEN");
            names.push_back(std::string(reserves) + "_RECORD_" + event);
        }
    for (const std::string& table : GuardedTables(false))
        for (const char* guard : {"_NO_UPDATE", "_NO_DELETE", "_ONLY_OPEN"})
            names.push_back(table + guard);
    return names;
}

// The values of a CALL's argument list: literals, numbers and NULL.
std::vector<Value> Arguments(std::string_view statement, const std::vector<SqlToken>& tokens,
                             std::size_t open) {
    // Here open is the index of the opening parenthesis. Commas and parentheses are passed over,
    // and the caller's Expect compares the number of values with what the procedure takes.
    std::vector<Value> values;
    for (std::size_t i = open + 1; i < tokens.size(); ++i) {
        const SqlToken& token = tokens[i];
        const std::string_view text = statement.substr(token.begin, token.end - token.begin);
        if (token.kind == TokenKind::Punctuation && (text == "," || text == ")")) continue;
        if (token.kind == TokenKind::Text) {
            std::string value;
            // Starts after the opening quote and stops before the closing one. For 'it''s' the
            // loop adds i, t and one apostrophe, skips the second apostrophe, then adds s, giving
            // it's.
            for (std::size_t c = 1; c + 1 < text.size(); ++c) {
                value += text[c];
                if (text[c] == '\'') ++c;  // a doubled apostrophe is one
            }
            // A literal with nothing between its quotes counts as NULL, so the procedures meet a
            // missing value in one form.
            values.push_back(value.empty() ? Value() : Value(value));
        } else if (token.kind == TokenKind::Number) {
            // The digits are kept as written and converted by SQLite in the insert.
            values.push_back(std::string(text));
        } else if (token.kind == TokenKind::Name && SameSqlWord(text, "NULL")) {
            values.push_back(std::nullopt);
        } else {
            // Expressions, column names and function calls end here: there is no SQL engine behind
            // the argument list to evaluate them.
            Refuse("拆分记录的过程只接受文字、数字和 NULL 作参数：" + std::string(text));
        }
    }
    return values;
}

// A quantity as the client wrote it, with a point or the client's decimal comma.
Value Quantity(const Value& text) {
    // A NULL quantity passes through and is stored as NULL.
    if (!text) return text;
    std::string value = *text;
    for (char& c : value)
        if (c == ',') c = '.';
    double number = 0;
    // from_chars ignores the locale and must consume the whole text: "12,5" becomes "12.5" and
    // passes, while "1.234,5" becomes "1.234.5", stops at the second point and is refused. A
    // number too large for a double is refused as well.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size())
        Refuse("拆分记录的合计不是数字：“" + *text + "”");
    // Returns the text, not the parsed double, which served only as the check; the insert casts it
    // to REAL.
    return value;
}

// The row of AJCL49K, with the number kept as text so that it can be bound or spliced into a query
// as it is.
struct OpenRecord {
    std::string number;
    std::string kind;
};

bool HasTable(sqlite3* db, const char* name) {
    Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                    {std::string(name)});
    return table.Next().has_value();
}

std::optional<OpenRecord> OpenRecordOf(sqlite3* db) {
    // Both columns come in one value because Next reads just the first column. "12 CF" splits at
    // the first space into number "12" and kind "CF"; neither column can be NULL, so the joined
    // text is not NULL either.
    Statement find(db, "SELECT CFJL_ID || ' ' || JLLX FROM AJCL49K");
    const Value row = find.Next();
    if (!row) return std::nullopt;
    const std::size_t space = row->find(' ');
    return OpenRecord{row->substr(0, space), row->substr(space + 1)};
}

// The record open in the transaction, of one of kinds.
OpenRecord OpenOfKind(sqlite3* db, std::initializer_list<std::string_view> kinds,
                      std::string_view none = "本事务没有进行中的拆分记录") {
    const std::optional<OpenRecord> open = OpenRecordOf(db);
    // An open record of another kind gets the same refusal as no open record. The mark of a
    // one-row manual record is in none of the lists passed here, so a client cannot add to such a
    // record.
    if (open)
        for (std::string_view kind : kinds)
            if (open->kind == kind) return *open;
    Refuse(std::string(none));
}

OpenRecord OpenSplit(sqlite3* db) {
    return OpenOfKind(db, {kSplitRecord});
}

void Expect(const std::vector<Value>& values, std::size_t count, std::string_view procedure) {
    // Must come before a procedure indexes values, since the indexing itself has no bounds check.
    if (values.size() != count)
        Refuse("拆分记录的过程 " + std::string(procedure) + " 应有 " + std::to_string(count) +
               " 个参数，实有 " + std::to_string(values.size()) + " 个");
}

// Seals record number, open in the transaction: its canonical text after the seal of the record
// before it.
void SealRecord(sqlite3* db, const std::string& number) {
    // The rows are gathered and the query finished before the seal is inserted. This query is
    // prepared directly, because its result has several columns and Statement reads one.
    std::vector<RecordRowText> rows;
    {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql =
            RecordRowTextsQuery(SealDialect::Sqlite, "", "CFJL_ID = ?1", TakesProposals(db));
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw FailureOf(db);
        sqlite3_bind_text(stmt, 1, number.data(), static_cast<int>(number.size()),
                          SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
        sqlite3_finalize(stmt);
        // Checked after finalize so that the statement is released on failure too. A read broken
        // off half way must not be sealed, as the seal would then cover part of the record.
        if (rc != SQLITE_DONE) throw FailureOf(db);
    }
    // The nearest lower sealed number, not number minus one: with seals on 1, 2 and 5, record 7
    // follows the seal of 5. The first sealed record has none before it and starts from an empty
    // text.
    Statement before(db,
                     "SELECT FCZ FROM AJCL49H WHERE CFJL_ID = (SELECT max(CFJL_ID) FROM AJCL49H "
                     "WHERE CFJL_ID < ?1)",
                     {number});
    const std::string previous = before.Next().value_or("");
    Statement(db, "INSERT INTO AJCL49H(CFJL_ID, FCZ) VALUES (?1, ?2)",
              {number, RecordSeal(previous, CanonicalRecordText(std::move(rows)))})
        .Run();
}

}  // namespace

// The decision table stands for the whole proposal feature, and its presence also picks which row
// texts are sealed and which checks run.
bool TakesProposals(sqlite3* db) {
    return HasTable(db, kDecisionTable.name);
}

// Needs AJCL49K empty: an open record would itself count as pending, and the DELETE at the end
// would close it. BeginRecord makes sure of this first. No transaction is opened here, so a
// failure part way is left for the caller's rollback.
void SealPendingRecords(sqlite3* db) {
    // Records a tool wrote without the plug-in (a manual change, one per row), after the newest
    // sealed one, in their order; a number below it or at the planted bound stays unsealed, and
    // the chain's check names it. Their rows are read in one pass: a shell's edit of many rows
    // leaves as many records.
    const std::string pendingCondition =
        "CFJL_ID > COALESCE((SELECT max(CFJL_ID) FROM AJCL49H), 0) AND CFJL_ID < " + kBound;
    // Fixed before the first seal goes in, because each new seal moves the maximum that
    // pendingCondition compares with. With 5 the newest seal and records 4, 6 and 7, this holds 6
    // and 7.
    std::vector<std::string> pending;
    {
        Statement find(db, "SELECT CFJL_ID FROM AJCL49A WHERE " + pendingCondition +
                               " ORDER BY CFJL_ID");
        while (const Value number = find.Next()) pending.push_back(*number);
    }
    if (pending.empty()) return;
    // Keyed by number as text, so the map's own order puts "10" before "9". The sealing loop
    // follows pending, which SQL sorted by number.
    std::map<std::string, std::vector<RecordRowText>> rowsOf;
    {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql =
            RecordRowTextsQuery(SealDialect::Sqlite, "", pendingCondition, TakesProposals(db));
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw FailureOf(db);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rowsOf[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))].push_back(
                {reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                 reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw FailureOf(db);
    }
    std::string previous;
    {
        Statement newest(db, "SELECT FCZ FROM AJCL49H WHERE CFJL_ID = (SELECT max(CFJL_ID) FROM "
                             "AJCL49H)");
        previous = newest.Next().value_or("");
    }
    // The seals go in as into open records: the guard of the seals lets nothing else in.
    Statement(db, "INSERT INTO AJCL49K(CFJL_ID, JLLX) SELECT CFJL_ID, ?1 FROM AJCL49A WHERE " +
                      pendingCondition,
              {std::string(kManualRecord)})
        .Run();
    // Each seal is the input of the next, so going out of order would give a chain that does not
    // check.
    for (const std::string& number : pending) {
        previous = RecordSeal(previous, CanonicalRecordText(std::move(rowsOf[number])));
        Statement(db, "INSERT INTO AJCL49H(CFJL_ID, FCZ) VALUES (?1, ?2)", {number, previous})
            .Run();
    }
    Statement(db, "DELETE FROM AJCL49K").Run();
}

namespace {

// The capture's objects that the file lacks, named for a message; empty when it has them all (a
// table made anew, by hand or by an old tool, loses its triggers).
std::string MissingCaptureObjects(sqlite3* db) {
    // Built once for the process, since the names do not depend on the connection. The decision
    // table is not looked for here; BeginRecord asks for it when the record is a proposal or a
    // rejection.
    static const std::vector<std::string> names = TriggerNames();
    std::string missing;
    for (const char* name : {kOpenRecordTable, kSealTable, kReasonTable.name, kPolicyTable}) {
        Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                        {std::string(name)});
        if (!table.Next()) missing += (missing.empty() ? "表 " : "、表 ") + std::string(name);
    }
    for (const std::string& name : names) {
        Statement trigger(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?1",
                          {name});
        if (!trigger.Next()) missing += (missing.empty() ? "触发器 " : "、") + name;
    }
    return missing;
}

// The values are the kind, the undone record and six more columns of the head. Checks come first,
// then older records are sealed, and the new record is opened last, so a refusal leaves none open.
void BeginRecord(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 8, kBeginRecord);
    // Without the triggers a reserves change would go through and leave no copy, so the record is
    // refused before anything is written.
    if (const std::string missing = MissingCaptureObjects(db); !missing.empty())
        throw DatabaseError(ErrorKind::Schema, 0,
                            "数据库错误：储量数据库的拆分记录缺少" + missing +
                                "，数据库无法记下这次改动。请数据库的管理员用 kelvane-host --db "
                                "数据库 --upgrade-db 补上后再试");
    const Value& kind = values[0];
    const Value& undone = values[1];
    // A NULL kind matches nothing and falls to the refusal below.
    const auto is = [&](std::string_view of) { return kind && *kind == of; };
    const bool proposalOrDecision = is(kSplitProposal) || is(kUndoProposal) || is(kRejection);
    if (!is(kSplitRecord) && !is(kUndoRecord) && !is(kManualRecord) && !proposalOrDecision)
        Refuse("拆分记录只能是拆分（CF）、撤销拆分（CX）、手工修改（SG）、拆分申请（SQ）、撤销申请（SX）"
               "或驳回（BH）");
    if (proposalOrDecision && !TakesProposals(db))
        throw DatabaseError(ErrorKind::Schema, 0,
                            "数据库错误：储量数据库的拆分记录缺少表 " +
                                std::string(kDecisionTable.name) +
                                "，还不能提交或审核申请。请数据库的管理员用 kelvane-host --db 数据库 "
                                "--upgrade-db 升级后再试");
    if (OpenRecordOf(db)) Refuse("本事务已有进行中的拆分记录，不能再开始一条");
    // Must precede the choice of the new number. With 5 sealed and 6 written by a tool, 6 is
    // sealed now and the new record becomes 7. Left for later, 6 would lie below the seal of 7 and
    // never be picked up again.
    SealPendingRecords(db);
    if (is(kUndoRecord) || is(kUndoProposal)) {
        Statement split(db, "SELECT 1 FROM AJCL49A WHERE CFJL_ID = ?1 AND JLLX = ?2",
                        {undone, std::string(kSplitRecord)});
        // The record to undo must be a split: the number of a manual change or of another undo
        // finds no row and is refused, as is NULL.
        if (!undone || !split.Next()) Refuse("没有要撤销的拆分记录 " + undone.value_or("NULL"));
    } else if (undone) {
        Refuse("拆分记录不撤销别的记录");
    }
    // The same numbering as in the capture triggers. AJCL49K comes first because the head below
    // reads its number and kind from there.
    Statement(db, "INSERT INTO AJCL49K(CFJL_ID, JLLX) SELECT coalesce(max(CFJL_ID), 0) + 1, ?1 "
                  "FROM AJCL49A WHERE CFJL_ID < " + kBound,
              {kind})
        .Run();
    // The values follow the column order of kRecordTable. The number and kind come from AJCL49K,
    // the time from the database, and the column given NULL is not taken from the client.
    Statement(db,
              "INSERT INTO AJCL49A(" + ColumnList(kRecordTable, "", 0) +
                  ") SELECT CFJL_ID, JLLX, ?1, (SELECT sysdate FROM dual), ?2, ?3, NULL, ?4, ?5, "
                  "?6, ?7 FROM AJCL49K",
              {undone, values[2], values[3], values[4], values[5], values[6], values[7]})
        .Run();
}

void AddNewUnit(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 3, kAddNewUnit);
    const OpenRecord open = OpenSplit(db);
    // The client has to insert the unit into AJCL41A before this call, as the proof is the copy
    // that the trigger left under the open record. A NULL unit equals nothing in SQL and is
    // refused.
    Statement inserted(db, "SELECT 1 FROM AJCL49DA WHERE CFJL_ID = ?1 AND HLX = ?2 AND JSDY_ID = ?3",
                       {open.number, std::string(kInsertedRow), values[1]});
    if (!inserted.Next())
        Refuse("新单元“" + values[1].value_or("") + "”不是本次拆分在AJCL41A中写入的计算单元");
    Statement(db, "INSERT INTO AJCL49B(" + ColumnList(kNewUnitTable, "", 0) +
                      ") VALUES (?1, CAST(?2 AS INTEGER), ?3, CAST(?4 AS INTEGER))",
              {open.number, values[0], values[1], values[2]})
        .Run();
}

void AddTotals(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 1 + kQuantityCount, kAddTotals);
    const OpenRecord open = OpenOfKind(db, {kSplitRecord, kSplitProposal});
    const Value& kind = values[0];
    // A missing kind compares unequal to the three allowed ones, so NULL is refused here too.
    if (kind != std::string(kSourceTotals) && kind != std::string(kNewUnitTotals) &&
        kind != std::string(kBaseUsedTotals))
        Refuse("拆分记录没有“" + kind.value_or("NULL") + "”这种合计");
    std::vector<Value> row = {open.number, kind};
    std::string places = "?1, ?2";
    for (std::size_t i = 1; i < values.size(); ++i) {
        row.push_back(Quantity(values[i]));
        // Places 1 and 2 are the number and the kind, so the quantity at index 1 goes to ?3, the
        // next to ?4.
        places += ", CAST(?" + std::to_string(i + 2) + " AS REAL)";
    }
    Statement(db, "INSERT INTO AJCL49C(" + ColumnList(kTotalsTable, "", 0) + ") VALUES (" +
                      places + ")",
              row)
        .Run();
}

void AddReason(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 1, kAddReason);
    // Manual changes take no reason through this procedure. CFJL_ID is the primary key of AJCL49E,
    // so a second reason for the same record fails in SQLite.
    const OpenRecord open = OpenOfKind(
        db, {kSplitRecord, kUndoRecord, kSplitProposal, kUndoProposal, kRejection});
    Statement(db, "INSERT INTO AJCL49E(CFJL_ID, LY) VALUES (?1, ?2)", {open.number, values[0]})
        .Run();
}

void ProposeNewUnit(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 3 + kQuantityCount, kProposeNewUnit);
    const OpenRecord open = OpenOfKind(db, {kSplitProposal}, "本事务没有进行中的拆分申请");
    Statement(db, "INSERT INTO AJCL49B(" + ColumnList(kNewUnitTable, "", 0) +
                      ") VALUES (?1, CAST(?2 AS INTEGER), ?3, CAST(?4 AS INTEGER))",
              {open.number, values[0], values[1], values[2]})
        .Run();
    // The row the split would give the unit, made from the proposal's own head.
    std::vector<Value> row = {open.number, std::string(kInsertedRow), values[1]};
    // The place number is the size of row just after the push: three values are there already, so
    // the first quantity is ?4.
    std::string quantities;
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
        row.push_back(Quantity(values[3 + i]));
        quantities += ", CAST(?" + std::to_string(row.size()) + " AS REAL)";
    }
    // The quantities are the proposal's; YQT_ID comes from the source unit's row in AJCL41A, and
    // the year and source unit from the head. The join yields no row, and nothing is inserted, if
    // that unit is not in AJCL41A.
    Statement(db, "INSERT INTO AJCL49GA(" + ColumnList(kReserveCopyTable, "", 0) +
                      ") SELECT ?1, ?2, ?3, s.YQT_ID, a.TJND" + quantities +
                      ", a.JSDY_ID FROM AJCL49A a, AJCL41A s WHERE a.CFJL_ID = ?1 AND s.JSDY_ID = "
                      "a.JSDY_ID",
              row)
        .Run();
}

void ProposeDelete(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 1, kProposeDelete);
    const OpenRecord open = OpenOfKind(db, {kSplitProposal}, "本事务没有进行中的拆分申请");
    Statement source(db, "SELECT JSDY_ID FROM AJCL49A WHERE CFJL_ID = ?1", {open.number});
    // The source unit is the one named in the proposal's head. A NULL argument differs from the
    // text that Next gives for a found row, so it is refused.
    if (source.Next() != values[0])
        Refuse("拆分申请只删除源单元的储量记录，不删除计算单元“" + values[0].value_or("") + "”的");
    std::string own;
    for (const char* column : kReserveRowColumns) own += std::string(", ") + column;
    // Copies what AJCL43GA holds for the unit now, marked as deleted rows, and leaves the reserves
    // as they are. The list own begins with a comma, so it follows ?2 directly.
    Statement(db, "INSERT INTO AJCL49GA(" + ColumnList(kReserveCopyTable, "", 0) + ") SELECT ?1, ?2" +
                      own + " FROM AJCL43GA WHERE JSDY_ID = ?3",
              {open.number, std::string(kDeletedRow), values[0]})
        .Run();
}

// A file cannot tell its writers apart: the proposer is told by the operating-system user that
// the client names, which makes the rule a discipline made visible, not a lock.
void Decide(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 1, kDecide);
    const OpenRecord open = OpenOfKind(db, {kSplitRecord, kUndoRecord, kRejection},
                                       "本事务没有进行中的拆分、撤销或驳回记录");
    const std::string& number = values[0].value_or("NULL");
    // A NULL column reads as empty text, so two NULLs compare equal below, unlike in SQL.
    const auto field = [&](const char* column, const std::string& record) {
        Statement read(db, "SELECT " + std::string(column) + " FROM AJCL49A WHERE CFJL_ID = ?1",
                       {record});
        return read.Next();
    };
    Statement proposal(db, "SELECT JLLX FROM AJCL49A WHERE CFJL_ID = ?1 AND JLLX IN (?2, ?3)",
                       {values[0], std::string(kSplitProposal), std::string(kUndoProposal)});
    // An absent number skips the query and ends in the same refusal as an unknown one.
    const Value kind = values[0] ? proposal.Next() : std::nullopt;
    if (!kind) Refuse("没有申请 " + number);
    // Gives a readable refusal; the UNIQUE on SQJL_ID in AJCL49S would stop a second decision
    // anyway.
    Statement decided(db, "SELECT 1 FROM AJCL49S WHERE SQJL_ID = ?1", {values[0]});
    if (decided.Next()) Refuse("申请 " + number + " 已经审核过，不能再审核");
    // The split carried out must have the source unit and the year that were proposed. An undo is
    // compared by the split it undoes, and a rejection may answer either kind of proposal.
    if (open.kind == kSplitRecord &&
        (*kind != kSplitProposal || field("JSDY_ID", number) != field("JSDY_ID", open.number) ||
         field("TJND", number) != field("TJND", open.number)))
        Refuse("这次拆分与申请 " + number + " 的源单元或统计年度不同");
    if (open.kind == kUndoRecord &&
        (*kind != kUndoProposal || field("CXJL_ID", number) != field("CXJL_ID", open.number)))
        Refuse("这次撤销与申请 " + number + " 所撤销的拆分不同");
    const Value proposer = field("CZYH", number);
    // Two records without a user also count as the same user, since both read as empty text.
    if (proposer && proposer == field("CZYH", open.number))
        throw DatabaseError(ErrorKind::NoPrivilege, 0,
                            "数据库错误：申请 " + number + " 是用户“" + *proposer +
                                "”提出的，须由另一位工程师审核");
    Statement(db, "INSERT INTO AJCL49S(CFJL_ID, SQJL_ID) VALUES (?1, CAST(?2 AS INTEGER))",
              {open.number, values[0]})
        .Run();
}

void CloseRecord(sqlite3* db, const std::vector<Value>& values) {
    Expect(values, 0, kCloseRecord);
    const std::optional<OpenRecord> open = OpenRecordOf(db);
    // The mark of a one-row record belongs to the triggers, which close it themselves.
    if (!open || open->kind == kManualRecordOfOneRow) Refuse("本事务没有进行中的拆分记录");
    // A manual change is what it changed: nothing to check it against.
    for (const RecordCheck& check : ChecksOfKind(open->kind, TakesProposals(db))) {
        Statement fault(db, RecordCheckQuery(check.query, "", open->number));
        // A check query returns a row when something is wrong, and its value takes the place of %1
        // in the message. The first fault ends the call with the record unsealed and still open.
        if (const Value unit = fault.Next()) {
            std::string said = check.fault;
            if (const std::size_t at = said.find("%1"); at != std::string::npos)
                said.replace(at, 2, *unit);
            Refuse("拆分记录 " + open->number + " 与本事务的改动不符：" + said);
        }
    }
    // Sealing has to come before the DELETE: the guard of the seal table accepts a seal only while
    // its number is in AJCL49K.
    SealRecord(db, open->number);
    Statement(db, "DELETE FROM AJCL49K").Run();
}

}  // namespace

// Running the script again adds what a file lacks and leaves existing objects alone. SQLite wants
// a trigger's own table to exist when the trigger is made, so the reserves tables and the history
// tables not created here must be in the file beforehand.
const std::string& HistoryCaptureSchema() {
    static const std::string schema = [] {
        std::string script =
            "CREATE TABLE IF NOT EXISTS AJCL49K(CFJL_ID INTEGER PRIMARY KEY, JLLX TEXT NOT NULL) "
            "STRICT;\n";
        script += CaptureTriggers("AJCL43GA", kReserveCopyTable);
        script += CaptureTriggers("AJCL41A", kUnitCopyTable);
        script += "CREATE TABLE IF NOT EXISTS " + std::string(kSealTable) +
                  "(CFJL_ID INTEGER PRIMARY KEY, FCZ TEXT NOT NULL) STRICT;\n";
        script += "CREATE TABLE IF NOT EXISTS " + std::string(kReasonTable.name) +
                  "(CFJL_ID INTEGER PRIMARY KEY, LY TEXT) STRICT;\n";
        script += "CREATE TABLE IF NOT EXISTS " + std::string(kPolicyTable) +
                  "(GZ TEXT PRIMARY KEY, QZ TEXT NOT NULL) STRICT;\n";
        script += "CREATE TABLE IF NOT EXISTS " + std::string(kDecisionTable.name) +
                  "(CFJL_ID INTEGER PRIMARY KEY, SQJL_ID INTEGER NOT NULL UNIQUE) STRICT;\n";
        script += ProposalTriggers("AJCL43GA");
        script += ProposalTriggers("AJCL41A");
        // Comes last, after the seal, reason and decision tables that the guards may be attached
        // to.
        for (const std::string& table : GuardedTables(true)) script += GuardTriggers(table);
        return script;
    }();
    return schema;
}

bool HasHistoryCapture(sqlite3* db) {
    // One object is enough, so a capture that has lost some triggers still counts as present;
    // MissingCaptureObjects finds the gaps. In LIKE a bare underscore matches any character, hence
    // the escapes around RECORD.
    Statement any(db,
                  "SELECT 1 FROM sqlite_master WHERE (type = 'table' AND name = 'AJCL49K') OR "
                  "(type = 'trigger' AND name LIKE 'AJCL4%\\_RECORD\\_%' ESCAPE '\\')");
    return any.Next().has_value();
}

bool RunHistoryProcedure(sqlite3* db, std::string_view statement) {
    const std::vector<SqlToken> tokens = TokenizeSql(statement);
    const auto word = [&](std::size_t i) {
        return statement.substr(tokens[i].begin, tokens[i].end - tokens[i].begin);
    };
    // The five tokens are CALL, the schema, the point, the procedure and the opening parenthesis,
    // which puts the arguments from index 5 on. False means that the statement is not for the
    // history and the caller may treat it as other SQL.
    if (tokens.size() < 5 || !SameSqlWord(word(0), "CALL") ||
        !SameSqlWord(word(1), kHistoryProcedureSchema) || word(2) != "." || word(4) != "(")
        return false;
    const std::vector<Value> values = Arguments(statement, tokens, 4);
    const std::string_view procedure = word(3);
    if (SameSqlWord(procedure, kBeginRecord)) BeginRecord(db, values);
    else if (SameSqlWord(procedure, kAddNewUnit)) AddNewUnit(db, values);
    else if (SameSqlWord(procedure, kAddTotals)) AddTotals(db, values);
    else if (SameSqlWord(procedure, kCloseRecord)) CloseRecord(db, values);
    else if (SameSqlWord(procedure, kAddReason)) AddReason(db, values);
    else if (SameSqlWord(procedure, kProposeNewUnit)) ProposeNewUnit(db, values);
    else if (SameSqlWord(procedure, kProposeDelete)) ProposeDelete(db, values);
    else if (SameSqlWord(procedure, kDecide)) Decide(db, values);
    else Refuse("没有拆分记录的过程 " + std::string(procedure));
    return true;
}

}  // namespace database::sqlite
