#pragma once
// A split history of a chosen size for the lineage benchmarks: one unit split into 999, then the
// units made split in turn, two new units each, every split recorded as the commit records it
// (head, new units, totals, the source's deleted row and the new units' rows), the newest units'
// rows left in AJCL43GA.
#include <cstdio>
#include <deque>
#include <string>

#include "database/ReservesDatabase.h"
#include "database/Transaction.h"

namespace bench {

inline const std::string kTreeRoot = "LINEA_2007_000";

inline std::string TreeUnit(int sequence) {
    char id[32];
    std::snprintf(id, sizeof id, "LINEA_%05d", sequence);
    return id;
}

// splits recorded splits under kTreeRoot; gives the unit made last (a leaf at the deepest level).
inline std::string FillLineageTree(ReservesDatabase& db, int splits) {
    const std::string row = "'LINEA','2007',1,2,3,4,5,6,7,8,9";
    database::Transaction transaction(db);
    db.Execute("Insert into AJCL41A values('" + kTreeRoot +
               "','LINEA','一区','井块A','层位B','凝析气','来源C','2006','2007','类型D')");
    db.Execute("Insert into AJCL43GA values('" + kTreeRoot + "'," + row + ",'')");
    std::deque<std::string> toSplit = {kTreeRoot};
    int made = 0;
    std::string last;
    for (int record = 1; record <= splits; ++record) {
        const std::string source = toSplit.front();
        toSplit.pop_front();
        const std::string id = std::to_string(record);
        db.Execute("Insert into AJCL49A values(" + id +
                   ",'CF','','2025-01-01 00:00:00','u','h','',"
                   "'','" +
                   source + "','2007','" + source + "')");
        db.Execute("Insert into AJCL49C values(" + id + ",'YDY',1,2,3,4,5,6,7,8,9)");
        db.Execute("Insert into AJCL49C values(" + id + ",'XDY',1,2,3,4,5,6,7,8,9)");
        db.Execute("Insert into AJCL49GA select " + id +
                   ",'SC',JSDY_ID,YQT_ID,TJND,NXYDZCLTJ,"
                   "NXYDZCLZL,GQDZCL,NXYJSKCCLTJ,NXYJSKCCLZL,TRQJSKCCL,NXYJJKCCLTJ,NXYJJKCCLZL,"
                   "TRQJJKCCL,BDQ_ID from AJCL43GA where JSDY_ID='" +
                   source + "'");
        db.Execute("Delete from AJCL43GA where JSDY_ID='" + source + "'");
        const int count = record == 1 ? 999 : 2;
        for (int position = 1; position <= count; ++position) {
            last = TreeUnit(++made);
            db.Execute("Insert into AJCL49B values(" + id + "," + std::to_string(position) + ",'" +
                       last + "',50)");
            db.Execute("Insert into AJCL43GA values('" + last + "'," + row + ",'" + source + "')");
            db.Execute("Insert into AJCL49GA values(" + id + ",'CR','" + last + "'," + row + ",'" +
                       source + "')");
            toSplit.push_back(last);
        }
    }
    transaction.Commit();
    return last;
}

}  // namespace bench
