#include "Statements.h"

#include <array>

#include "SqlLiteralQuoting.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"

namespace split {
namespace {

std::string Q(std::string_view value) {
    return SqlLiteralQuoting(value);
}

// The unit ID and its five attributes from AJCL41A, then the quantities from AJCL43GA, up to
// the where clause.
std::string UnitReserveRowsSelect() {
    std::string sql = "Select AJCL41A.JSDY_ID";
    for (const database::CatalogueColumn& attribute : database::kUnitAttributes) {
        sql += ", AJCL41A.";
        sql += attribute.name;
    }
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities) {
        sql += ", AJCL43GA.";
        sql += quantity.name;
    }
    // The text stops after "where ", so the caller must append a condition at once.
    sql += " from AJCL41A inner join AJCL43GA on AJCL41A.JSDY_ID=AJCL43GA.JSDY_ID where ";
    return sql;
}

// ('a','b',…), every ID quoted.
std::string QuotedIdList(std::span<const std::string> ids) {
    // An empty span would give "()", which Oracle refuses, so callers pass at least one ID.
    std::string list = "(";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) list += ',';
        AppendSqlLiteral(list, ids[i]);
    }
    list += ')';
    return list;
}

// ,'a','b',… : each value after a comma, quoted.
template <class Values>
void AppendCommaLiterals(std::string& sql, const Values& values) {
    for (const auto& value : values) {
        sql += ',';
        AppendSqlLiteral(sql, value);
    }
}

// The condition that the year stands within characters 7 to 10 of the ID in column.
std::string IdOfYear(std::string_view column, std::string_view year) {
    std::string pattern = "%";
    pattern += year;
    pattern += '%';
    return "SUBSTR(" + std::string(column) + ",7,4) like " + Q(pattern);
}

// The condition on AJCL41A of the units the numbering reads: of the source's field (the first
// five characters of its ID), their ID of the year.
std::string StoredOfFieldAndYear(std::string_view sourceUnitId, std::string_view year) {
    return "AJCL41A.YQT_ID=SUBSTR(" + Q(sourceUnitId) + ",1,5) and " +
           IdOfYear("AJCL41A.JSDY_ID", year);
}

// The stored units the numbering reads, and the new units of the waiting split proposals whose
// source is of the field, their ID of the year: JSDY_ID, and SQJL_ID (NULL for a stored unit).
// listedFields: only in a field AJCL43OA lists, as the numbering reads them.
std::string TakenIdsOfFieldAndYear(std::string_view sourceUnitId, std::string_view year,
                                   bool listedFields) {
    const std::string listed = listedFields ? ", AJCL43OA" : "";
    std::string sql = "Select AJCL41A.JSDY_ID, NULL as SQJL_ID from AJCL41A" + listed + " where ";
    if (listedFields) sql += "AJCL43OA.YQT_ID=AJCL41A.YQT_ID and ";
    sql += StoredOfFieldAndYear(sourceUnitId, year);
    sql += " union all Select AJCL49B.JSDY_ID, WP.CFJL_ID as SQJL_ID from AJCL41A S" + listed +
           ", (" + WaitingSplitProposalsQuery() + ") WP, AJCL49B where ";
    if (listedFields) sql += "AJCL43OA.YQT_ID=S.YQT_ID and ";
    sql += "S.YQT_ID=SUBSTR(" + Q(sourceUnitId) +
           ",1,5) and WP.JSDY_ID=S.JSDY_ID and AJCL49B.CFJL_ID=WP.CFJL_ID and " +
           IdOfYear("AJCL49B.JSDY_ID", year);
    return sql;
}

}  // namespace

std::string WaitingSplitProposalsQuery() {
    return database::RecordCheckQuery(database::WaitingProposalsQuery(), "", "") +
           " AND p.JLLX = " + Q(database::kSplitProposal);
}

std::string PreviousYearQuery() {
    // The year text is turned into a number by the subtraction and back into text: '2025' gives
    // '2024'.
    return "Select to_char(to_char(sysdate,'YYYY')-1) as ND From dual";
}

std::string YearsQuery(std::string_view sourceUnitId) {
    // Newest year first, on every engine.
    return "Select distinct TJND as XZND from AJCL43GA where JSDY_ID=" + Q(sourceUnitId) +
           " order by XZND desc";
}

