// The rows a test arranges, as the same statements on every engine.
#include "support/ArrangedDatabase.h"

#include "database/SqlLiteralQuoting.h"

namespace {

// Rows are arranged with the quoting every statement of the product uses.
std::string Q(const std::string& text) {
    return database::SqlLiteralQuoting(text);
}

}  // namespace

void ArrangedDatabase::AddField(const std::string& id, const std::string& name, bool inAjcl43oa) {
    Arrange("INSERT INTO AJCL40(YQT_ID, YQTHYQGZ) VALUES(" + Q(id) + "," + Q(name) + ")");
    if (inAjcl43oa) Exec("INSERT INTO AJCL43OA(YQT_ID, TJND) VALUES(" + Q(id) + ",'2007')");
}

void ArrangedDatabase::AddUnit(const std::string& unitId, const std::string& fieldId,
                               const std::string& blockName) {
    // No columns are named, so the ten values must follow the table's column order; those after
    // the block name are the same for every unit.
    Arrange("INSERT INTO AJCL41A VALUES(" + Q(unitId) + "," + Q(fieldId) + "," + Q(blockName) +
         ",'井块A','层位B','凝析气','来源C','2006','2007','类型D')");
}

void ArrangedDatabase::AddReserves(const std::string& unitId, const std::string& fieldId,
                                   const std::string& year,
                                   const std::vector<std::string>& quantities,
                                   const std::string& sourceUnitId) {
    std::string sql = "INSERT INTO AJCL43GA VALUES(" + Q(unitId) + "," + Q(fieldId) + "," + Q(year);
    // Pasted in unquoted, so "NULL" becomes a real null and a text value would have to bring its
    // own quotes.
    for (const auto& q : quantities) sql += "," + q;
    // An empty source is stored as NULL, not as empty text.
    sql += "," + (sourceUnitId.empty() ? std::string("NULL") : Q(sourceUnitId)) + ")";
    Arrange(sql);
}

void ArrangedDatabase::RemoveHistory() {
    // Goes first, so the capture's triggers are gone before the tables are dropped. Without IF
    // EXISTS, dropping a missing table is an SQL error.
    RemoveHistoryCapture();
    for (const char* table : {"AJCL49A", "AJCL49B", "AJCL49C", "AJCL49DA", "AJCL49GA"})
        Exec(std::string("DROP TABLE ") + table);
}
