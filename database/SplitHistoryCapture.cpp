// The checks a record passes before it is closed, in SQL that both engines read: the record's
// new units are the units its transaction inserted, each carrying its source, and the rows an
// undo deleted and put back are exactly the rows its split inserted and deleted.
#include "database/SplitHistoryCapture.h"

#include "database/SplitHistoryCatalogue.h"

namespace database {
namespace {

std::string Text(std::string_view value) {
    return "'" + std::string(value) + "'";
}

// The reserves table's own columns of a copy table.
std::string OwnColumns(const HistoryTable& copies) {
    std::string list;
    for (std::size_t i = 2; i < copies.columns.size(); ++i)
        list += std::string(list.empty() ? "" : ", ") + copies.columns[i].name;
    return list;
}

// Each row of kind ofRecord in record {R}'s copies (table) that record other's copies of kind
// ofOther do not hold.
std::string CopiesNotIn(const HistoryTable& table, std::string_view ofRecord,
                        const std::string& other, std::string_view ofOther) {
    const std::string columns = OwnColumns(table);
    const std::string from = " FROM {T}" + std::string(table.name) + " WHERE CFJL_ID = ";
    return "SELECT x.JSDY_ID FROM (SELECT " + columns + from + "{R} AND HLX = " + Text(ofRecord) +
           " EXCEPT SELECT " + columns + from + other + " AND HLX = " + Text(ofOther) + ") x";
}

std::string Replaced(std::string text, std::string_view mark, std::string_view by) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

}  // namespace

const std::vector<RecordCheck>& SplitRecordChecks() {
    static const std::string cr = Text(kInsertedRow), sc = Text(kDeletedRow);
    static const std::vector<RecordCheck> checks = {
        // A set difference, not NOT EXISTS: the copies have no index by unit, and a lookup per new
        // unit reads all of the record's copies each time. A NULL unit stays at fault.
        {"SELECT b.JSDY_ID FROM {T}AJCL49B b WHERE b.CFJL_ID = {R} EXCEPT SELECT d.JSDY_ID FROM "
         "{T}AJCL49DA d WHERE d.CFJL_ID = {R} AND d.HLX = " + cr + " AND d.JSDY_ID IS NOT NULL",
         "新单元“%1”不是本次拆分在AJCL41A中写入的计算单元"},
        {"SELECT d.JSDY_ID FROM {T}AJCL49DA d WHERE d.CFJL_ID = {R} AND d.HLX = " + cr +
             " AND NOT EXISTS (SELECT 1 FROM {T}AJCL49B b WHERE b.CFJL_ID = {R} AND b.JSDY_ID = "
             "d.JSDY_ID)",
         "本次拆分在AJCL41A中写入的计算单元“%1”不在拆分记录的新单元中"},
        {"SELECT g.JSDY_ID FROM {T}AJCL49GA g WHERE g.CFJL_ID = {R} AND g.HLX = " + cr +
             " AND NOT EXISTS (SELECT 1 FROM {T}AJCL49B b WHERE b.CFJL_ID = {R} AND b.JSDY_ID = "
             "g.JSDY_ID)",
         "本次拆分在AJCL43GA中写入的计算单元“%1”的储量记录不属于拆分记录的新单元"},
        {"SELECT d.JSDY_ID FROM {T}AJCL49DA d, {T}AJCL49A a WHERE d.CFJL_ID = {R} AND a.CFJL_ID = "
         "{R} AND d.HLX = " + cr + " AND NOT EXISTS (SELECT 1 FROM {T}AJCL41A s WHERE s.JSDY_ID = "
         "a.JSDY_ID AND s.YQT_ID = d.YQT_ID)",
         "新单元“%1”不在源单元的油气田中"},
        {"SELECT g.JSDY_ID FROM {T}AJCL49GA g, {T}AJCL49A a WHERE g.CFJL_ID = {R} AND a.CFJL_ID = "
         "{R} AND g.HLX = " + cr + " AND (g.BDQ_ID IS NULL OR g.BDQ_ID <> a.JSDY_ID OR NOT EXISTS "
         "(SELECT 1 FROM {T}AJCL41A s WHERE s.JSDY_ID = a.JSDY_ID AND s.YQT_ID = g.YQT_ID))",
         "新单元“%1”的储量记录没有以源单元为 BDQ_ID，或不在源单元的油气田中"},
        {"SELECT g.JSDY_ID FROM {T}AJCL49GA g, {T}AJCL49A a WHERE g.CFJL_ID = {R} AND a.CFJL_ID = "
         "{R} AND g.HLX = " + sc + " AND (g.JSDY_ID IS NULL OR g.JSDY_ID <> a.JSDY_ID)",
         "本次拆分删除或修改了源单元以外的计算单元“%1”的储量记录"},
        {"SELECT d.JSDY_ID FROM {T}AJCL49DA d WHERE d.CFJL_ID = {R} AND d.HLX = " + sc,
         "本次拆分删除或修改了AJCL41A中计算单元“%1”的行"},
        {"SELECT '' AS JSDY_ID WHERE NOT EXISTS (SELECT 1 FROM {T}AJCL49B WHERE CFJL_ID = {R})",
         "拆分记录没有新单元"},
    };
    return checks;
}

const std::vector<RecordCheck>& UndoRecordChecks() {
    static const std::string split = "(SELECT CXJL_ID FROM {T}AJCL49A WHERE CFJL_ID = {R})";
    static const std::vector<RecordCheck> all = [] {
        auto reversed = [](const HistoryTable& table, std::string_view ofSplit,
                           std::string_view ofUndo) {
            // The split's rows of kind ofSplit that the undo's copies of kind ofUndo lack.
            const std::string columns = OwnColumns(table);
            const std::string from = " FROM {T}" + std::string(table.name) + " WHERE CFJL_ID = ";
            return "SELECT x.JSDY_ID FROM (SELECT " + columns + from + split + " AND HLX = " +
                   Text(ofSplit) + " EXCEPT SELECT " + columns + from + "{R} AND HLX = " +
                   Text(ofUndo) + ") x";
        };
        return std::vector<RecordCheck>{
            {CopiesNotIn(kReserveCopyTable, kDeletedRow, split, kInsertedRow),
             "撤销删除的计算单元“%1”的储量记录不是所撤销的拆分写入的"},
            {reversed(kReserveCopyTable, kInsertedRow, kDeletedRow),
             "所撤销的拆分写入的计算单元“%1”的储量记录没有被删除"},
            {CopiesNotIn(kUnitCopyTable, kDeletedRow, split, kInsertedRow),
             "撤销删除的AJCL41A中计算单元“%1”的行不是所撤销的拆分写入的"},
            {reversed(kUnitCopyTable, kInsertedRow, kDeletedRow),
             "所撤销的拆分写入的新单元“%1”没有从AJCL41A中删除"},
            {CopiesNotIn(kReserveCopyTable, kInsertedRow, split, kDeletedRow),
             "撤销写入的计算单元“%1”的储量记录不是所撤销的拆分删除的"},
            {reversed(kReserveCopyTable, kDeletedRow, kInsertedRow),
             "所撤销的拆分删除的计算单元“%1”的储量记录没有恢复"},
            {"SELECT d.JSDY_ID FROM {T}AJCL49DA d WHERE d.CFJL_ID = {R} AND d.HLX = " +
                 Text(kInsertedRow),
             "撤销在AJCL41A中写入了计算单元“%1”的行"},
        };
    }();
    return all;
}

const std::vector<RecordCheck>& SplitRecordTrustChecks() {
    static const std::vector<RecordCheck> checks = [] {
        std::vector<RecordCheck> all = SplitRecordChecks();
        std::string same;
        for (const CatalogueColumn& quantity : kReserveQuantities) {
            const std::string g = "g." + std::string(quantity.name);
            const std::string c = "c." + std::string(quantity.name);
            same += " AND (" + g + " IS NULL AND " + c + " IS NULL OR abs(" + g + " - " + c +
                    ") <= 1e-9 * abs(" + g + "))";
        }
        all.push_back(
            {"SELECT a.LYJSDY_ID FROM {T}AJCL49A a WHERE a.CFJL_ID = {R} AND EXISTS (SELECT 1 FROM "
             "{T}AJCL49GA s WHERE s.CFJL_ID = {R} AND s.HLX = " + Text(kDeletedRow) +
                 " AND s.JSDY_ID = a.LYJSDY_ID) AND NOT EXISTS (SELECT 1 FROM {T}AJCL49GA g, "
                 "{T}AJCL49C c WHERE g.CFJL_ID = {R} AND c.CFJL_ID = {R} AND g.HLX = " +
                 Text(kDeletedRow) + " AND c.HJLX = " + Text(kSourceTotals) +
                 " AND g.JSDY_ID = a.LYJSDY_ID" + same + ")",
             "拆分记录中计算单元“%1”被删除的储量记录没有一条与记录的源单元合计相符，记录可能被改过"});
        return all;
    }();
    return checks;
}

std::string RecordCheckQuery(std::string_view query, std::string_view tablePrefix,
                             std::string_view record) {
    return Replaced(Replaced(std::string(query), "{T}", tablePrefix), "{R}", record);
}

}  // namespace database
