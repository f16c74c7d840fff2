#pragma once
// The statements that write and read the split history, in Oracle SQL like every statement of a
// split, each value a quoted literal. The copies of reserve rows are taken by INSERT … SELECT from
// the reserves tables, and put back the same way, so that a row comes back exactly as it was
// stored, whatever the engine.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "database/ReservesCatalogue.h"

namespace history {

using QuantityTexts = std::array<std::string, database::kQuantityCount>;

// The head of a record: a split, or the undo of one.
struct RecordHead {
    std::string id;
    std::string kind;         // one of the record kinds of database/SplitHistoryCatalogue.h
    std::string undoneId;     // an undo: the split record it undid; empty for a split
    std::string osUser;
    std::string hostName;
    std::string sessionRole;  // empty on a file
    std::string currentRole;
    std::string sourceUnitId;
    std::string year;
    std::string apportionedUnitId;  // a split: the unit whose row was apportioned
};

// A record's head of kind made by who, for source and year (the rest left empty).
struct Operator;
RecordHead HeadBy(const Operator& who, std::string_view kind, std::string_view sourceUnitId,
                  std::string_view year);

// The greatest record number so far: one row, column CFJL_ID, NULL before the first record.
// Writers take turns (the write transaction holds the database's write lock, or on a server the
// lock on AJCL43GA), so within one the number after it is free; the primary key refuses it
// should it not be.
std::string LastRecordNumberQuery();
// The number after the one LastRecordNumberQuery gave (empty text: none yet), or empty text when
// that is no record number.
std::string NextRecordNumber(const std::string& last);

// The record's head; its time is the database's sysdate.
std::string RecordInsert(const RecordHead& head);

// A database that writes its history itself (database/SplitHistoryCapture.h) is told through its
// procedures: the record opened for head (its number, time and role the database's own), the
// open split's new units and totals, the record checked and closed; the open record's number is
// asked of it.
std::string BeginRecordCall(const RecordHead& head);
std::string AddNewUnitCall(std::size_t position, std::string_view unitId, std::string_view percent);
std::string AddTotalsCall(std::string_view kind, const QuantityTexts& values);
std::string AddReasonCall(std::string_view reason);
std::string CloseRecordCall();
// A proposal's new unit with the quantities it would get, the source's rows it would delete, and
// the proposal a split, undo or rejection decides (database/SplitHistoryCapture.h).
std::string ProposeNewUnitCall(std::size_t position, std::string_view unitId,
                               std::string_view percent, const QuantityTexts& quantities);
std::string ProposeDeleteCall(std::string_view unitId);
std::string DecideCall(std::string_view proposalId);
std::string OpenRecordNumberQuery();
// A new unit of a split at position (from 1) with the percentage typed for it (empty: none).
std::string NewUnitInsert(std::string_view recordId, std::size_t position,
                          std::string_view unitId, std::string_view percent);
// One of the two totals of a split (database::kSourceTotals or kNewUnitTotals).
std::string TotalsInsert(std::string_view recordId, std::string_view kind,
                         const QuantityTexts& values);

// Copies, as rows of kind (database::kDeletedRow or kInsertedRow) of record recordId:
// every AJCL43GA row of unitId;
std::string CopyReserveRowsOfUnit(std::string_view recordId, std::string_view kind,
                                  std::string_view unitId);
// every AJCL43GA row, and every AJCL41A row, of the new units of split record splitId;
std::string CopyReserveRowsOfNewUnits(std::string_view recordId, std::string_view kind,
                                      std::string_view splitId);
std::string CopyUnitRowsOfNewUnits(std::string_view recordId, std::string_view kind,
                                   std::string_view splitId);
// the reserve rows split record splitId deleted, as the rows an undo puts back.
std::string CopyDeletedRowsAsRestored(std::string_view recordId, std::string_view splitId);

// An undo's changes: the rows split record splitId deleted, put back into AJCL43GA; its new units'
// AJCL43GA rows and AJCL41A rows removed.
std::string RestoreDeletedRows(std::string_view splitId);
std::string DeleteReserveRowsOfNewUnits(std::string_view splitId);
std::string DeleteUnitRowsOfNewUnits(std::string_view splitId);

// Reading a record: its head (the catalogue's columns), its new units by position, its totals,
// its copied rows of a kind (the reserves table's own columns, ordered by unit and year).
std::string RecordQuery(std::string_view recordId);
std::string NewUnitsQuery(std::string_view recordId);
std::string TotalsQuery(std::string_view recordId);
std::string CopiedReserveRowsQuery(std::string_view recordId, std::string_view kind);
std::string CopiedUnitRowsQuery(std::string_view recordId, std::string_view kind);

// What a commit reads back of its copies of the rows it inserted, counted rather than read:
// N the copies of AJCL43GA rows, M the new units whose copy equals their AJCL43GA row in every
// column, U the copies of AJCL41A rows, V the new units whose copy equals their AJCL41A row.
std::string InsertedCopiesCheckQuery(std::string_view recordId);

// The split records with unitId as source, oldest first, each with the number of the undo that
// undid it (UNDONE_BY; NULL when none): the head's columns, then UNDONE_BY.
std::string SplitsOfSourceQuery(std::string_view unitId);
// The split records that made unitId one of their new units, oldest first, as above.
std::string SplitsMakingUnitQuery(std::string_view unitId);
// The undo record of split record splitId, if there is one: its head.
std::string UndoOfSplitQuery(std::string_view splitId);

// What an undo must find unchanged, read inside its transaction:
// the AJCL43GA rows now under split record splitId's new units, in the copied rows' columns
// (without the record's number and kind), ordered by unit and year;
std::string CurrentReserveRowsOfNewUnitsQuery(std::string_view splitId);
// their AJCL41A rows, ordered by unit;
std::string CurrentUnitRowsOfNewUnitsQuery(std::string_view splitId);
// the AJCL43GA rows that would share a unit and year with a row put back (JSDY_ID, TJND);
std::string TakenKeysQuery(std::string_view splitId);
// the rows split from one of its new units since, recorded or not (JSDY_ID, BDQ_ID);
std::string RowsSplitFromNewUnitsQuery(std::string_view splitId);
// the split records, not undone, made from one of its new units (CFJL_ID, JSDY_ID);
std::string LaterSplitsOfNewUnitsQuery(std::string_view splitId);
// the source unit's AJCL41A row (JSDY_ID).
std::string UnitExistsQuery(std::string_view unitId);
// The AJCL43GA rows of unitId in the copied rows' columns, ordered by year (an undo's read-back).
std::string ReserveRowsOfUnitQuery(std::string_view unitId);
// The reserve rows made by a split, recorded or not, of source unitId: distinct JSDY_ID, TJND.
std::string UnitsSplitFromQuery(std::string_view unitId);
// unitId's own reserve rows that carry a source: distinct BDQ_ID, TJND.
std::string SourcesOfUnitQuery(std::string_view unitId);
// The AJCL43GA rows of the units split from sourceUnitId in year (unrecorded splits' totals).
std::string RowsSplitFromQuery(std::string_view sourceUnitId, std::string_view year);

// A unit's lineage, read in a fixed number of queries whatever its size.
// Every unit linked to unitId, itself included, through splits up and down: a split record's
// source and new units, a reserve row's BDQ_ID and its unit, and, with the history, the same of
// the rows a record copied (a unit whose rows a later split deleted keeps its BDQ_ID there). One
// recursive query; column JSDY_ID (no row for a unit without links).
std::string LineageUnitsQuery(std::string_view unitId, bool withHistory);
// For the units of a lineage (each a quoted literal in an IN list), the split records with one of
// them as source: their heads with UNDONE_BY and the undo's time UNDONE_WHEN, their new units,
// their totals, and every row they copied (CFJL_ID, HLX and the reserves table's columns).
std::string SplitHeadsOfUnitsQuery(const std::vector<std::string>& units);
std::string NewUnitsOfSplitsOfUnitsQuery(const std::vector<std::string>& units);
std::string TotalsOfSplitsOfUnitsQuery(const std::vector<std::string>& units);
std::string CopiesOfSplitsOfUnitsQuery(const std::vector<std::string>& units);
// The AJCL43GA rows whose BDQ_ID is one of units, and, with the history, the copies of such rows
// that a record deleted (with its CFJL_ID): the splits seen only through BDQ_ID.
std::string RowsSplitFromUnitsQuery(const std::vector<std::string>& units);
std::string DeletedCopiesSplitFromUnitsQuery(const std::vector<std::string>& units);
// The changes made outside the plug-in that touched unitId: the heads of its manual records,
// and their copied rows of unitId (CFJL_ID, HLX and the reserves table's columns).
std::string ManualRecordsOfUnitQuery(std::string_view unitId);
std::string ManualCopiesOfUnitQuery(std::string_view unitId);

// The splits and undos of a period, read in one batch whatever their number. recordsOfPeriod is
// the condition on record a that picks them (PeriodRecordsCondition): from and toBefore as
// 'YYYY-MM-DD' texts against CZSJ (empty: open), field against the YQT_ID of the rows the record
// copied (empty: every field).
std::string PeriodRecordsCondition(std::string_view from, std::string_view toBefore,
                                   std::string_view field);
// Their heads (the catalogue's columns), new units, totals, copied reserve rows (CFJL_ID, HLX and
// the reserves table's columns), ordered by record.
std::string PeriodHeadsQuery(std::string_view recordsOfPeriod);
std::string PeriodNewUnitsQuery(std::string_view recordsOfPeriod);
std::string PeriodTotalsQuery(std::string_view recordsOfPeriod);
std::string PeriodCopiesQuery(std::string_view recordsOfPeriod);
// The splits seen only through BDQ_ID, of field (empty: every field): the AJCL43GA rows that name
// a source and, with the history, that no split record made, and the copies of such rows a record
// deleted (with its CFJL_ID); ordered by source, year and unit.
std::string UnrecordedRowsQuery(std::string_view field, bool withHistory);
std::string UnrecordedDeletedCopiesQuery(std::string_view field);

}  // namespace history

namespace history {

// The reasons given with the splits of SplitHeadsOfUnitsQuery(units), and with their undos:
// CFJL_ID (the split's), LY, and CX ('1' for an undo's reason, '0' for the split's own).
std::string ReasonsOfSplitsOfUnitsQuery(const std::vector<std::string>& units);

}  // namespace history
