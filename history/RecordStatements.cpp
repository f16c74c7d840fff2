// The split history's statements, their column lists taken from the history's catalogue.
#include "history/RecordStatements.h"

#include <charconv>
#include <limits>

#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/Operator.h"

namespace history {
namespace {

using database::SqlLiteralQuoting;

// Numbers such as record ids and positions go through here as well and reach the database as
// quoted literals.
std::string Q(std::string_view value) {
    return SqlLiteralQuoting(value);
}

// "T.A,T.B,…" (or "A,B,…" without a table) for the first count columns of table, from first.
std::string Columns(const database::HistoryTable& table, const char* qualifier,
                    std::size_t first = 0) {
    std::string list;
    for (std::size_t i = first; i < table.columns.size(); ++i) {
        if (!list.empty()) list += ',';
        if (qualifier) list += std::string(qualifier) + ".";
        list += table.columns[i].name;
    }
    return list;
}

// The reserves table's own columns of a copy table, qualified.
std::string OwnColumns(const database::HistoryTable& copies, const char* qualifier) {
    // The 2 skips the columns a copy has beyond the live row: CFJL_ID, the record it belongs to,
    // and HLX, its kind. What remains must carry the same names and order as in the live table,
    // because the same list is used to read AJCL43GA or AJCL41A and to write the copies.
    return Columns(copies, qualifier, 2);
}

const database::HistoryTable& kRecord = database::kRecordTable;
const database::HistoryTable& kUnits = database::kNewUnitTable;
const database::HistoryTable& kTotals = database::kTotalsTable;
const database::HistoryTable& kUnitCopies = database::kUnitCopyTable;
const database::HistoryTable& kReserveCopies = database::kReserveCopyTable;

// Reads the list kept with the split, not the live rows. For a number without new units the set is
// empty, so a delete built on it removes nothing.
std::string NewUnitsOf(std::string_view splitId) {
    return "(select JSDY_ID from AJCL49B where CFJL_ID=" + Q(splitId) + ")";
}

// An undo record u that removed at least one unit row: every real undo of a split removes its new
// units, so a head alone, planted without the rows it claims to have changed, undoes nothing.
std::string UndoThatRemovedUnits() {
    // The statement around this must call AJCL49A u; d is the fragment's own alias.
    return "u.JLLX=" + Q(database::kUndoRecord) +
           " and exists (select 1 from AJCL49DA d where d.CFJL_ID=u.CFJL_ID and d.HLX=" +
           Q(database::kDeletedRow) + ")";
}

// The records whose copies are rows the database really changed: a proposal's are rows it would
// write, and its new units are no units yet.
std::string ChangingRecords() {
    // Names the kinds that count and not those to leave out, so a kind added later stays out until
    // it is listed here.
    return "(select CFJL_ID from AJCL49A where JLLX in (" + Q(database::kSplitRecord) + "," +
           Q(database::kUndoRecord) + "," + Q(database::kManualRecord) + "))";
}

// The new units of the recorded splits.
std::string RecordedNewUnits() {
    return "(select JSDY_ID from AJCL49B where CFJL_ID in (select CFJL_ID from AJCL49A where "
           "JLLX=" + Q(database::kSplitRecord) + "))";
}

// The head's columns of record a, and the number of the undo that undid it.
std::string HeadWithUndo() {
    // Ends inside the where clause, so that callers go on with " and …". UNDONE_BY is NULL while
    // the split stands; if several undos name it, the lowest number is given.
    return "Select " + Columns(kRecord, "a") + ", (select min(u.CFJL_ID) from AJCL49A u where " +
           UndoThatRemovedUnits() + " and u.CXJL_ID=a.CFJL_ID) as UNDONE_BY from AJCL49A a where "
           "a.JLLX=" + Q(database::kSplitRecord);
}

}  // namespace

// max gives one row even when no record qualifies, with NULL in it. Read as text that is empty,
// which NextRecordNumber takes as the start of the count.
std::string LastRecordNumberQuery() {
    // A number planted at or above the bound is no base for the next one.
    return "Select max(CFJL_ID) as CFJL_ID from AJCL49A where CFJL_ID < " +
           std::to_string(database::kRecordNumberBound);
}

// Counts on from the last number: "" gives "1", "41" gives "42". A text that is no plain whole
// number, such as "12x" or "-3", gives an empty text, which a caller must take as no number.
std::string NextRecordNumber(const std::string& last) {
    if (last.empty()) return "1";
    long long number = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), number);
    // from_chars stops without an error at the first character that is no digit, so the end has to
    // be checked too. The largest long long is refused because adding 1 to it would overflow.
    if (error != std::errc() || end != last.data() + last.size() || number < 0 ||
        number == std::numeric_limits<long long>::max())
        return {};
    return std::to_string(number + 1);
}

