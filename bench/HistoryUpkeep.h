#pragma once
// The benchmarks' upkeep of a database that writes its split history itself: the rows a bench
// puts back between its runs go in as one manual change (not one record per row on a file), and
// the history is emptied as its administrator would, past its own guards, seals included.
#include <functional>
#include <string>
#include <vector>

#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "platform/ClientDataSet.h"

namespace bench {

// changes, inside the caller's transaction, as one manual-change record where the database
// records every change.
inline void AsOneManualChange(ReservesDatabase& db, const std::function<void()>& changes) {
    const bool recorded = db.WritesSplitHistoryItself();
    if (recorded) db.Execute("Call KELVANE_HISTORY.BEGIN_RECORD('SG',NULL,NULL,NULL,NULL,NULL,NULL,NULL)");
    changes();
    if (recorded) db.Execute("Call KELVANE_HISTORY.CLOSE_RECORD()");
}

// Every record and seal gone, inside the caller's transaction; a file's guards set aside for it
// and made again (a server's owner may delete).
inline void EmptySplitHistory(ReservesDatabase& db) {
    std::vector<std::pair<std::string, std::string>> guards;
    if (db.HistorySealDialect() == database::SealDialect::Sqlite) {
        platform::ClientDataSet rows("guards");
        rows.SetXMLData(db.QueryPacket(
            "Select name, sql from sqlite_master where type='trigger' and name like 'AJCL49%'"));
        for (rows.First(); !rows.Eof(); rows.Next())
            guards.emplace_back(rows.Fields(0).AsString(), rows.Fields(1).AsString());
        for (const auto& guard : guards) db.Execute("Drop trigger " + guard.first);
    }
    std::vector<std::string> tables;
    for (const database::HistoryTable* table : database::kHistoryTables) tables.push_back(table->name);
    if (db.WritesSplitHistoryItself()) {
        tables.push_back(database::kReasonTable.name);
        tables.push_back(database::kSealTable);
    }
    for (const std::string& table : tables) db.Execute("Delete from " + table);
    for (const auto& guard : guards) db.Execute(guard.second);
}

}  // namespace bench
