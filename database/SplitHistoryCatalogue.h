#pragma once
// The split history's tables and columns, once: every split (and every undo of one) leaves a
// record of who made it, when, from which unit and year, with which percentages and totals, and
// every reserve row it deleted or inserted, whole. Schema, writer, reader, undo and tests read
// these lists.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "database/ReservesCatalogue.h"

namespace database {

enum class HistoryType {
    Whole,   // a whole number (a record number, a position, a percentage)
    Text,    // text, compared byte by byte
    Number,  // a reserve quantity, stored as the reserves tables store it
};

struct HistoryColumn {
    const char* name;
    HistoryType type;
};

struct HistoryTable {
    const char* name;
    const char* caption;
    std::span<const HistoryColumn> columns;
    std::size_t primaryKeyColumns;  // the first this many columns; 0 for none
    std::span<const char* const> indexedColumns;  // one index each, beside the primary key
    // A table added after records were sealed: its section is in a record's canonical text only
    // where the record has rows in it, so that the seals made before it stay true.
    bool sealedOnlyWithRows = false;
};

// The record's kinds (AJCL49A.JLLX) and the kinds of a copied row (HLX).
inline constexpr std::string_view kSplitRecord = "CF";  // 拆分
inline constexpr std::string_view kUndoRecord = "CX";   // 撤销拆分
// A change of AJCL41A or AJCL43GA made outside the plug-in (psql, a script, the sqlite3 shell),
// recorded by the database's own triggers with the rows before (SC) and after (CR).
inline constexpr std::string_view kManualRecord = "SG";  // 手工修改
// Where the database's policy asks for a second engineer's approval (kApprovalRule), a split or
// an undo is first stored as a proposal, which changes no reserves row: the new units, each with
// the reserve row it would get, and copies of the rows it would delete as they stood then. It is
// decided once, by a record of another role that points at it: the split (CF) or undo (CX) that
// applies it, or a rejection, which writes nothing.
inline constexpr std::string_view kSplitProposal = "SQ";  // 拆分申请
inline constexpr std::string_view kUndoProposal = "SX";   // 撤销申请
inline constexpr std::string_view kRejection = "BH";      // 驳回
inline constexpr std::string_view kDeletedRow = "SC";   // a row the split or undo deleted
inline constexpr std::string_view kInsertedRow = "CR";  // a row the split or undo inserted
// The totals of a split (AJCL49C.HJLX): the row apportioned as stored, the new units together,
// and the base the shares were computed from as the dialog's old-value edits held it (they may
// have been typed over); a record written before the base was kept has no JSY row, and its base
// is the YDY row.
inline constexpr std::string_view kSourceTotals = "YDY";
inline constexpr std::string_view kNewUnitTotals = "XDY";
inline constexpr std::string_view kBaseUsedTotals = "JSY";

// AJCL43GA's columns in the table's order: the unit, its field, the statistics year, the nine
// quantities, the unit it was split from.
inline constexpr std::array<const char*, 13> kReserveRowColumns = {
    "JSDY_ID",     "YQT_ID",      "TJND",        kReserveQuantities[0].name,
    kReserveQuantities[1].name, kReserveQuantities[2].name, kReserveQuantities[3].name,
    kReserveQuantities[4].name, kReserveQuantities[5].name, kReserveQuantities[6].name,
    kReserveQuantities[7].name, kReserveQuantities[8].name, "BDQ_ID"};

namespace history_detail {

inline constexpr HistoryColumn kRecordColumns[] = {
    {"CFJL_ID", HistoryType::Whole},    // the record's number, counted up from 1
    {"JLLX", HistoryType::Text},        // kSplitRecord or kUndoRecord
    {"CXJL_ID", HistoryType::Whole},    // an undo: the split record it undid
    {"CZSJ", HistoryType::Text},        // when: the database's sysdate
    {"CZYH", HistoryType::Text},        // the operating-system user
    {"CZZJ", HistoryType::Text},        // the host's name
    {"HHJS", HistoryType::Text},        // on a server: the session's role (session_user)
    {"DQJS", HistoryType::Text},        // on a server: the role in effect (current_user)
    {"JSDY_ID", HistoryType::Text},     // the source unit
    {"TJND", HistoryType::Text},        // the statistics year of the new units
    {"LYJSDY_ID", HistoryType::Text},   // the unit whose row was apportioned
};

inline constexpr HistoryColumn kNewUnitColumns[] = {
    {"CFJL_ID", HistoryType::Whole},
    {"XH", HistoryType::Whole},     // the new unit's place in the list, from 1
    {"JSDY_ID", HistoryType::Text}, // the new unit
    {"ZBFL", HistoryType::Whole},   // the percentage typed for it; NULL when none was computed
};

constexpr std::array<HistoryColumn, 2 + kQuantityCount> TotalsColumns() {
    std::array<HistoryColumn, 2 + kQuantityCount> columns{};
    columns[0] = {"CFJL_ID", HistoryType::Whole};
    columns[1] = {"HJLX", HistoryType::Text};  // kSourceTotals or kNewUnitTotals
    for (std::size_t i = 0; i < kQuantityCount; ++i)
        columns[2 + i] = {kReserveQuantities[i].name, HistoryType::Number};
    return columns;
}
inline constexpr auto kTotalsColumns = TotalsColumns();

// A copied row: the record, the kind, then the reserves table's own columns and types.
constexpr std::array<HistoryColumn, 2 + kUnitColumns.size()> UnitCopyColumns() {
    std::array<HistoryColumn, 2 + kUnitColumns.size()> columns{};
    columns[0] = {"CFJL_ID", HistoryType::Whole};
    columns[1] = {"HLX", HistoryType::Text};
    for (std::size_t i = 0; i < kUnitColumns.size(); ++i)
        columns[2 + i] = {kUnitColumns[i].name, HistoryType::Text};
    return columns;
}
inline constexpr auto kUnitCopyColumns = UnitCopyColumns();

constexpr std::array<HistoryColumn, 2 + kReserveRowColumns.size()> ReserveCopyColumns() {
    std::array<HistoryColumn, 2 + kReserveRowColumns.size()> columns{};
    columns[0] = {"CFJL_ID", HistoryType::Whole};
    columns[1] = {"HLX", HistoryType::Text};
    for (std::size_t i = 0; i < kReserveRowColumns.size(); ++i)
        columns[2 + i] = {kReserveRowColumns[i],
                          i >= 3 && i < 3 + kQuantityCount ? HistoryType::Number
                                                           : HistoryType::Text};
    return columns;
}
inline constexpr auto kReserveCopyColumns = ReserveCopyColumns();

inline constexpr const char* kRecordIndexes[] = {"JSDY_ID", "CXJL_ID"};
inline constexpr const char* kNewUnitIndexes[] = {"JSDY_ID"};
inline constexpr const char* kCopyIndexes[] = {"CFJL_ID"};

}  // namespace history_detail

// The record's tables, in the order they are created.
inline constexpr HistoryTable kRecordTable = {"AJCL49A", "拆分记录", history_detail::kRecordColumns,
                                              1, history_detail::kRecordIndexes};
inline constexpr HistoryTable kNewUnitTable = {"AJCL49B", "拆分记录的新单元",
                                               history_detail::kNewUnitColumns, 2,
                                               history_detail::kNewUnitIndexes};
inline constexpr HistoryTable kTotalsTable = {"AJCL49C", "拆分记录的储量合计",
                                              history_detail::kTotalsColumns, 2, {}};
inline constexpr HistoryTable kUnitCopyTable = {"AJCL49DA", "拆分记录中的计算单元行",
                                                history_detail::kUnitCopyColumns, 0,
                                                history_detail::kCopyIndexes};
inline constexpr HistoryTable kReserveCopyTable = {"AJCL49GA", "拆分记录中的储量记录",
                                                   history_detail::kReserveCopyColumns, 0,
                                                   history_detail::kCopyIndexes};
inline constexpr std::array<const HistoryTable*, 5> kHistoryTables = {
    &kRecordTable, &kNewUnitTable, &kTotalsTable, &kUnitCopyTable, &kReserveCopyTable};

namespace history_detail {
inline constexpr HistoryColumn kReasonColumns[] = {
    {"CFJL_ID", HistoryType::Whole},
    {"LY", HistoryType::Text},  // 理由: why the split or undo was made, as its maker gave it
};
}  // namespace history_detail

// The reason given with a record, where the database's policy asks for one (or one was given):
// made with the database's own writing of the history (database/SplitHistoryCapture.h), so a
// database made before has none.
inline constexpr HistoryTable kReasonTable = {"AJCL49E", "拆分记录的理由",
                                              history_detail::kReasonColumns, 1, {}};
namespace history_detail {
inline constexpr HistoryColumn kDecisionColumns[] = {
    {"CFJL_ID", HistoryType::Whole},  // the deciding record: a split, an undo or a rejection
    {"SQJL_ID", HistoryType::Whole},  // the proposal it decides
};
inline constexpr const char* kDecisionIndexes[] = {"SQJL_ID"};
}  // namespace history_detail

// Which proposal a record decides: one row per deciding record, and a proposal is decided once
// (SQJL_ID is unique). Made with the database's own writing of the history.
inline constexpr HistoryTable kDecisionTable = {"AJCL49S",
                                                "拆分记录的审核",
                                                history_detail::kDecisionColumns,
                                                1,
                                                history_detail::kDecisionIndexes,
                                                true};

// Every table a record's content lies in, as its seal covers them (database/SplitHistorySeal.h).
inline constexpr std::array<const HistoryTable*, 7> kRecordContentTables = {
    &kRecordTable,      &kNewUnitTable, &kTotalsTable,  &kUnitCopyTable,
    &kReserveCopyTable, &kReasonTable,  &kDecisionTable};

}  // namespace database