// The column names come from the catalogue but the values are listed by hand, so the two must keep
// the same order: a column added to or moved in kRecordTable needs the same change here. The time
// is the database's sysdate, not the client's clock.
std::string RecordInsert(const RecordHead& head) {
    // CFJL_ID, JLLX, CXJL_ID, CZSJ, CZYH, CZZJ, HHJS, DQJS, JSDY_ID, TJND, LYJSDY_ID
    return "Insert into AJCL49A(" + Columns(kRecord, nullptr) + ") values(" + Q(head.id) + "," +
           Q(head.kind) + "," + Q(head.undoneId) + ",(select sysdate from dual)," +
           Q(head.osUser) + "," + Q(head.hostName) + "," + Q(head.sessionRole) + "," +
           Q(head.currentRole) + "," + Q(head.sourceUnitId) + "," + Q(head.year) + "," +
           Q(head.apportionedUnitId) + ")";
}

namespace {

// The arguments come already quoted and joined by commas; an empty text makes a call without
// arguments.
std::string Call(std::string_view procedure, std::string_view arguments) {
    return "Call " + std::string(database::kHistoryProcedureSchema) + "." + std::string(procedure) +
           "(" + std::string(arguments) + ")";
}

}  // namespace

// Fills in who and what. The number, the undone split and the apportioned unit are left for the
// caller to set where they apply.
RecordHead HeadBy(const Operator& who, std::string_view kind, std::string_view sourceUnitId,
                  std::string_view year) {
    RecordHead head;
    head.kind = kind;
    head.osUser = who.osUser;
    head.hostName = who.hostName;
    head.sessionRole = who.sessionRole;
    head.currentRole = who.currentRole;
    head.sourceUnitId = sourceUnitId;
    head.year = year;
    return head;
}

// Unlike RecordInsert this passes neither the head's id nor its sessionRole, so setting them
// changes nothing in this call. The order of the arguments is the procedure's and must change
// along with it.
std::string BeginRecordCall(const RecordHead& head) {
    return Call(database::kBeginRecord,
                Q(head.kind) + "," + Q(head.undoneId) + "," + Q(head.osUser) + "," +
                    Q(head.hostName) + "," + Q(head.currentRole) + "," + Q(head.sourceUnitId) +
                    "," + Q(head.year) + "," + Q(head.apportionedUnitId));
}

// Names no record, where NewUnitInsert takes a recordId: the call leaves it to the procedure which
// record the unit joins.
std::string AddNewUnitCall(std::size_t position, std::string_view unitId, std::string_view percent) {
    return Call(database::kAddNewUnit,
                Q(std::to_string(position)) + "," + Q(unitId) + "," + Q(percent));
}

// The quantities follow the kind in the order QuantityTexts holds them, one argument each, so that
// order is part of the agreement with the procedure.
std::string AddTotalsCall(std::string_view kind, const QuantityTexts& values) {
    std::string arguments = Q(kind);
    for (const std::string& value : values) arguments += "," + Q(value);
    return Call(database::kAddTotals, arguments);
}

std::string AddReasonCall(std::string_view reason) {
    return Call(database::kAddReason, Q(reason));
}

std::string CloseRecordCall() {
    return Call(database::kCloseRecord, "");
}

// Sends the unit and its quantities in a single call, the quantities last and in the order
// QuantityTexts holds them.
std::string ProposeNewUnitCall(std::size_t position, std::string_view unitId,
                               std::string_view percent, const QuantityTexts& quantities) {
    std::string arguments = Q(std::to_string(position)) + "," + Q(unitId) + "," + Q(percent);
    for (const std::string& value : quantities) arguments += "," + Q(value);
    return Call(database::kProposeNewUnit, arguments);
}

