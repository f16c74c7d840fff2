#pragma once
// A split history of a chosen size for the lineage benchmarks: one unit split into 999, then the
// units made split in turn, two new units each, every split recorded as the commit records it
// (the database copying the source's deleted row and the new units' rows, the client naming the
// new units and totals), the newest units' rows left in AJCL43GA.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "database/ReservesDatabase.h"
#include "database/Transaction.h"

namespace bench {

inline const std::string kTreeRoot = "LINEA_2007_000";

inline std::string TreeUnit(int sequence) {
    char id[32];
    std::snprintf(id, sizeof id, "LINEA_%05d", sequence);
    return id;
}

// splits recorded splits under kTreeRoot, each through the split history's procedures as the
// commit records it; gives the unit made last (a leaf at the deepest level).
inline std::string FillLineageTree(ReservesDatabase& db, int splits) {
    const std::string row = "'LINEA','2007',1,2,3,4,5,6,7,8,9";
    const std::string unit = "'LINEA','一区','井块A','层位B','凝析气','来源C','2006','2007','类型D'";
    const std::string call = "Call KELVANE_HISTORY.";
    database::Transaction transaction(db);
    // The root is loaded as one manual change.
    db.Execute(call + "BEGIN_RECORD('SG',NULL,'u','h',NULL,NULL,NULL,NULL)");
    db.Execute("Insert into AJCL41A values('" + kTreeRoot + "'," + unit + ")");
    db.Execute("Insert into AJCL43GA values('" + kTreeRoot + "'," + row + ",'')");
    db.Execute(call + "CLOSE_RECORD()");
    std::deque<std::string> toSplit = {kTreeRoot};
    int made = 0;
    std::string last;
    for (int record = 1; record <= splits; ++record) {
        const std::string source = toSplit.front();
        toSplit.pop_front();
        db.Execute(call + "BEGIN_RECORD('CF',NULL,'u','h',NULL,'" + source + "','2007','" +
                   source + "')");
        const int count = record == 1 ? 999 : 2;
        std::vector<std::string> units;
        for (int position = 1; position <= count; ++position) {
            last = TreeUnit(++made);
            units.push_back(last);
            db.Execute("Insert into AJCL41A values('" + last + "'," + unit + ")");
            db.Execute("Insert into AJCL43GA values('" + last + "'," + row + ",'" + source + "')");
            toSplit.push_back(last);
        }
        for (std::size_t i = 0; i < units.size(); ++i)
            db.Execute(call + "ADD_NEW_UNIT('" + std::to_string(i + 1) + "','" + units[i] +
                       "','50')");
        for (const char* kind : {"YDY", "XDY"})
            db.Execute(call + "ADD_TOTALS('" + kind + "','1','2','3','4','5','6','7','8','9')");
        db.Execute("Delete from AJCL43GA where JSDY_ID='" + source + "'");
        db.Execute(call + "CLOSE_RECORD()");
    }
    transaction.Commit();
    return last;
}

}  // namespace bench