std::string FieldNodeQuery(std::string_view sourceUnitId) {
    // The constant 0 marks this node as having no parent. Its JD_ID is the YQT_ID that
    // UnitNodeQuery returns as SJJD_ID, which links the two nodes.
    return "Select YQTHYQGZ as JDBT, AJCL40.YQT_ID as JD_ID, 0 as SJJD_ID from AJCL40, AJCL41A "
           "where AJCL41A.YQT_ID=AJCL40.YQT_ID and AJCL41A.JSDY_ID=" +
           Q(sourceUnitId);
}

std::string UnitNodeQuery(std::string_view sourceUnitId) {
    return "Select distinct JSDY_ID as JDBT, JSDY_ID as JD_ID, YQT_ID as SJJD_ID from AJCL41A_Q_V "
           "where AJCL41A_Q_V.JSDY_ID=" +
           Q(sourceUnitId);
}

std::string NumberingQuery(std::string_view sourceUnitId, std::string_view year,
                           std::string_view counter, TakenIds taken) {
    const std::string from = taken == TakenIds::Stored
                                 ? std::string("AJCL41A")
                                 : "(" + TakenIdsOfFieldAndYear(sourceUnitId, year, true) + ") T";
    const std::string id = taken == TakenIds::Stored ? "AJCL41A.JSDY_ID" : "T.JSDY_ID";
    std::string sql = "Select MAX(SUBSTR(TRIM(" + id + "),1,11)||LPAD(SUBSTR(TRIM(" + id +
                      "),12,3)+" + Q(counter) + ",3,'0')) as JG from " + from;
    if (taken == TakenIds::Stored)
        sql += ", AJCL43OA where AJCL43OA.YQT_ID=AJCL41A.YQT_ID and " +
               StoredOfFieldAndYear(sourceUnitId, year);
    return sql;
}

std::string FallbackQuery(std::string_view sourceUnitId, std::string_view year,
                          std::string_view counter) {
    // KLM04_2007_099, year 2007 and counter 1 give KLM04_2007_001.
    return "Select TRIM(SUBSTR(" + Q(sourceUnitId) + ",1,5))||'_'||TRIM(" + Q(year) +
           ")||'_'||LPAD(" + Q(counter) + ",3,'0') as JG from dual";
}

std::string NumberedUnitsQuery(std::string_view sourceUnitId, std::string_view year,
                               TakenIds taken) {
    if (taken == TakenIds::StoredAndWaiting)
        return TakenIdsOfFieldAndYear(sourceUnitId, year, false);
    return "Select AJCL41A.JSDY_ID, NULL as SQJL_ID from AJCL41A where " +
           StoredOfFieldAndYear(sourceUnitId, year);
}

std::string TakenUnitIdsQuery(std::span<const std::string> unitIds) {
    const std::string list = QuotedIdList(unitIds);
    return "Select JSDY_ID, NULL as SQJL_ID from AJCL41A where JSDY_ID in " + list +
           " union all Select AJCL49B.JSDY_ID, WP.CFJL_ID as SQJL_ID from AJCL49B, (" +
           WaitingSplitProposalsQuery() +
           ") WP where WP.CFJL_ID=AJCL49B.CFJL_ID and AJCL49B.JSDY_ID in " + list;
}

std::string SourceRowsQuery(std::string_view sourceUnitId, std::string_view year) {
    // With year 2006, own rows of 2005, 2006 and 2007 come as 2006, 2007, 2005. The two
    // alternatives stand without parentheses, so a further "and" would bind to the second alone.
    std::string sql = UnitReserveRowsSelect() + "AJCL43GA.JSDY_ID=" + Q(sourceUnitId) +
                      " or AJCL43GA.BDQ_ID=" + Q(sourceUnitId);
    // The first row is the one the shares come from: the source unit's own row of the statistics
    // year, else its own newest row; rows of units split from it come after its own.
    sql += " order by case when AJCL43GA.JSDY_ID=" + Q(sourceUnitId) +
           " then 0 else 1 end, case when AJCL43GA.TJND=" + Q(year) +
           " then 0 else 1 end, AJCL43GA.TJND desc nulls last, AJCL43GA.JSDY_ID";
    return sql;
}