std::string ProposeDeleteCall(std::string_view unitId) {
    return Call(database::kProposeDelete, Q(unitId));
}

std::string DecideCall(std::string_view proposalId) {
    return Call(database::kDecide, Q(proposalId));
}

// Has no condition, since the number is just what the caller wants to learn.
std::string OpenRecordNumberQuery() {
    return "Select CFJL_ID from " + std::string(database::kOpenRecordTable);
}

// The four values stand in the order of the catalogue's columns: record, position, unit, percent.
std::string NewUnitInsert(std::string_view recordId, std::size_t position,
                          std::string_view unitId, std::string_view percent) {
    return "Insert into AJCL49B(" + Columns(kUnits, nullptr) + ") values(" + Q(recordId) + "," +
           Q(std::to_string(position)) + "," + Q(unitId) + "," + Q(percent) + ")";
}

// Record and kind come first, then one value for each quantity. The table's columns must therefore
// be exactly two more than QuantityTexts holds, in the same order, or the insert does not fit.
std::string TotalsInsert(std::string_view recordId, std::string_view kind,
                         const QuantityTexts& values) {
    std::string sql = "Insert into AJCL49C(" + Columns(kTotals, nullptr) + ") values(" +
                      Q(recordId) + "," + Q(kind);
    for (const std::string& value : values) sql += "," + Q(value);
    return sql + ")";
}

// Takes the record number from AJCL49A and not from the parameter, so that copies are written only
// for a record whose head is there. The head must be inserted first: without it the select finds
// nothing and the statement succeeds with no rows copied. The other copy statements work the same
// way.
std::string CopyReserveRowsOfUnit(std::string_view recordId, std::string_view kind,
                                  std::string_view unitId) {
    return "Insert into AJCL49GA(" + Columns(kReserveCopies, nullptr) +
           ") select AJCL49A.CFJL_ID," + Q(kind) + "," + OwnColumns(kReserveCopies, "AJCL43GA") +
           " from AJCL49A, AJCL43GA where AJCL49A.CFJL_ID=" + Q(recordId) +
           " and AJCL43GA.JSDY_ID=" + Q(unitId);
}

// recordId is the record that gets the copies and splitId the split whose new units are copied.
// They differ for an undo: undo 9 of split 4 stores under 9 the rows of the units listed under 4.
// Copies of rows about to be deleted have to be made before DeleteReserveRowsOfNewUnits runs, as
// they are read from the live table.
std::string CopyReserveRowsOfNewUnits(std::string_view recordId, std::string_view kind,
                                      std::string_view splitId) {
    return "Insert into AJCL49GA(" + Columns(kReserveCopies, nullptr) +
           ") select AJCL49A.CFJL_ID," + Q(kind) + "," + OwnColumns(kReserveCopies, "AJCL43GA") +
           " from AJCL49A, AJCL49B, AJCL43GA where AJCL49A.CFJL_ID=" + Q(recordId) +
           " and AJCL49B.CFJL_ID=" + Q(splitId) + " and AJCL43GA.JSDY_ID=AJCL49B.JSDY_ID";
}

// With the kind kDeletedRow these copies are what UndoThatRemovedUnits looks for, so an undo
// recorded without them does not count as one. They too must be taken while the rows are still in
// AJCL41A.
std::string CopyUnitRowsOfNewUnits(std::string_view recordId, std::string_view kind,
                                   std::string_view splitId) {
    return "Insert into AJCL49DA(" + Columns(kUnitCopies, nullptr) +
           ") select AJCL49A.CFJL_ID," + Q(kind) + "," + OwnColumns(kUnitCopies, "AJCL41A") +
           " from AJCL49A, AJCL49B, AJCL41A where AJCL49A.CFJL_ID=" + Q(recordId) +
           " and AJCL49B.CFJL_ID=" + Q(splitId) + " and AJCL41A.JSDY_ID=AJCL49B.JSDY_ID";
}

