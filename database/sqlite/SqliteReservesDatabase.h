#pragma once
// The reserves database in an SQLite file, speaking enough of Oracle's dialect that the
// plug-in's statements give Oracle's results:
//  - LPAD and TO_CHAR with Oracle's rules, a one-row view dual with a column sysdate (local time),
//    case-sensitive LIKE;
//  - in a data-changing statement every empty literal '' means NULL, as Oracle stores empty text;
//  - STRICT tables, so '70.35' is stored as a number and 'abc' in a number column fails.
#include <memory>
#include <string>

#include "database/ReservesDatabase.h"
#include "database/sqlite/SqliteFileIdentity.h"

struct sqlite3;
class SqliteStatementCache;
namespace database::sqlite {
class KeptStatements;
}

// Used by one thread at a time.
class SqliteReservesDatabase : public ReservesDatabase {
public:
    SqliteReservesDatabase(const std::string& path, OpenMode mode);
    ~SqliteReservesDatabase() override;
    SqliteReservesDatabase(const SqliteReservesDatabase&) = delete;
    SqliteReservesDatabase& operator=(const SqliteReservesDatabase&) = delete;

    std::string QueryPacket(const std::string& sql) override;
    void Execute(const std::string& sql) override;

    void StartTransaction() override;
    // The log is not emptied here but by FinishCommit, or before the next statement or the close.
    void Commit() override;
    void FinishCommit() override;
    void Rollback() override;
    bool InTransaction() const override;
    std::string Location() const override { return path_; }
    bool KeepsSplitHistory() const override { return keepsSplitHistory_; }
    bool WritesSplitHistoryItself() const override { return writesSplitHistory_; }
    bool TakesProposals() const override { return takesProposals_; }
    std::optional<database::SealDialect> HistorySealDialect() const override {
        if (!writesSplitHistory_) return std::nullopt;
        return database::SealDialect::Sqlite;
    }
    bool AddSplitHistory() override;

    void CreateSchema();
    sqlite3* Handle() { return db_; }
    const std::string& Path() const { return path_; }

private:
    void CheckSchema();
    // Raises when the file at the path is not the file this connection has (ErrorKind::Moved),
    // or when it or its log has a second name (ErrorKind::HardLinked).
    void EnsureFitToWrite();
    void RollBackUnlessFitToWrite();
    void EmptyWriteAheadLog();
    void EmptyCommittedLog();  // the log of the last commit, once
    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteStatementCache> statements_;  // finalized before db_ closes
    std::unique_ptr<database::sqlite::KeptStatements> procedureStatements_;  // the same
    database::sqlite::FileIdentity identity_;
    int busyTimeoutMs_ = 0;
    bool committedLogToEmpty_ = false;
    bool keepsSplitHistory_ = false;
    bool writesSplitHistory_ = false;
    bool takesProposals_ = false;
};
