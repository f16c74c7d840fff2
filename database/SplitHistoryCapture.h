#pragma once
// The split history written by the database itself: every row a transaction inserts, changes or
// deletes in AJCL41A or AJCL43GA is copied by the database's own triggers into the record open in
// that transaction, or into a record of its own (手工修改) when none is open. The plug-in opens a
// record, names its new units and totals, and closes it through the history's procedures, which
// check what it names against the rows the transaction really changed. These are the facts both
// engines build their triggers and procedures from.
#include <string>
#include <string_view>
#include <vector>

namespace database {

// The record open in the running transaction: one row, or none (AJCL49K on both engines; on a
// server a view of the owner's table that shows each transaction only its own record).
inline constexpr const char* kOpenRecordTable = "AJCL49K";

// On a file, the marker in AJCL49K of the manual-change record that its triggers open for one row
// changed outside any record (the record itself is of kind SG).
inline constexpr std::string_view kManualRecordOfOneRow = "SGH";

// The history's procedures, as the client calls them (Oracle's CALL statement, each value a
// quoted literal; a number as text with a point or a comma):
//   BEGIN_RECORD(kind, undone record, OS user, host, role in effect, source unit, year,
//                apportioned unit): numbers and opens a record of kind CF or CX, or SG for a
//                change the client makes outside a split (a load), which is not checked;
//   ADD_NEW_UNIT(position, unit, percent): a new unit of the open split, inserted in AJCL41A by
//                this transaction;
//   ADD_TOTALS(kind, nine quantities): one totals row of the open split;
//   CLOSE_RECORD(): checks the open record against the transaction's changes and closes it.
inline constexpr std::string_view kHistoryProcedureSchema = "KELVANE_HISTORY";
inline constexpr std::string_view kBeginRecord = "BEGIN_RECORD";
inline constexpr std::string_view kAddNewUnit = "ADD_NEW_UNIT";
inline constexpr std::string_view kAddTotals = "ADD_TOTALS";
inline constexpr std::string_view kCloseRecord = "CLOSE_RECORD";
//   ADD_REASON(text): the reason given with the open split or undo.
inline constexpr std::string_view kAddReason = "ADD_REASON";

// Under a policy of approval, a proposal is made and decided through three more:
//   PROPOSE_NEW_UNIT(position, unit, percent, nine quantities): a new unit of the open split
//                proposal (SQ), and the reserve row the split would give it, which the database
//                makes: the unit, the source's field, the record's year, the quantities, the
//                source as BDQ_ID;
//   PROPOSE_DELETE(unit): copies the unit's reserve rows, as they stand now, into the open split
//                proposal as the rows the split would delete;
//   DECIDE(proposal): the open split (CF), undo (CX) or rejection (BH) decides that proposal:
//                it must wait still, be of the open record's kind (a split proposal for a split
//                of the same source and year, an undo proposal for an undo of the same split),
//                and have been made by another role (on a file: another operating-system user).
inline constexpr std::string_view kProposeNewUnit = "PROPOSE_NEW_UNIT";
inline constexpr std::string_view kProposeDelete = "PROPOSE_DELETE";
inline constexpr std::string_view kDecide = "DECIDE";

// The database's policy (AJCL49P): one row per rule, its name (GZ) and value (QZ); a database
// without the table, or without a rule's row, asks for nothing more than the plain split. On a
// server only the schema's owner may change it.
inline constexpr const char* kPolicyTable = "AJCL49P";
// Whether a split or undo needs a reason: off (no question), optional, required.
inline constexpr std::string_view kReasonRule = "reason";
// Whether a split or undo needs a second engineer's approval: off, required. A value the rule
// does not know counts as required, here as in the database's own checks.
inline constexpr std::string_view kApprovalRule = "approval";

// Record numbers are counted below this bound; a number at or above it (a row planted by hand in
// an old database or a file) is never the base of the next one, so it cannot drive the count to
// overflow.
inline constexpr long long kRecordNumberBound = 4611686018427387904LL;  // 2^62

// One check of a record against the transaction's changes: a query that yields a row, its first
// column naming the unit concerned, for every fault; and what the fault is, said of that unit.
// In the query, {T} stands before each table name (the engine's schema prefix) and {R} for the
// record's number.
struct RecordCheck {
    std::string query;
    std::string fault;  // "…" with the unit's ID put in place of %1
};

// The checks of a split record (CF) and of an undo (CX), with those of the proposal each may
// decide and of the policy.
const std::vector<RecordCheck>& SplitRecordChecks();
const std::vector<RecordCheck>& UndoRecordChecks();
// The checks of a split proposal (SQ), an undo proposal (SX) and a rejection (BH).
const std::vector<RecordCheck>& SplitProposalChecks();
const std::vector<RecordCheck>& UndoProposalChecks();
const std::vector<RecordCheck>& RejectionChecks();
// The checks a record of kind closes with; none for a manual change. A history made before
// proposals (no table of decisions, and so no policy of approval) closes a split or an undo with
// its own checks alone.
const std::vector<RecordCheck>& ChecksOfKind(std::string_view kind, bool withProposals = true);

// A query for the proposals that wait still (no record decides them): CFJL_ID, JLLX, JSDY_ID
// (the source), CXJL_ID (the split an undo proposal would undo). {T} stands before each table.
std::string WaitingProposalsQuery();
// What an undo checks of a split record before it trusts it, written by whoever: the split
// record's checks, and that the apportioned unit's deleted rows hold the row whose values the
// record names as apportioned.
const std::vector<RecordCheck>& SplitRecordTrustChecks();

// query with {T} and {R} put in.
std::string RecordCheckQuery(std::string_view query, std::string_view tablePrefix,
                             std::string_view record);

}  // namespace database