// Notes under the undo what it puts back: each row the split kept as deleted is copied again as an
// inserted one. If split 4 kept two deleted rows, undo 9 gets two inserted copies. The source is
// the split's copies and not the live table, so the result does not depend on whether
// RestoreDeletedRows has run yet.
std::string CopyDeletedRowsAsRestored(std::string_view recordId, std::string_view splitId) {
    return "Insert into AJCL49GA(" + Columns(kReserveCopies, nullptr) +
           ") select AJCL49A.CFJL_ID," + Q(database::kInsertedRow) + "," +
           OwnColumns(kReserveCopies, "m") + " from AJCL49A, AJCL49GA m where AJCL49A.CFJL_ID=" +
           Q(recordId) + " and m.CFJL_ID=" + Q(splitId) + " and m.HLX=" + Q(database::kDeletedRow);
}

// The same column list on both sides returns each value to the column it came from, while the
// copy's record number and kind stay behind. TakenKeysQuery tells beforehand which of these rows
// would meet one already in the table.
std::string RestoreDeletedRows(std::string_view splitId) {
    return "Insert into AJCL43GA(" + OwnColumns(kReserveCopies, nullptr) + ") select " +
           OwnColumns(kReserveCopies, nullptr) + " from AJCL49GA where CFJL_ID=" + Q(splitId) +
           " and HLX=" + Q(database::kDeletedRow);
}

// Finds the rows by the split's list in AJCL49B, which stays as it is, so the list still serves
// the statements that follow.
std::string DeleteReserveRowsOfNewUnits(std::string_view splitId) {
    return "Delete from AJCL43GA where JSDY_ID in " + NewUnitsOf(splitId);
}

std::string DeleteUnitRowsOfNewUnits(std::string_view splitId) {
    return "Delete from AJCL41A where JSDY_ID in " + NewUnitsOf(splitId);
}

std::string RecordQuery(std::string_view recordId) {
    return "Select " + Columns(kRecord, nullptr) + " from AJCL49A where CFJL_ID=" + Q(recordId);
}

std::string NewUnitsQuery(std::string_view recordId) {
    return "Select " + Columns(kUnits, nullptr) + " from AJCL49B where CFJL_ID=" + Q(recordId) +
           " order by XH";
}

std::string TotalsQuery(std::string_view recordId) {
    return "Select " + Columns(kTotals, nullptr) + " from AJCL49C where CFJL_ID=" + Q(recordId) +
           " order by HJLX";
}

// Leaves out record and kind, which gives the same columns and order as
// CurrentReserveRowsOfNewUnitsQuery, so the copies and the rows of today can be laid side by side.
std::string CopiedReserveRowsQuery(std::string_view recordId, std::string_view kind) {
    return "Select " + OwnColumns(kReserveCopies, nullptr) + " from AJCL49GA where CFJL_ID=" +
           Q(recordId) + " and HLX=" + Q(kind) + " order by JSDY_ID, TJND";
}

// Has the columns and order of CurrentUnitRowsOfNewUnitsQuery, for the same comparison on unit
// rows.
std::string CopiedUnitRowsQuery(std::string_view recordId, std::string_view kind) {
    return "Select " + OwnColumns(kUnitCopies, nullptr) + " from AJCL49DA where CFJL_ID=" +
           Q(recordId) + " and HLX=" + Q(kind) + " order by JSDY_ID";
}

namespace {

// Every own column of copies the same in m and t, or null in both.
std::string SameColumns(const database::HistoryTable& copies) {
    // In SQL NULL=NULL is not true, so without the second half a row with any empty column would
    // never equal its own copy. NULL against 0 still counts as a difference. The text begins with
    // " and", so a condition must stand before it.
    std::string sql;
    for (std::size_t i = 2; i < copies.columns.size(); ++i) {
        const std::string column = copies.columns[i].name;
        sql += " and (m." + column + "=t." + column + " or (m." + column + " is null and t." +
               column + " is null))";
    }
    return sql;
}

}  // namespace

