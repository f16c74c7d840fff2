#pragma once
// The reserves database on a PostgreSQL server, reached through libpq. The plug-in's Oracle
// statements are rewritten on the client as for every engine (database/EngineStatements.h: ''
// is NULL in a data-changing statement, number literals read with the client's decimal
// separator, Oracle's arithmetic, ||, SUBSTR and TRIM as ORA_* calls, those whose arguments allow
// it then in the server's own functions, PostgresBuiltinForms.h) and run against the
// compatibility schema (PostgresSchema.h); result names are upper case, a computed column is
// text, as on SQLite. Every statement goes alone through
// PQexecParams or the pipeline, so no second statement can ride along with the first. As on
// SQLite, a data-changing statement's literals are taken out first and its shape rewritten once.
//
// Inside a transaction the data-changing statements are pipelined: Execute queues them and the
// server's answers are read at the next query, at Commit, or every kPipelineBatch statements, so
// the failure of one surfaces there and the whole transaction is rolled back. A connection that
// broke is opened again by the next action when no transaction is open. When it breaks while
// COMMIT is out, the engine connects again and asks the server what became of the transaction.
#include <libpq-fe.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/ClientNumberLiterals.h"
#include "database/DatabaseError.h"
#include "database/LiteralParameters.h"
#include "database/ReservesDatabase.h"
#include "database/postgres/PostgresOwners.h"
#include "database/postgres/PostgresResultPacket.h"
#include "database/postgres/PostgresStatementNames.h"

class PostgresReservesDatabase : public ReservesDatabase {
public:
    PostgresReservesDatabase(const std::string& server, OpenMode mode);
    ~PostgresReservesDatabase() override;
    PostgresReservesDatabase(const PostgresReservesDatabase&) = delete;
    PostgresReservesDatabase& operator=(const PostgresReservesDatabase&) = delete;

    std::string QueryPacket(const std::string& sql) override;
    // In one pipeline, behind the changes queued in the transaction; outside a transaction the
    // queries share one implicit transaction of their own.
    std::vector<std::string> QueryPackets(const std::vector<std::string>& sqls,
                                          AlsoAsk also = AlsoAsk::Nothing) override;
    bool SendsQueriesTogether() const override { return true; }
    void Execute(const std::string& sql) override;

    void StartTransaction() override;
    void StartHistoryTransaction() override { Begin(false); }
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }
    bool LastCommitStoredWithoutAnswer() const override { return storedWithoutAnswer_; }
    std::string Location() const override;
    bool KeepsSplitHistory() const override { return keepsSplitHistory_; }
    bool WritesSplitHistoryItself() const override { return writesSplitHistory_; }
    bool TakesProposals() const override { return takesProposals_; }
    std::optional<database::SealDialect> HistorySealDialect() const override {
        if (!writesSplitHistory_) return std::nullopt;
        return database::SealDialect::Postgres;
    }
    bool AddSplitHistory() override;
    SessionRoles Roles() override;
    // The role's rights on the reserves schema and the server's recovery state, in one query.
    database::WriteAccess CheckWriteAccess() override;

    // The process id of the server backend serving this session (0 without a connection).
    int BackendPid() const;

    // Statements queued before the server's answers are read.
    static constexpr int kPipelineBatch = 4096;
    // Shapes prepared at most on one connection: statements whose numbers differ are shapes of
    // their own, and each prepared one holds memory on the server for the session's life.
    static constexpr std::size_t kPreparedShapes = 64;