std::string MasterRowQuery(std::string_view sourceUnitId) {
    return "Select * from AJCL41A where JSDY_ID=" + Q(sourceUnitId);
}

std::string UnitRowsQuery(std::span<const std::string> unitIds) {
    // No order is asked for, so rows must be matched to units by ID.
    return "Select * from AJCL41A where JSDY_ID in " + QuotedIdList(unitIds);
}

std::string UnitRowsCheckQuery(std::span<const std::string> unitIds,
                               const MasterValues& masterValues) {
    std::string sql = "Select JSDY_ID, case when ";
    for (std::size_t i = 0; i < masterValues.size(); ++i) {
        if (i > 0) sql += " and ";
        sql += database::kMasterColumns[i].name;
        // In Oracle a comparison with '' is never true, so an empty value needs "is null". A NULL
        // column compared with a text also falls to the else branch and gives 0.
        if (masterValues[i].empty()) {
            sql += " is null";
        } else {
            sql += '=';
            AppendSqlLiteral(sql, masterValues[i]);
        }
    }
    return sql + " then 1 else 0 end as SAME from AJCL41A where JSDY_ID in " +
           QuotedIdList(unitIds);
}

std::string LineageQuantitiesQuery(std::string_view sourceUnitId) {
    std::string sql = "Select AJCL43GA.JSDY_ID";
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities) {
        sql += ", AJCL43GA.";
        sql += quantity.name;
    }
    // The inner join leaves out reserve rows whose unit has no AJCL41A row.
    return sql + " from AJCL41A inner join AJCL43GA on AJCL41A.JSDY_ID=AJCL43GA.JSDY_ID where " +
           "AJCL43GA.JSDY_ID=" + Q(sourceUnitId) + " or AJCL43GA.BDQ_ID=" + Q(sourceUnitId);
}

std::string UnitsReserveRowsQuery(std::span<const std::string> unitIds) {
    return UnitReserveRowsSelect() + "AJCL43GA.JSDY_ID in " + QuotedIdList(unitIds);
}

std::string UnitsReserveRowCountQuery(std::span<const std::string> unitIds, std::string_view year,
                                      std::string_view sourceUnitId) {
    const std::string ofYear = year.empty() ? "TJND is null" : "TJND=" + Q(year);
    // When no row matches, N is 0 but M is NULL, because SUM over nothing is NULL.
    return "Select COUNT(*) as N, SUM(case when " + ofYear + " and BDQ_ID=" + Q(sourceUnitId) +
           " then 1 else 0 end) as M from AJCL43GA where JSDY_ID in " + QuotedIdList(unitIds);
}

std::string UnitInsert(std::string_view newUnitId, const MasterValues& masterValues) {
    // Built in place: a commit builds one for each new unit.
    std::string sql;
    sql.reserve(256);
    // There is no column list, so the values must follow the table's own column order: the ID,
    // then the master columns.
    sql += "Insert into AJCL41A values(";
    AppendSqlLiteral(sql, newUnitId);
    AppendCommaLiterals(sql, masterValues);
    sql += ')';
    return sql;
}

std::string ReservesInsert(std::string_view unitId, std::string_view fieldId, std::string_view year,
                           const QuantityValues& quantities, std::string_view sourceUnitId) {
    // The column list is the same for every row: written once.
    static const std::string head = [] {
        std::string columns = "Insert into AJCL43GA(JSDY_ID,YQT_ID,TJND";
        for (const database::CatalogueColumn& quantity : database::kReserveQuantities) {
            columns += ',';
            columns += quantity.name;
        }
        return columns + ",BDQ_ID) values(";
    }();
    std::string sql;
    sql.reserve(384);
    sql += head;
    AppendSqlLiteral(sql, unitId);
    // The order must match the head: unit, field, year, quantities, then the source unit for
    // BDQ_ID.
    AppendCommaLiterals(sql, std::array{fieldId, year});
    AppendCommaLiterals(sql, quantities);
    AppendCommaLiterals(sql, std::array{sourceUnitId});
    sql += ')';
    return sql;
}

std::string ReservesDelete(std::string_view pickedUnitId) {
    // Removes the unit's rows of every year, since TJND is not tested.
    return "Delete from AJCL43GA where JSDY_ID=" + Q(pickedUnitId);
}

}  // namespace split