// Compares a record's inserted copies with the live tables in one row of counts. N is the number
// of reserve copies and M the number of units with a copy that equals a live row in every column;
// U and V are the same for unit rows. With three new units of one reserve row each, one of them
// changed since, N is 3 and M is 2. The distinct keeps a doubled live row from making up for a
// missing one.
std::string InsertedCopiesCheckQuery(std::string_view recordId) {
    const std::string copies = "m.CFJL_ID=" + Q(recordId) + " and m.HLX=" + Q(database::kInsertedRow);
    return "Select (select count(*) from AJCL49GA m where " + copies + ") as N, " +
           "(select count(distinct m.JSDY_ID) from AJCL49GA m, AJCL43GA t where " + copies +
           " and t.JSDY_ID=m.JSDY_ID" + SameColumns(kReserveCopies) + ") as M, " +
           "(select count(*) from AJCL49DA m where " + copies + ") as U, " +
           "(select count(distinct m.JSDY_ID) from AJCL49DA m, AJCL41A t where " + copies +
           " and t.JSDY_ID=m.JSDY_ID" + SameColumns(kUnitCopies) + ") as V from dual";
}

// Undone splits are in the answer too, told apart by UNDONE_BY.
std::string SplitsOfSourceQuery(std::string_view unitId) {
    return HeadWithUndo() + " and a.JSDY_ID=" + Q(unitId) + " order by a.CFJL_ID";
}

// Looks the unit up in the lists of new units, so it finds the splits that made it, where
// SplitsOfSourceQuery finds those that divided it.
std::string SplitsMakingUnitQuery(std::string_view unitId) {
    return HeadWithUndo() + " and a.CFJL_ID in (select CFJL_ID from AJCL49B where JSDY_ID=" +
           Q(unitId) + ") order by a.CFJL_ID";
}

// Can give more than one row; the first is the undo that HeadWithUndo reports as UNDONE_BY, since
// both go by the lowest number.
std::string UndoOfSplitQuery(std::string_view splitId) {
    return "Select " + Columns(kRecord, "u") + " from AJCL49A u where " + UndoThatRemovedUnits() +
           " and u.CXJL_ID=" + Q(splitId) + " order by u.CFJL_ID";
}

// Goes by the recorded units and not by BDQ_ID, so a row whose link to its source has changed is
// still found.
std::string CurrentReserveRowsOfNewUnitsQuery(std::string_view splitId) {
    return "Select " + OwnColumns(kReserveCopies, nullptr) + " from AJCL43GA where JSDY_ID in " +
           NewUnitsOf(splitId) + " order by JSDY_ID, TJND";
}

std::string CurrentUnitRowsOfNewUnitsQuery(std::string_view splitId) {
    return "Select " + OwnColumns(kUnitCopies, nullptr) + " from AJCL41A where JSDY_ID in " +
           NewUnitsOf(splitId) + " order by JSDY_ID";
}

// Gives the unit and year pairs that RestoreDeletedRows would insert although the live table
// already has them; no rows means that no pair is taken. Two missing years count as the same year,
// which a plain comparison would not see.
std::string TakenKeysQuery(std::string_view splitId) {
    return "Select distinct g.JSDY_ID, g.TJND from AJCL43GA g, AJCL49GA m where m.CFJL_ID=" +
           Q(splitId) + " and m.HLX=" + Q(database::kDeletedRow) +
           " and g.JSDY_ID=m.JSDY_ID and (g.TJND=m.TJND or (g.TJND is null and m.TJND is null))";
}

// Finds further splits of the new units by the live links alone, so it also sees those no record
// tells of. LaterSplitsOfNewUnitsQuery asks the history for the same thing.
std::string RowsSplitFromNewUnitsQuery(std::string_view splitId) {
    return "Select distinct JSDY_ID, BDQ_ID from AJCL43GA where BDQ_ID in " + NewUnitsOf(splitId) +
           " order by BDQ_ID, JSDY_ID";
}

// If split 4 made unit B and split 6 divided B, the answer for 4 is 6, until an undo of 6 that
// removed unit rows is recorded. An undo head without such rows leaves 6 in the answer.
std::string LaterSplitsOfNewUnitsQuery(std::string_view splitId) {
    return "Select a.CFJL_ID, a.JSDY_ID from AJCL49A a where a.JLLX=" + Q(database::kSplitRecord) +
           " and a.JSDY_ID in " + NewUnitsOf(splitId) +
           " and not exists (select u.CFJL_ID from AJCL49A u where " + UndoThatRemovedUnits() +
           " and u.CXJL_ID=a.CFJL_ID) order by a.CFJL_ID";
}