private:
    // A query and its values, as the open asks it.
    struct Question {
        std::string query;
        std::vector<std::string> values;
    };
    // withOpenChecks: the questions of the open go with the session's own, in one exchange.
    void Connect(bool withOpenChecks = false);
    void EnsureConnected();
    void SetUpSession(bool withOpenChecks);
    // What the open asks to check the schema and the role's rights.
    std::vector<Question> OpenChecks() const;
    // Sends the questions in one pipeline, each in its own implicit transaction so that one
    // failing leaves the others answered, and keeps the answers for Ask.
    void AskAhead(const std::vector<Question>& questions);
    // The answer asked ahead for this query and these values, else the query asked now; the
    // caller has the result.
    database::postgres::Result Ask(const std::string& query,
                                   const std::vector<std::string>& values = {});
    // Answers asked ahead go stale once anything else goes to the server.
    void ForgetAnswers();
    void CreateSchema();
    // BEGIN, and with lockReserves the lock that lets one writing transaction run at a time.
    void Begin(bool lockReserves);
    void RefuseOtherEncodings();
    void CheckSchema(bool mustBeEmpty);
    // Whether the split history's tables are there, all of them with their columns; raises for a
    // part of them or one that differs.
    bool CheckSplitHistory();
    bool Exists(const char* query);
    void LoadColumnNames();
    // A statement of the caller (a change with its literals as every engine stores them) as the
    // server runs it: Oracle's rules in the server's forms, the names it reaches fixed.
    std::string ForServer(const std::string& statement) const;
    // The columns of a reserves table, for reading number literals with the client's separator.
    std::vector<database::TableColumn> ColumnsOf(std::string_view table) const;

    // One statement, waited for; raises on failure. Returns the result's command tag.
    std::string Run(const std::string& sql);
    // given: the statement as the caller wrote it, named by a failure that surfaces later.
    void Queue(const std::string& sql, const std::string& given = {});
    // The shape of a data-changing statement as the caller wrote it, rewritten for the server
    // once when first seen (database/LiteralParameters.h RewriteShape), as every engine does.
    struct ChangeShape {
        bool shaped = false;           // false: each statement of this shape is rewritten as text
        std::string text;              // the server's text, $1, $2 … for its parameters
        database::EngineShape engine;  // the same with ? placeholders
        // By the statement's value: the number column it goes into (ClientNumberLiterals.h).
        std::vector<std::string> numberColumns;
    };
    using Values = std::vector<std::optional<std::string>>;
    // The shape of sql with its values, or nullptr when the statement is to go as text.
    const ChangeShape* ShapeOfChange(const std::string& sql, Values& values);
    // A statement of a shape queued with its values as parameters: prepared once per connection
    // from the shape's second use on, as text with the values written in until then.
    void QueueChange(const ChangeShape& shape, const Values& values, const std::string& given);
    void EnterPipeline();
    // Reads every queued answer; raises the first failure among them. Leaves pipeline mode. With
    // answers, the answer of each queued statement from the from-th on is handed over there, or
    // none for one that failed or went unanswered, also after a failure.
    std::string Drain(std::vector<database::postgres::Result>* answers = nullptr, int from = 0);
    // A query's answer as a packet; raises for a failed one or none.
    std::string PacketOf(const PGresult* result);
    // The failure of result (or of the connection), and a session the server ended marked so
    // that the next action outside a transaction opens a new one.
    database::DatabaseError Failed(const PGresult* result);
    // Connected, and the server has not ended the session.
    bool Usable() const;
    void ForgetTransaction();
    // The connection broke while COMMIT was out: connects again and asks the server whether the
    // transaction was stored; returns when it was, raises when it was not (ConnectionLost) or
    // when the server cannot tell (CommitInDoubt).
    void SettleLostCommit(const database::DatabaseError& lost);
    // OtherServer: the server reached is not the one that ran the transaction.
    enum class LostCommit { Stored, NotStored, Unknown, OtherServer };
    LostCommit FateOfLostCommit();

    std::string server_;
    // Declared before everything that may hold its results, and freed after them.
    database::postgres::Connection conn_;
    bool sessionEnded_ = false;  // the server said it ended the session (Failed)
    bool inTransaction_ = false;
    bool pipelining_ = false;
    int queued_ = 0;
    std::vector<std::string> queuedTexts_;  // as given, one per queued statement
    int drainFailedAt_ = -1;     // the queued statement whose answer was the first failure
    int transactionIdAt_ = -1;   // the queued statement that reads the transaction's id
    std::string transactionId_;  // of the open transaction, once its answer has been read
    std::string transactionServer_;  // the server that issued it (kServerIdentity), if known
    bool storedWithoutAnswer_ = false;
    database::postgres::ColumnNames columnNames_;  // for the packets' widths
    std::map<std::string, std::vector<database::TableColumn>> tableColumns_;  // by lower-case name
    bool keepsSplitHistory_ = false;
    bool writesSplitHistory_ = false;
    bool takesProposals_ = false;
    std::optional<SessionRoles> roles_;  // of this session, once asked
    std::map<std::string, database::postgres::Result> answers_;  // asked ahead, by query and values
    std::map<std::string, std::string> prepared_;  // statement name by shape, on this connection
    std::vector<std::string> preparedInBatch_;     // shapes whose preparing is still unanswered
    std::map<std::string, int> seenShapes_;        // shapes used once, not prepared yet
    // Shapes of the caller's changes, whatever the connection; cleared when there are more
    // than kChangeShapes.
    std::unordered_map<std::string, ChangeShape> changeShapes_;
    static constexpr std::size_t kChangeShapes = 256;
    database::ParameterisedStatement changeScratch_;  // its buffers serve every change
    long preparedCount_ = 0;                        // names are never used twice on a server
    // A service file may give options of its own, which a startup option of ours would replace:
    // the session's settings then go as a statement.
    bool settingsAsStatement_ = false;
    // The session's own default, as the role, database or server set it, is read-only: nothing
    // is written through it.
    bool readOnlyRole_ = false;
};
