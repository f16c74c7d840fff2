#pragma once
// The reserves database behind the host data module, whatever engine keeps it. Each engine
// makes the plug-in's Oracle statements, sent as text, give Oracle's results, and raises
// database::DatabaseError with the kind of every failure.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/SplitHistorySeal.h"
#include "database/WriteAccess.h"

class ReservesDatabase {
public:
    enum class OpenMode {
        Existing,     // the database must exist and hold the reserves schema
        CreateEmpty,  // the database must not exist (or be empty); it gets the schema and no rows
        OpenOrCreate  // a missing or empty database gets the schema
    };

    virtual ~ReservesDatabase() = default;

    // A query's result as an XML data packet; field names are the column names or aliases.
    virtual std::string QueryPacket(const std::string& sql) = 0;
    // Exactly one data-changing statement; empty literals are stored as NULL.
    virtual void Execute(const std::string& sql) = 0;

    // What a batch of queries asks besides its queries, in the same exchange.
    enum class AlsoAsk {
        Nothing,
        // What a commit checks before it writes: the session's write access, answered apart from
        // the queries (a failing query leaves it answered) and kept for the CheckWriteAccess that
        // follows, which then asks nothing; and who the session is (Roles).
        WriteAccess,
    };
    // Several queries handed over at once: their packets, in the order asked. An engine that
    // SendsQueriesTogether sends them in one exchange, behind the changes it holds (whose first
    // failure comes first); any other runs them one after the other. The first failure raises,
    // naming its query (DatabaseError::FailedStatement), and no packet is given.
    virtual std::vector<std::string> QueryPackets(const std::vector<std::string>& sqls,
                                                  AlsoAsk /*also*/ = AlsoAsk::Nothing) {
        std::vector<std::string> packets;
        packets.reserve(sqls.size());
        for (const std::string& sql : sqls) {
            try {
                packets.push_back(QueryPacket(sql));
            } catch (const database::DatabaseError& e) {
                if (!e.FailedStatement().empty()) throw;
                throw database::DatabaseError(e.Kind(), e.EngineCode(), e.what(), sql);
            }
        }
        return packets;
    }
    // Whether QueryPackets costs one exchange with the database rather than one per query.
    virtual bool SendsQueriesTogether() const { return false; }

    virtual void StartTransaction() = 0;
    // A transaction that writes the history alone (a proposal, a rejection): on a server it locks
    // no reserves table, which its writer may have no right to; the record's numbering lets one
    // writer of the history at a time through, as it does every writer of a record.
    virtual void StartHistoryTransaction() { StartTransaction(); }
    virtual void Commit() = 0;
    // Does nothing when no transaction is open (an engine may have rolled back by itself).
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Whether the last Commit stored the transaction though the engine never had the answer to
    // it (a server connection that broke while COMMIT was out, the server asked afterwards).
    virtual bool LastCommitStoredWithoutAnswer() const { return false; }
    // Upkeep a commit leaves for after its caller has the answer, none of it needed for the data
    // to be durable (SQLite copies its write-ahead log into the file); an engine that leaves any
    // also does it before its next statement and when it closes. Never raises: the host runs it
    // from its event loop.
    virtual void FinishCommit() {}

    // Whether this session may write a split now, asked afresh (a role's rights change, a standby
    // is promoted): the rights its role lacks and a server that only reads. An engine without
    // rights of its own allows everything here and reports a read-only file when it writes.
    virtual database::WriteAccess CheckWriteAccess() { return {}; }

    // Where the database is, as messages may show it: a file path, a server without its password.
    virtual std::string Location() const = 0;

    // Whether the database keeps the split history: its tables were there at open or were added.
    // A database made before them works as before, without a record of its splits.
    virtual bool KeepsSplitHistory() const = 0;
    // Whether the database writes the split history itself (database/SplitHistoryCapture.h): its
    // triggers copy every row a transaction changes in AJCL41A and AJCL43GA into the record that
    // the client opens through the history's procedures, or into a manual-change record. A
    // database whose history tables were made before keeps its history written by the client
    // until it is upgraded.
    virtual bool WritesSplitHistoryItself() const { return false; }
    // Whether its history also takes proposals and their decisions (the table of decisions, made
    // with this version's capture or its upgrade); a capture made before has none until upgraded.
    virtual bool TakesProposals() const { return false; }
    // How the database writes the canonical text of a record it seals (database/
    // SplitHistorySeal.h); none where it does not write its history itself.
    virtual std::optional<database::SealDialect> HistorySealDialect() const { return std::nullopt; }
    // Brings a database made before up to the split history that it writes itself, in one
    // transaction: adds the history's tables where they are missing and the database's own
    // capture of it, with proposals; false when all were there already.
    virtual bool AddSplitHistory() = 0;
    // Who the session is on the database: on a server the session's role and the role in effect
    // (session_user, current_user); empty for a file, which has no roles.
    struct SessionRoles {
        std::string session;
        std::string current;
    };
    virtual SessionRoles Roles() { return {}; }
};

// Opens the reserves database that server names: a file path (SQLite), or a PostgreSQL
// connection string or URI (database/ServerText.h).
std::unique_ptr<ReservesDatabase> OpenReservesDatabase(const std::string& server,
                                                       ReservesDatabase::OpenMode mode);