std::string UnitExistsQuery(std::string_view unitId) {
    return "Select JSDY_ID from AJCL41A where JSDY_ID=" + Q(unitId);
}

std::string ReserveRowsOfUnitQuery(std::string_view unitId) {
    return "Select " + OwnColumns(kReserveCopies, nullptr) + " from AJCL43GA where JSDY_ID=" +
           Q(unitId) + " order by JSDY_ID, TJND";
}

// A unit with several rows in a year is given once for that year.
std::string UnitsSplitFromQuery(std::string_view unitId) {
    return "Select distinct JSDY_ID, TJND from AJCL43GA where BDQ_ID=" + Q(unitId) +
           " order by TJND, JSDY_ID";
}

// The opposite direction of UnitsSplitFromQuery; rows without a source are left out, so a unit
// that was never split off gives no rows.
std::string SourcesOfUnitQuery(std::string_view unitId) {
    return "Select distinct BDQ_ID, TJND from AJCL43GA where JSDY_ID=" + Q(unitId) +
           " and BDQ_ID is not null order by TJND, BDQ_ID";
}

std::string RowsSplitFromQuery(std::string_view sourceUnitId, std::string_view year) {
    return "Select " + OwnColumns(kReserveCopies, nullptr) + " from AJCL43GA where BDQ_ID=" +
           Q(sourceUnitId) + " and TJND=" + Q(year) + " order by JSDY_ID";
}

namespace {

// A list longer than its opening bracket already has a value, which decides both the comma and
// whether the list is empty.
std::string InList(const std::vector<std::string>& values) {
    std::string list = "(";
    for (const std::string& value : values) {
        if (list.size() > 1) list += ',';
        list += Q(value);
    }
    // An empty list is no valid SQL; NULL matches nothing.
    return list.size() > 1 ? list + ")" : "(NULL)";
}

// Shared by the queries on the splits of several units, so that their answers cover the same
// records and can be joined by CFJL_ID.
std::string SplitsOfUnits(const std::vector<std::string>& units) {
    return "(select CFJL_ID from AJCL49A where JLLX=" + Q(database::kSplitRecord) +
           " and JSDY_ID in " + InList(units) + ")";
}

}  // namespace

// Walks the links from unitId upwards to its sources and downwards to what was split from it. With
// links A to B, B to C and B to D, unit B gives A, B, C and D; unit C gives C, B and A but not its
// sibling D, as the two walks do not mix. A unit that no link touches gives no rows, not even
// itself. The plain union drops units already found, so a circle of links comes to an end.
std::string LineageUnitsQuery(std::string_view unitId, bool withHistory) {
    // The links as (parent, child); each direction follows them from unitId.
    std::string links = "select BDQ_ID, JSDY_ID from AJCL43GA where BDQ_ID is not null";
    // Live rows lose their links when they are deleted, so the history adds those of the recorded
    // splits and of the copied rows. Copies of proposals are kept out, because their links were
    // never made.
    if (withHistory)
        links += " union select a.JSDY_ID, b.JSDY_ID from AJCL49A a, AJCL49B b where a.JLLX=" +
                 Q(database::kSplitRecord) +
                 " and b.CFJL_ID=a.CFJL_ID union select BDQ_ID, JSDY_ID from AJCL49GA where "
                 "BDQ_ID is not null and CFJL_ID in " + ChangingRecords();
    // Each direction starts from the links that touch the unit (their columns keep the tables'
    // collation, as a recursive query needs).
    return "With recursive LINKS(P, C) as (" + links +
           "), UP(U) as (select C from LINKS where C=" + Q(unitId) +
           " union select LINKS.P from LINKS, UP where LINKS.C=UP.U), DOWN(U) as "
           "(select P from LINKS where P=" +
           Q(unitId) +
           " union select LINKS.C from LINKS, DOWN where LINKS.P=DOWN.U) "
           "select U as JSDY_ID from UP union select U as JSDY_ID from DOWN";
}

