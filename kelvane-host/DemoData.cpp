// A small reserves data set for trying the split: four gas fields of the Tarim and Junggar basins,
// units of several years, reserves for 2023 to 2025, and one unit that was split before.
#include <array>
#include <string>
#include <string_view>

#include "kelvane-host/DemoData.h"

#include "database/ReservesCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/Transaction.h"
#include "history/RecordStatements.h"

namespace {

// Builds the demo rows as SQL insert statements and runs them in one transaction. The constant
// tables hold the data as text, and Fill walks through them in turn: fields, units, reserves, then
// field totals. LoadDemoData puts the transaction around Fill and, where the database writes its
// own split history, one history record as well. The tables are tied together only by their ids,
// whose first five characters name the field. Values reach the SQL through this quoting, which a
// block name such as 克拉'2区块 needs because of its apostrophe.
std::string Literal(std::string_view value) {
    return database::SqlLiteralQuoting(value);
}

// The id must be exactly five characters long, because Fill finds a unit's field by cutting the
// first five characters from the unit's id.
struct FieldRow {
    const char* id;
    const char* name;
};

constexpr FieldRow kFields[] = {{"KLM01", "克拉美丽气田"},
                                {"DN201", "迪那2气田"},
                                {"YML03", "英买力气田群"},
                                {"DB105", "大北气田"}};

// The members stand in the order in which Fill writes them, with the field id slipped in after the
// unit id.
struct UnitRow {
    const char* id;
    const char* qkmc;
    const char* jsdyjk;
    const char* jsdycw;
    const char* yqlx;
    const char* clly;
    const char* fxnd;
    const char* sbnd;
    const char* cllx;
};

// An id is the field, the year in fxnd and a number within that field and year. KLM01_2007_003
// therefore keeps 2007 although its sbnd is 2021. A new row needs the next free number of its
// field and year.
constexpr UnitRow kUnits[] = {
    {"KLM01_2006_001", "克拉美丽1区块", "滴西10井区", "石炭系巴山组", "天然气", "新增探明", "2006",
     "2006", "探明"},
    {"KLM01_2006_002", "克拉美丽1区块", "滴西14井区", "石炭系巴山组", "天然气", "新增探明", "2006",
     "2006", "探明"},
    {"KLM01_2007_001", "克拉'2区块", "滴西17井区", "石炭系巴山组", "凝析气", "新增探明", "2007",
     "2007", "探明"},
    {"KLM01_2007_002", "克拉'2区块", "滴西18井区", "石炭系巴山组", "凝析气", "新增探明", "2007",
     "2007", "探明"},
    // Split from KLM01_2007_001 in an earlier year.
    {"KLM01_2007_003", "克拉'2区块", "滴西17井区北", "石炭系巴山组", "凝析气", "复算", "2007",
     "2021", "探明"},
    {"KLM01_2007_004", "克拉'2区块", "滴西17井区南", "石炭系巴山组", "凝析气", "复算", "2007",
     "2021", "探明"},
    {"DN201_2001_001", "迪那2主体区块", "迪那2井区", "古近系苏维依组", "凝析气", "新增探明", "2001",
     "2001", "探明"},
    {"DN201_2008_001", "迪那2主体区块", "迪那201井区", "古近系库姆格列木群", "凝析气", "新增探明",
     "2008", "2008", "探明"},
    {"DN201_2008_002", "迪那2东区块", "迪那204井区", "古近系库姆格列木群", "凝析气", "新增控制",
     "2008", "2008", "控制"},
    {"YML03_2005_001", "英买7区块", "英买7井区", "白垩系巴什基奇克组", "凝析气", "新增探明", "2005",
     "2005", "探明"},
    {"YML03_2009_001", "英买46区块", "英买46井区", "奥陶系鹰山组", "天然气", "新增探明", "2009",
     "2009", "探明"},
    {"DB105_2010_001", "大北1区块", "大北1井区", "白垩系巴什基奇克组", "天然气", "新增探明", "2010",
     "2010", "探明"},
    {"DB105_2012_001", "大北3区块", "大北3井区", "白垩系巴什基奇克组", "天然气", "新增探明", "2012",
     "2012", "探明"},
};

// Condensate in 10^4 m3 and 10^4 t, gas in 10^8 m3; an empty text is no value.
struct ReserveRow {
    const char* unit;
    const char* year;
    // Matched by position with database::kReserveQuantities, so the order here must follow that
    // list. Write a missing value as "" and do not leave it out: a shorter list would end in null
    // pointers, from which Literal cannot build its string_view. "0" is a real zero, as in the
    // DB105 rows.
    std::array<const char*, database::kQuantityCount> quantities;
    // The unit this one was split from, or "" for a unit that did not come from a split.
    const char* sourceUnit;
};

// The two units with a source hold 30 % and 20 % of that source's 2023 figures, rounded to two
// decimals: 48.6 gives 14.58 and 9.72, and 520.7 gives 156.21 and 104.14. Change the source's 2023
// row and these two rows together.
constexpr ReserveRow kReserves[] = {
    {"KLM01_2006_001",
     "2023",
     {"12.5", "9.8", "185.36", "4.1", "3.2", "92.68", "3.1", "2.4", "70.35"},
     ""},
    {"KLM01_2006_001",
     "2024",
     {"12.5", "9.8", "183.2", "4.1", "3.2", "91.6", "3.1", "2.4", "69.5"},
     ""},
    {"KLM01_2006_002",
     "2024",
     {"6.2", "4.9", "88.4", "2", "1.6", "44.2", "1.5", "1.2", "33.1"},
     ""},
    {"KLM01_2007_001",
     "2023",
     {"48.6", "38.1", "520.7", "16.2", "12.7", "260.35", "12.1", "9.5", "195.3"},
     ""},
    {"KLM01_2007_001",
     "2024",
     {"48.6", "38.1", "517.9", "16.2", "12.7", "258.9", "12.1", "", "194.2"},
     ""},
    {"KLM01_2007_001",
     "2025",
     {"47.9", "37.6", "515.2", "16", "12.5", "257.6", "12", "9.4", "193.2"},
     ""},
    {"KLM01_2007_002",
     "2025",
     {"20.3", "15.9", "230.45", "6.8", "5.3", "115.2", "5.1", "4", "86.4"},
     ""},
    {"KLM01_2007_003",
     "2021",
     {"14.58", "11.43", "156.21", "4.86", "3.81", "78.1", "3.63", "2.85", "58.59"},
     "KLM01_2007_001"},
    {"KLM01_2007_004",
     "2021",
     {"9.72", "7.62", "104.14", "3.24", "2.54", "52.07", "2.42", "1.9", "39.06"},
     "KLM01_2007_001"},
    {"DN201_2001_001",
     "2023",
     {"1250.4", "980.2", "1752.6", "512.6", "401.9", "1104.1", "410.1", "321.5", "883.3"},
     ""},
    {"DN201_2001_001",
     "2024",
     {"1248.1", "978.4", "1749.9", "511.7", "401.1", "1102.4", "409.4", "320.9", "881.9"},
     ""},
    {"DN201_2008_001",
     "2024",
     {"310.5", "243.4", "420.8", "127.3", "99.8", "265.1", "101.8", "79.8", "212.1"},
     ""},
    {"DN201_2008_002",
     "2025",
     {"85.2", "66.8", "118.4", "34.9", "27.4", "74.6", "27.9", "21.9", "59.7"},
     ""},
    {"YML03_2005_001",
     "2023",
     {"152.3", "119.4", "96.7", "60.9", "47.8", "58", "45.7", "35.8", "43.5"},
     ""},
    {"YML03_2009_001", "2024", {"", "", "64.2", "", "", "35.3", "", "", "25.7"}, ""},
    {"DB105_2010_001", "2024", {"0", "0", "1026.5", "0", "0", "595.4", "0", "0", "461.9"}, ""},
    {"DB105_2012_001", "2025", {"0", "0", "587.3", "0", "0", "334.8", "0", "0", "258.4"}, ""},
};

// Totals of a whole field for one year. The DN201 row is the sum of its two 2024 units: 1248.1 +
// 310.5 = 1558.6 and 1749.9 + 420.8 = 2170.7. The KLM01 rows are figures of their own, not sums of
// the unit rows above.
struct OtherRow {
    const char* field;
    const char* year;
    const char* oil;
    const char* gas;
};

// Only these two fields continue their numbering; the others start again at 001.
constexpr OtherRow kOther[] = {{"KLM01", "2023", "0", "1056.2"},
                               {"KLM01", "2024", "0", "1048.7"},
                               {"DN201", "2024", "1558.6", "2170.7"}};

void Fill(ReservesDatabase& db) {
    for (const FieldRow& field : kFields) {
        db.Execute("Insert into AJCL40(YQT_ID,YQTHYQGZ) values(" + Literal(field.id) + "," +
                   Literal(field.name) + ")");
    }
    for (const UnitRow& unit : kUnits) {
        const std::string_view id = unit.id;
        // No column list is given, so the values must follow the column order of AJCL41A itself,
        // and a change to that table's columns has to be followed here.
        db.Execute("Insert into AJCL41A values(" + Literal(id) + "," + Literal(id.substr(0, 5)) +
                   "," + Literal(unit.qkmc) + "," + Literal(unit.jsdyjk) + "," +
                   Literal(unit.jsdycw) + "," + Literal(unit.yqlx) + "," + Literal(unit.clly) +
                   "," + Literal(unit.fxnd) + "," + Literal(unit.sbnd) + "," + Literal(unit.cllx) +
                   ")");
    }
    // The quantity names come from the catalogue, between three fixed columns in front and BDQ_ID
    // at the end. The values below are put together in the same order.
    std::string reserveColumns = "JSDY_ID,YQT_ID,TJND";
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        reserveColumns += std::string(",") + quantity.name;
    reserveColumns += ",BDQ_ID";
    for (const ReserveRow& row : kReserves) {
        // For KLM01_2007_003 the values begin with that id, then KLM01 and 2021, and they end with
        // KLM01_2007_001 as the source.
        const std::string_view id = row.unit;
        std::string sql = "Insert into AJCL43GA(" + reserveColumns + ") values(" + Literal(id) +
                          "," + Literal(id.substr(0, 5)) + "," + Literal(row.year);
        for (const char* quantity : row.quantities) sql += "," + Literal(quantity);
        sql += "," + Literal(row.sourceUnit) + ")";
        db.Execute(sql);
    }
    for (const OtherRow& row : kOther) {
        db.Execute("Insert into AJCL43OA(YQT_ID,TJND,YYDZCL,TRQDZCL) values(" + Literal(row.field) +
                   "," + Literal(row.year) + "," + Literal(row.oil) + "," + Literal(row.gas) + ")");
    }
}

}  // namespace

// An exception from any statement leaves before Commit, so the commit is reached only when all
// rows are in.
void LoadDemoData(ReservesDatabase& db) {
    database::Transaction transaction(db);
    // Where the database records every change, the demo's rows are one manual change, not one
    // record per row.
    const bool recorded = db.WritesSplitHistoryItself();
    // The record has to be opened before the first row is inserted. The answer is kept in a
    // variable so that opening and closing go by the same condition.
    if (recorded) {
        history::RecordHead load;
        load.kind = database::kManualRecord;
        db.Execute(history::BeginRecordCall(load));
    }
    Fill(db);
    // Closed after the last row but before the commit, so the record and its rows belong to the
    // same transaction.
    if (recorded) db.Execute(history::CloseRecordCall());
    transaction.Commit();
}
