/*
 * Serves the host's reserves database through one connection that the data module owns and opens
 * on first use, from the server text kept by the global server object. Queries must carry the live
 * context number and come back as XML packets; commands and transaction steps go straight to the
 * connection. Since all of them share it, a query sent between StartTransaction and Commit runs
 * inside that transaction. Rolling back and asking about state never open a connection.
 */
#include "host/zelDataMod70.h"

#include <stdexcept>
#include <utility>

#include <QTimer>

#include "database/ReservesDatabase.h"
#include "database/ServerText.h"

Tdm_Server* dm_Server = nullptr;

Tdm_Server::Tdm_Server(QObject* owner) : QObject(owner) {}

Tdm_Server::~Tdm_Server() {
    // Cleared only if it still points here, so destroying an old server object leaves its
    // successor in place.
    if (dm_Server == this) dm_Server = nullptr;
}

void Tdm_Server::svr_SetAppServer(const QString& server, QString& result) {
    server_ = server;
    // What the caller may show: a server's password stays here.
    result = QString::fromStdString(database::ServerForDisplay(server_.toStdString()));
}

void Tdm_Server::svr_SetAppTitle(const QString& title) {
    title_ = title;
}

Tdm_Data::Tdm_Data(QObject* parent) : QObject(parent) {}

Tdm_Data::~Tdm_Data() = default;

void Tdm_Data::Connect(const std::string& path) {
    // The old connection stays until the new one is open.
    auto db = OpenReservesDatabase(path, ReservesDatabase::OpenMode::Existing);
    db_ = std::move(db);
}

// Takes ownership and destroys the previous connection, which ends any reference obtained from
// Database(). After a null, the next use connects again from the server text.
void Tdm_Data::Adopt(std::unique_ptr<ReservesDatabase> db) {
    db_ = std::move(db);
}

// The reference holds until the next Connect or Adopt. A failed connect leaves db_ empty, so the
// next call tries again.
ReservesDatabase& Tdm_Data::Database() {
    if (!db_) {
        if (!dm_Server || dm_Server->AppServer().isEmpty()) {
            throw std::runtime_error("未设置应用服务器");
        }
        Connect(dm_Server->AppServer().toStdString());
    }
    return *db_;
}

namespace {

void RefuseOtherContext(std::int32_t contextNo, std::int32_t live) {
    if (contextNo != live)
        throw std::runtime_error("查询上下文编号 " + std::to_string(contextNo) + " 无效");
}

}  // namespace

std::string Tdm_Data::RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool /*flag*/) {
    RefuseOtherContext(contextNo, ContextRec()->QueryContextNo);
    return Database().QueryPacket(sql);
}

std::vector<std::string> Tdm_Data::RunSQLBatchUtf8(std::int32_t contextNo,
                                                   const std::vector<std::string>& sqls, bool flag,
                                                   ReservesDatabase::AlsoAsk also) {
    RefuseOtherContext(contextNo, ContextRec()->QueryContextNo);
    ReservesDatabase& db = Database();
    // Only this path uses also; the loop below ignores it. Either way the caller gets packets, not
    // a sign of which path was taken.
    if (db.SendsQueriesTogether()) return db.QueryPackets(sqls, also);
    // One query at a time costs nothing more here; each goes where a scripted host answers it.
    std::vector<std::string> packets;
    packets.reserve(sqls.size());
    for (const std::string& sql : sqls) {
        try {
            packets.push_back(RunSQLUtf8(contextNo, sql, flag));
        } catch (const database::DatabaseError& e) {
            // An error that already names its statement passes unchanged; otherwise it is rebuilt
            // with this one. If the second of three queries fails, the error carries the second's
            // text and the third is never sent.
            if (!e.FailedStatement().empty()) throw;
            throw database::DatabaseError(e.Kind(), e.EngineCode(), e.what(), sql);
        }
    }
    return packets;
}

QString Tdm_Data::RunSQL(std::int32_t contextNo, const std::string& sql, bool flag) {
    const std::string packet = RunSQLUtf8(contextNo, sql, flag);
    return QString::fromUtf8(packet.data(), static_cast<qsizetype>(packet.size()));
}

void Tdm_Data::SqlCommand(const std::string& sql) {
    Database().Execute(sql);
}

void Tdm_Data::StartTransaction() {
    Database().StartTransaction();
}

void Tdm_Data::Commit() {
    Database().Commit();
    // The engine's upkeep after a commit runs as soon as the event loop turns, after the caller
    // (a dialog's press) has returned.
    QTimer::singleShot(0, this, [this] {
        // Tested again because the connection may have been replaced or dropped before the timer
        // fires. With this as the timer's context, the call is dropped if the module is destroyed
        // first.
        if (db_) db_->FinishCommit();
    });
}

void Tdm_Data::Rollback() {
    // Without a connection there is nothing to undo, and going through Database() would open one
    // or throw.
    if (db_) db_->Rollback();
}

database::WriteAccess Tdm_Data::CheckWriteAccess() {
    return Database().CheckWriteAccess();
}

bool Tdm_Data::InTransaction() const {
    return db_ && db_->InTransaction();
}

bool Tdm_Data::LastCommitStoredWithoutAnswer() const {
    return db_ && db_->LastCommitStoredWithoutAnswer();
}

THostContext::THostContext(Tdm_Data* data, QObject* parent) : QObject(parent), data_(data) {}

// Replaces the whole record set with a single row whose one field, JDBT, holds the unit ID.
void THostContext::SetCurrentUnit(const std::string& unitId) {
    platform::Packet packet;
    packet.fields = {{"JDBT", platform::FieldType::String, 14}};
    packet.rows = {{platform::Value(unitId)}};
    records_.LoadPacket(std::move(packet));
}