// The undo's number and time are both NULL for a split that stands. Each is a minimum of its own,
// so with several undos they need not come from the same record.
std::string SplitHeadsOfUnitsQuery(const std::vector<std::string>& units) {
    return "Select " + Columns(kRecord, "a") +
           ", (select min(u.CFJL_ID) from AJCL49A u where " + UndoThatRemovedUnits() +
           " and u.CXJL_ID=a.CFJL_ID) as UNDONE_BY, (select min(u.CZSJ) from AJCL49A u where " +
           UndoThatRemovedUnits() +
           " and u.CXJL_ID=a.CFJL_ID) as UNDONE_WHEN from AJCL49A a where a.CFJL_ID in " +
           SplitsOfUnits(units) + " order by a.CFJL_ID";
}

// Sorted by record first, as are the totals and the copies, so that the rows of one split lie
// together.
std::string NewUnitsOfSplitsOfUnitsQuery(const std::vector<std::string>& units) {
    return "Select " + Columns(kUnits, nullptr) + " from AJCL49B where CFJL_ID in " +
           SplitsOfUnits(units) + " order by CFJL_ID, XH";
}

std::string TotalsOfSplitsOfUnitsQuery(const std::vector<std::string>& units) {
    return "Select " + Columns(kTotals, nullptr) + " from AJCL49C where CFJL_ID in " +
           SplitsOfUnits(units) + " order by CFJL_ID, HJLX";
}

// Keeps record and kind in front of the row's own columns, since copies of several splits and of
// both kinds come in one answer.
std::string CopiesOfSplitsOfUnitsQuery(const std::vector<std::string>& units) {
    return "Select " + Columns(kReserveCopies, nullptr) + " from AJCL49GA where CFJL_ID in " +
           SplitsOfUnits(units) + " order by CFJL_ID, HLX, JSDY_ID, TJND";
}

std::string RowsSplitFromUnitsQuery(const std::vector<std::string>& units) {
    return "Select " + OwnColumns(kReserveCopies, nullptr) + " from AJCL43GA where BDQ_ID in " +
           InList(units) + " order by BDQ_ID, TJND, JSDY_ID";
}

// Adds what RowsSplitFromUnitsQuery cannot see: rows split from these units that a split, an undo
// or a manual change has since deleted.
std::string DeletedCopiesSplitFromUnitsQuery(const std::vector<std::string>& units) {
    return "Select " + Columns(kReserveCopies, nullptr) +
           " from AJCL49GA where HLX=" + Q(database::kDeletedRow) + " and BDQ_ID in " +
           InList(units) + " and CFJL_ID in " + ChangingRecords() +
           " order by CFJL_ID, JSDY_ID, TJND";
}

// Finds the records through their copied rows and not through the head's own unit, so a manual
// record counts for every unit it has a copy of. ManualCopiesOfUnitQuery gives the copies
// themselves, for this unit only.
std::string ManualRecordsOfUnitQuery(std::string_view unitId) {
    return "Select " + Columns(kRecord, nullptr) +
           " from AJCL49A where JLLX=" + Q(database::kManualRecord) +
           " and CFJL_ID in (select CFJL_ID from AJCL49GA where JSDY_ID=" + Q(unitId) +
           ") order by CFJL_ID";
}

std::string ManualCopiesOfUnitQuery(std::string_view unitId) {
    return "Select " + Columns(kReserveCopies, nullptr) +
           " from AJCL49GA where JSDY_ID=" + Q(unitId) +
           " and CFJL_ID in (select CFJL_ID from AJCL49A where JLLX=" + Q(database::kManualRecord) +
           ") order by CFJL_ID, HLX, TJND";
}

// Builds the condition that the Period queries take; it refers to AJCL49A as a. Proposals and
// manual records are never in it. An empty from, toBefore or field sets no limit.
std::string PeriodRecordsCondition(std::string_view from, std::string_view toBefore,
                                   std::string_view field) {
    std::string condition = "a.JLLX in (" + Q(database::kSplitRecord) + "," +
                            Q(database::kUndoRecord) + ")";
    // CZSJ is 'YYYY-MM-DD HH:MI:SS': a day's times sort from the day's own text on.
    if (!from.empty()) condition += " and a.CZSJ>=" + Q(from);
    // The end is excluded: for a single day pass that day as from and the next one as toBefore,
    // which takes in its last second and leaves out the next midnight.
    if (!toBefore.empty()) condition += " and a.CZSJ<" + Q(toBefore);
    // The head holds no field, so the record's copied rows are asked; a record without a copy in
    // that field drops out.
    if (!field.empty())
        condition += " and exists (select 1 from AJCL49GA f where f.CFJL_ID=a.CFJL_ID and "
                     "f.YQT_ID=" + Q(field) + ")";
    return condition;
}

