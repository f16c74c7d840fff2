#pragma once
// The host's data package: the application-server module, the data module through which every
// statement reaches the reserves database, and the host context handed to plug-ins.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "database/ReservesDatabase.h"
#include "database/WriteAccess.h"
#include "platform/ClientDataSet.h"

// The process's application server: which database to use and the application's title.
class Tdm_Server : public QObject {
    Q_OBJECT
public:
    explicit Tdm_Server(QObject* owner = nullptr);
    ~Tdm_Server() override;
    // Keeps the server address; opens nothing. The output names the server as kept.
    void svr_SetAppServer(const QString& server, QString& result);
    void svr_SetAppTitle(const QString& title);
    const QString& AppServer() const { return server_; }
    const QString& AppTitle() const { return title_; }

private:
    QString server_;
    QString title_;
};

// The process's one application-server module; empty until somebody creates it.
extern Tdm_Server* dm_Server;

// The record the host keeps about its current query context.
struct THostContextRec {
    std::int32_t QueryContextNo = 1;
};

// The host data module. Its operations are virtual so that tests can script a host.
class Tdm_Data : public QObject {
    Q_OBJECT
public:
    explicit Tdm_Data(QObject* parent = nullptr);
    ~Tdm_Data() override;

    // Opens the reserves database at path. Without a call, the first statement connects to the
    // application server's address (dm_Server->AppServer()).
    void Connect(const std::string& path);
    // Goes on with a database opened already, in place of the one in use.
    void Adopt(std::unique_ptr<ReservesDatabase> db);
    ReservesDatabase& Database();

    // Runs a query and returns its XML data packet (a packet without rows when nothing matches)
    // as UTF-8 text, this platform's 8-bit code page: what a dataset loads, with no wide copy
    // beside it. Raises when contextNo is not the live query context or the database fails. A
    // scripted host puts its own answers here.
    virtual std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag);
    // Several queries handed over at once: their packets, in the order asked, as RunSQLUtf8 gives
    // each. A database that can sends them in one exchange, behind the changes it holds; any other
    // answers them one after the other through RunSQLUtf8. The first failure raises, naming its
    // query, and no packet is given. also: what goes along, as ReservesDatabase::QueryPackets says.
    virtual std::vector<std::string> RunSQLBatchUtf8(
        std::int32_t contextNo, const std::vector<std::string>& sqls, bool flag,
        ReservesDatabase::AlsoAsk also = ReservesDatabase::AlsoAsk::Nothing);
    // The same packet as wide text.
    QString RunSQL(std::int32_t contextNo, const std::string& sql, bool flag);
    // Runs one data-changing statement; raises with the database's message on failure.
    virtual void SqlCommand(const std::string& sql);

    virtual void StartTransaction();
    // Commits; what the engine leaves to do after a commit runs when the event loop next turns.
    virtual void Commit();
    virtual void Rollback();
    virtual bool InTransaction() const;
    // Whether the last Commit stored its transaction though the answer to it was lost on the way
    // (the server, asked again, said it was stored).
    virtual bool LastCommitStoredWithoutAnswer() const;
    // Whether the session may write a split now: the rights its role lacks, a read-only server.
    virtual database::WriteAccess CheckWriteAccess();

    THostContextRec* ContextRec() { return &contextRec_; }

private:
    THostContextRec contextRec_;
    std::unique_ptr<ReservesDatabase> db_;
};

// What the host hands to a plug-in: publishes dm_Data and holds the host record set, whose current
// record's JDBT is the unit the user works on.
class THostContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* dm_Data READ dmData CONSTANT)
public:
    explicit THostContext(Tdm_Data* data, QObject* parent = nullptr);
    QObject* dmData() const { return data_; }
    platform::ClientDataSet& RecordSet() { return records_; }

    // Makes the record set a single row with JDBT = unitId.
    void SetCurrentUnit(const std::string& unitId);

private:
    Tdm_Data* data_;
    platform::ClientDataSet records_{"HostRecords"};
};
