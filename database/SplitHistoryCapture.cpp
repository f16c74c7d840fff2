// The checks a record passes before it is closed, in SQL that both engines read: the record's
// new units are the units its transaction inserted, each carrying its source, and the rows an
// undo deleted and put back are exactly the rows its split inserted and deleted.
#include "database/SplitHistoryCapture.h"

#include "database/SplitHistoryCatalogue.h"

namespace database {
namespace {

// Builds the checks as SQL text and runs none of it. Small helpers assemble the fragments that
// recur (quoted kinds, set differences between copied rows, proposals that still wait), and the
// public functions put them together into lists that are built once, on the first call, and handed
// out by reference. ChecksOfKind picks the list for a record's kind; the queries keep the marks
// {T} and {R} until RecordCheckQuery replaces them. Text doubles no quote inside its value, so it
// is given constants only.
std::string Text(std::string_view value) {
    return "'" + std::string(value) + "'";
}

// The reserves table's own columns of a copy table.
std::string OwnColumns(const HistoryTable& copies) {
    // Starts at the third column: the first two belong to the copy, not to the reserves row, and
    // would make equal rows of two records look different. Columns a, b, c, d give "c, d".
    std::string list;
    for (std::size_t i = 2; i < copies.columns.size(); ++i)
        list += std::string(list.empty() ? "" : ", ") + copies.columns[i].name;
    return list;
}

// Each row of kind ofRecord in record's copies (table) that record other's copies of kind ofOther
// do not hold; record and other are the SQL of a record's number.
std::string CopiesNotIn(const HistoryTable& table, const std::string& record,
                        std::string_view ofRecord, const std::string& other,
                        std::string_view ofOther) {
    // The same list stands on both sides because EXCEPT pairs columns by position. EXCEPT compares
    // sets: two NULLs count as equal, and equal rows count once. It looks one way only, so proving
    // two sets of copies equal takes a second call with the sides swapped.
    const std::string columns = OwnColumns(table);
    const std::string from = " FROM {T}" + std::string(table.name) + " WHERE CFJL_ID = ";
    return "SELECT x.JSDY_ID FROM (SELECT " + columns + from + record + " AND HLX = " +
           Text(ofRecord) + " EXCEPT SELECT " + columns + from + other + " AND HLX = " +
           Text(ofOther) + ") x";
}

// Proposals (SQ or SX) that no record decides, other than record {R} itself.
std::string Waiting(std::string_view alias, std::string_view kind) {
    // A condition for the caller's WHERE, where alias must name AJCL49A and must not be w, which
    // the subquery uses. Record {R} is left out because an open proposal is itself still undecided
    // when its checks run and would otherwise block itself.
    const std::string p(alias);
    return p + ".JLLX = " + Text(kind) + " AND " + p + ".CFJL_ID <> {R} AND NOT EXISTS (SELECT 1 "
           "FROM {T}AJCL49S w WHERE w.SQJL_ID = " + p + ".CFJL_ID)";
}

// The number of the proposal that {R} decides, used as a single value after "CFJL_ID =". When {R}
// decides none it is NULL, and the comparison then matches no row.
const std::string kDecided = "(SELECT SQJL_ID FROM {T}AJCL49S WHERE CFJL_ID = {R})";
const std::string kDecides = "EXISTS (SELECT 1 FROM {T}AJCL49S WHERE CFJL_ID = {R})";

// A record that changes reserves where the policy asks for approval must decide a proposal.
RecordCheck ApprovalNeeded(std::string_view what) {
    // Gives one row, with an empty unit, only if the rule's row exists, its value is not 'off' and
    // {R} decides no proposal. Without the rule's row the FROM is empty and there is no fault.
    return {"SELECT '' AS JSDY_ID FROM {T}AJCL49P WHERE GZ = " + Text(kApprovalRule) +
                " AND QZ <> 'off' AND NOT " + kDecides,
            "储量数据库要求" + std::string(what) + "须经另一位工程师批准：请提交申请，批准后才写入"};
}

// The checks of a split or a split proposal against the proposals that wait: the source and the
// new unit IDs of a waiting split proposal are taken.
std::vector<RecordCheck> WaitingSplitChecks() {
    // The first query returns the waiting proposal's number, not a unit, so its %1 reads as a
    // record number; the second returns the new unit already taken.
    return {
        {"SELECT p.CFJL_ID FROM {T}AJCL49A a, {T}AJCL49A p WHERE a.CFJL_ID = {R} AND p.JSDY_ID = "
         "a.JSDY_ID AND " + Waiting("p", kSplitProposal),
         "源单元已在待审核的拆分申请 %1 中，须等它批准或驳回后再拆分"},
        {"SELECT b.JSDY_ID FROM {T}AJCL49B b WHERE b.CFJL_ID = {R} AND EXISTS (SELECT 1 FROM "
         "{T}AJCL49B t, {T}AJCL49A p WHERE t.JSDY_ID = b.JSDY_ID AND p.CFJL_ID = t.CFJL_ID AND " +
             Waiting("p", kSplitProposal) + ")",
         "新单元编号“%1”已被待审核的拆分申请占用"},
    };
}

// The search goes on behind the inserted text, so a replacement that contains the mark is not
// replaced again and the loop ends. The mark must not be empty.
std::string Replaced(std::string text, std::string_view mark, std::string_view by) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

}  // namespace

// The first two checks compare named and inserted units both ways: if the record names A and B but
// the transaction inserted A and C, the first yields B and the second C. The field checks read the
// source's row in AJCL41A as it stands when the query runs; a missing source row, or a NULL YQT_ID
// on either side, never compares equal and so counts as a fault.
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
    // The number of the split that the open undo names, as SQL, so that the queries need no second
    // mark beside {R}.
    static const std::string split = "(SELECT CXJL_ID FROM {T}AJCL49A WHERE CFJL_ID = {R})";
    static const std::vector<RecordCheck> all = [] {
        // The split's rows of kind ofSplit that the undo's copies of kind ofUndo lack.
        auto reversed = [](const HistoryTable& table, std::string_view ofSplit,
                           std::string_view ofUndo) {
            return CopiesNotIn(table, split, ofSplit, "{R}", ofUndo);
        };
        // Three pairs, each looking both ways: reserve rows the split inserted against those the
        // undo deleted, the same for unit rows, then reserve rows the split deleted against those
        // the undo put back. Unit rows have no such third pair: a split may delete none, so the
        // last check lets an undo insert none.
        return std::vector<RecordCheck>{
            {CopiesNotIn(kReserveCopyTable, "{R}", kDeletedRow, split, kInsertedRow),
             "撤销删除的计算单元“%1”的储量记录不是所撤销的拆分写入的"},
            {reversed(kReserveCopyTable, kInsertedRow, kDeletedRow),
             "所撤销的拆分写入的计算单元“%1”的储量记录没有被删除"},
            {CopiesNotIn(kUnitCopyTable, "{R}", kDeletedRow, split, kInsertedRow),
             "撤销删除的AJCL41A中计算单元“%1”的行不是所撤销的拆分写入的"},
            {reversed(kUnitCopyTable, kInsertedRow, kDeletedRow),
             "所撤销的拆分写入的新单元“%1”没有从AJCL41A中删除"},
            {CopiesNotIn(kReserveCopyTable, "{R}", kInsertedRow, split, kDeletedRow),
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
        // A copy, so that the extra check does not reach the list that a split closes with.
        std::vector<RecordCheck> all = SplitRecordChecks();
        std::string same;
        for (const CatalogueColumn& quantity : kReserveQuantities) {
            const std::string g = "g." + std::string(quantity.name);
            const std::string c = "c." + std::string(quantity.name);
            // NULL matches only NULL; numbers may differ by a billionth of the deleted row's
            // value. For 1000 the tolerance is 0.000001, so 1000.0000005 matches and 1000.00001
            // does not; for 0 the other value must be exactly 0. Each term starts with AND because
            // the whole is appended to a WHERE.
            same += " AND (" + g + " IS NULL AND " + c + " IS NULL OR abs(" + g + " - " + c +
                    ") <= 1e-9 * abs(" + g + "))";
        }
        // Applies only if the record holds deleted rows of the apportioned unit. One single row
        // must then agree with the totals in all quantities; matches spread over several rows do
        // not count.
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

const std::vector<RecordCheck>& SplitProposalChecks() {
    static const std::vector<RecordCheck> checks = [] {
        // A proposal is checked before its units exist, so its new IDs must be absent from
        // AJCL41A, where a split's must have been inserted.
        std::vector<RecordCheck> all = {
            {"SELECT a.JSDY_ID FROM {T}AJCL49A a WHERE a.CFJL_ID = {R} AND NOT EXISTS (SELECT 1 "
             "FROM {T}AJCL41A s WHERE s.JSDY_ID = a.JSDY_ID)",
             "源单元“%1”不在AJCL41A中"},
            {"SELECT b.JSDY_ID FROM {T}AJCL49B b WHERE b.CFJL_ID = {R} AND EXISTS (SELECT 1 FROM "
             "{T}AJCL41A u WHERE u.JSDY_ID = b.JSDY_ID)",
             "新单元编号“%1”已是AJCL41A中的计算单元"},
            {"SELECT '' AS JSDY_ID WHERE NOT EXISTS (SELECT 1 FROM {T}AJCL49B WHERE CFJL_ID = {R})",
             "拆分申请没有新单元"},
        };
        for (RecordCheck& check : WaitingSplitChecks()) all.push_back(std::move(check));
        return all;
    }();
    return checks;
}

const std::vector<RecordCheck>& UndoProposalChecks() {
    // Both queries return the split's record number for %1. A proposal that was rejected has its
    // row in AJCL49S and no longer waits, so the same split can be proposed for undoing again.
    static const std::vector<RecordCheck> checks = {
        {"SELECT a.CXJL_ID FROM {T}AJCL49A a WHERE a.CFJL_ID = {R} AND EXISTS (SELECT 1 FROM "
         "{T}AJCL49A u WHERE u.JLLX = " + Text(kUndoRecord) + " AND u.CXJL_ID = a.CXJL_ID)",
         "拆分记录 %1 已经撤销"},
        {"SELECT a.CXJL_ID FROM {T}AJCL49A a, {T}AJCL49A p WHERE a.CFJL_ID = {R} AND p.CXJL_ID = "
         "a.CXJL_ID AND " + Waiting("p", kUndoProposal),
         "拆分记录 %1 已有待审核的撤销申请"},
    };
    return checks;
}

const std::vector<RecordCheck>& RejectionChecks() {
    // These queries have no outer FROM and give one row or none. The decision and the reason must
    // therefore be stored before the rejection is closed.
    static const std::vector<RecordCheck> checks = {
        {"SELECT '' AS JSDY_ID WHERE NOT " + kDecides, "驳回没有指明所驳回的申请"},
        {"SELECT '' AS JSDY_ID WHERE NOT EXISTS (SELECT 1 FROM {T}AJCL49E WHERE CFJL_ID = {R} AND "
         "LY IS NOT NULL)",
         "驳回须写明理由"},
    };
    return checks;
}

const std::vector<RecordCheck>& ChecksOfKind(std::string_view kind, bool withProposals) {
    // A split that decides a proposal writes exactly what the proposal showed.
    static const std::vector<RecordCheck> split = [] {
        std::vector<RecordCheck> all = SplitRecordChecks();
        // Limits the comparisons below to splits that decide a proposal. Without it, kDecided
        // would be NULL for a plain split and every row it wrote would be reported as differing.
        const std::string when = " WHERE " + kDecides;
        for (std::string_view of : {kInsertedRow, kDeletedRow}) {
            all.push_back({"SELECT y.JSDY_ID FROM (" +
                               CopiesNotIn(kReserveCopyTable, "{R}", of, kDecided, of) + ") y" + when,
                           "批准写入或删除的计算单元“%1”的储量记录与拆分申请中的不符"});
            all.push_back({"SELECT y.JSDY_ID FROM (" +
                               CopiesNotIn(kReserveCopyTable, kDecided, of, "{R}", of) + ") y" + when,
                           "拆分申请中计算单元“%1”的储量记录没有照样写入或删除"});
        }
        // Position, unit and percent are compared together: if the proposal has (1, A, 60) and the
        // split (1, A, 50), both directions report A.
        const std::string units = "SELECT XH, JSDY_ID, ZBFL FROM {T}AJCL49B WHERE CFJL_ID = ";
        all.push_back({"SELECT y.JSDY_ID FROM (" + units + "{R} EXCEPT " + units + kDecided +
                           ") y" + when,
                       "批准写入的新单元“%1”与拆分申请中的不符"});
        all.push_back({"SELECT y.JSDY_ID FROM (" + units + kDecided + " EXCEPT " + units +
                           "{R}) y" + when,
                       "拆分申请中的新单元“%1”没有照样写入"});
        // The proposal this split decides does not block it: its row in AJCL49S already takes it
        // out of the waiting ones.
        for (RecordCheck& check : WaitingSplitChecks()) all.push_back(std::move(check));
        all.push_back(ApprovalNeeded("拆分"));
        return all;
    }();
    static const std::vector<RecordCheck> undo = [] {
        // No comparison with the proposal is needed here, since the undo's own checks already tie
        // its rows to those of the split it names.
        std::vector<RecordCheck> all = UndoRecordChecks();
        all.push_back(ApprovalNeeded("撤销拆分"));
        return all;
    }();
    static const std::vector<RecordCheck> none;
    // These lists name neither AJCL49S nor AJCL49P, which a history made before proposals does not
    // have; a query on a missing table would fail.
    if (!withProposals) {
        if (kind == kSplitRecord) return SplitRecordChecks();
        if (kind == kUndoRecord) return UndoRecordChecks();
        return none;
    }
    if (kind == kSplitRecord) return split;
    if (kind == kUndoRecord) return undo;
    if (kind == kSplitProposal) return SplitProposalChecks();
    if (kind == kUndoProposal) return UndoProposalChecks();
    if (kind == kRejection) return RejectionChecks();
    return none;
}

std::string WaitingProposalsQuery() {
    // Spelled out instead of calling Waiting, whose text contains {R}: here no record is open, and
    // only {T} is left to replace.
    return "SELECT p.CFJL_ID, p.JLLX, p.JSDY_ID, p.CXJL_ID FROM {T}AJCL49A p WHERE p.JLLX IN (" +
           Text(kSplitProposal) + ", " + Text(kUndoProposal) + ") AND NOT EXISTS (SELECT 1 FROM "
           "{T}AJCL49S w WHERE w.SQJL_ID = p.CFJL_ID)";
}

std::string RecordCheckQuery(std::string_view query, std::string_view tablePrefix,
                             std::string_view record) {
    // Both values go in as they are, so they must already be valid SQL. With an empty prefix and
    // record "7", "{T}AJCL49B WHERE CFJL_ID = {R}" becomes "AJCL49B WHERE CFJL_ID = 7".
    return Replaced(Replaced(std::string(query), "{T}", tablePrefix), "{R}", record);
}

}  // namespace database