namespace {

// The text is a finished condition and goes in unquoted. Heads, new units, totals and copies
// belong together only if all four queries are given the same one.
std::string RecordsOfPeriod(std::string_view recordsOfPeriod) {
    return "(select a.CFJL_ID from AJCL49A a where " + std::string(recordsOfPeriod) + ")";
}

}  // namespace

std::string PeriodHeadsQuery(std::string_view recordsOfPeriod) {
    return "Select " + Columns(kRecord, "a") + " from AJCL49A a where " +
           std::string(recordsOfPeriod) + " order by a.CFJL_ID";
}

std::string PeriodNewUnitsQuery(std::string_view recordsOfPeriod) {
    return "Select " + Columns(kUnits, nullptr) + " from AJCL49B where CFJL_ID in " +
           RecordsOfPeriod(recordsOfPeriod) + " order by CFJL_ID, XH";
}

std::string PeriodTotalsQuery(std::string_view recordsOfPeriod) {
    return "Select " + Columns(kTotals, nullptr) + " from AJCL49C where CFJL_ID in " +
           RecordsOfPeriod(recordsOfPeriod) + " order by CFJL_ID, HJLX";
}

std::string PeriodCopiesQuery(std::string_view recordsOfPeriod) {
    return "Select " + Columns(kReserveCopies, nullptr) + " from AJCL49GA where CFJL_ID in " +
           RecordsOfPeriod(recordsOfPeriod) + " order by CFJL_ID, HLX, JSDY_ID, TJND";
}

// Lists live rows that have a source but whose unit no recorded split made. Without the history
// every row with a source is listed, and the statement names no history table, so it also works
// where there is none.
std::string UnrecordedRowsQuery(std::string_view field, bool withHistory) {
    std::string query = "Select " + OwnColumns(kReserveCopies, nullptr) +
                        " from AJCL43GA where BDQ_ID is not null";
    if (!field.empty()) query += " and YQT_ID=" + Q(field);
    if (withHistory) query += " and JSDY_ID not in " + RecordedNewUnits();
    return query + " order by BDQ_ID, TJND, JSDY_ID";
}

// The counterpart for rows that are gone: copies of deleted rows whose unit no recorded split
// made. The same unit and year can come several times, once for each record that deleted it, hence
// CFJL_ID at the end of the order.
std::string UnrecordedDeletedCopiesQuery(std::string_view field) {
    std::string query = "Select " + Columns(kReserveCopies, nullptr) +
                        " from AJCL49GA where HLX=" + Q(database::kDeletedRow) +
                        " and BDQ_ID is not null and JSDY_ID not in " + RecordedNewUnits() +
                        " and CFJL_ID in " + ChangingRecords();
    if (!field.empty()) query += " and YQT_ID=" + Q(field);
    return query + " order by BDQ_ID, TJND, JSDY_ID, CFJL_ID";
}

}  // namespace history

namespace history {

// Gives two kinds of reason under the split's number: CX is '0' for the split's own and '1' for
// that of its undo. If split 4 was undone by 9 and both have a reason, the rows are 4 with its
// reason and '0', and 4 with the reason of 9 and '1'. There is no order, so a reader must go by CX
// and not by position.
std::string ReasonsOfSplitsOfUnitsQuery(const std::vector<std::string>& units) {
    const std::string reasons = database::kReasonTable.name;
    return "Select e.CFJL_ID, e.LY, '0' as CX from " + reasons + " e where e.CFJL_ID in " +
           SplitsOfUnits(units) + " union all select u.CXJL_ID as CFJL_ID, e.LY, '1' as CX from " +
           reasons + " e, AJCL49A u where e.CFJL_ID=u.CFJL_ID and " + UndoThatRemovedUnits() +
           " and u.CXJL_ID in " + SplitsOfUnits(units);
}

}  // namespace history
