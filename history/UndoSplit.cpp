// The undo of a split, guarded as the commit is: re-read in the transaction, read back before
// COMMIT, every failure worded from its kind.
#include "history/UndoSplit.h"

#include <algorithm>
#include <map>
#include <optional>

#include "database/DatabaseError.h"
#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "database/Transaction.h"
#include "history/Operator.h"
#include "history/Policy.h"
#include "history/QueryRows.h"
#include "history/VerifyHistory.h"
#include "history/RecordStatements.h"
#include "platform/QuotedName.h"

namespace history {
namespace {

using platform::Quoted;

using Row = std::vector<platform::Value>;

const std::string kRolledBack = "撤销拆分失败，数据库未作任何改动：";

// A database failure of the undo in the user's words, its kind and engine code kept.
database::DatabaseError Worded(const database::DatabaseError& error, const std::string& unit) {
    const std::string where = "撤销计算单元" + Quoted(unit) + "的拆分时";
    // The engine's error is first reworded by its kind and the undo task, then given the prefix
    // saying that nothing was changed.
    return database::RolledBack(
        database::InUserWords(
            error, database::FailureSentence(error.Kind(), database::WriteTask::Undo, where, unit)),
        kRolledBack);
}

const std::string kNoAnswer =
    database::UnansweredQuery("撤销拆分", database::NoAnswerWords::NothingChangedTryAgain);

// A query left without an answer ends the undo as UndoRefused with kNoAnswer's text, so callers of
// this reader need not test for a missing answer themselves.
QueryReader ReaderFor(Tdm_Data& host, std::int32_t contextNo) {
    return QueryReader(host, contextNo, kNoAnswer,
                       [](const std::string& noAnswer) { throw UndoRefused(noAnswer); });
}

// Every row of the answer, its values in the query's order.
std::vector<Row> RowsOf(const QueryRows& rows) {
    // Values are kept by position, not by name. Two results can be compared only if their queries
    // answer the same columns in the same order, which the copied-row and current-row queries must
    // keep to.
    std::vector<Row> all;
    all.reserve(rows.Size());
    for (std::size_t i = 0; i < rows.Size(); ++i) all.push_back(rows.Values(i));
    return all;
}

// Rows by unit ID, each unit's rows sorted.
std::map<std::string, std::vector<Row>> ByUnit(const QueryRows& rows) {
    std::map<std::string, std::vector<Row>> units;
    for (std::size_t i = 0; i < rows.Size(); ++i)
        units[rows.Text(i, "JSDY_ID")].push_back(rows.Values(i));
    // Sorting takes the database's row order out of the comparison: two units' lists are then
    // equal exactly when they hold the same rows, each the same number of times.
    for (auto& [unit, unitRows] : units) std::sort(unitRows.begin(), unitRows.end());
    return units;
}

// The query answers oldest first, so the last split without an UNDONE_BY wins. With splits 3, 5
// and 8, where 8 was undone by 9, the loop keeps 3, then 5, and passes over 8: the answer is 5.
// Empty text means that no split stands.
std::string Newest(QueryReader& reader, const std::string& sourceUnitId) {
    const QueryRows splits = reader.Load(SplitsOfSourceQuery(sourceUnitId));
    std::string newest;
    for (std::size_t i = 0; i < splits.Size(); ++i)
        if (splits.Text(i, "UNDONE_BY").empty()) newest = splits.Text(i, "CFJL_ID");
    return newest;
}

// What stands between the split and its undo; raises UndoRefused naming the first of them.
void RefuseWhatChangedSince(QueryReader& reader, const std::string& splitId,
                            const std::string& sourceUnitId,
                            const std::vector<std::string>& units) {
    const std::string record = "拆分记录 " + splitId;
    const std::string nothing = "撤销未做任何改动。";
    // Recorded later splits are looked for first because their record number can be named, which
    // tells the user what to undo beforehand.
    if (const QueryRows later = reader.Load(LaterSplitsOfNewUnitsQuery(splitId)); !later.Empty())
        throw UndoRefused(record + "的新单元" + Quoted(later.Text(0, "JSDY_ID")) +
                          "已被再次拆分（拆分记录 " + later.Text(0, "CFJL_ID") +
                          "），须先撤销那次拆分。" + nothing);
    // BDQ_ID also shows splits that have no record. Nothing can be undone first in that case, so
    // the message offers no way on.
    if (const QueryRows taken = reader.Load(RowsSplitFromNewUnitsQuery(splitId)); !taken.Empty())
        throw UndoRefused(record + "的新单元" + Quoted(taken.Text(0, "BDQ_ID")) +
                          "已被再次拆分（计算单元" + Quoted(taken.Text(0, "JSDY_ID")) +
                          "的储量记录取自它），无法撤销。" + nothing);

    // "Written" is what the split copied into its record as inserted rows; "current" is what the
    // tables hold now. The undo deletes the current rows, so any difference would be somebody's
    // later work lost.
    const auto writtenUnits =
        ByUnit(reader.Load(CopiedUnitRowsQuery(splitId, database::kInsertedRow)));
    const auto currentUnits = ByUnit(reader.Load(CurrentUnitRowsOfNewUnitsQuery(splitId)));
    const auto writtenRows =
        ByUnit(reader.Load(CopiedReserveRowsQuery(splitId, database::kInsertedRow)));
    const auto currentRows = ByUnit(reader.Load(CurrentReserveRowsOfNewUnitsQuery(splitId)));
    for (const std::string& unit : units) {
        const auto written = writtenUnits.find(unit);
        const auto current = currentUnits.find(unit);
        // This test has to come before the comparison, which dereferences current.
        if (current == currentUnits.end())
            throw UndoRefused(record + "的新单元" + Quoted(unit) +
                              "在AJCL41A中已不存在（已改名或删除），无法撤销。" + nothing);
        // A unit with no copy in the record counts as changed, since there is nothing to show that
        // its row is the one the split wrote. The order of the condition also keeps written from
        // being dereferenced at the end.
        if (written == writtenUnits.end() || written->second != current->second)
            throw UndoRefused(record + "的新单元" + Quoted(unit) +
                              "在AJCL41A中的行在拆分后已被修改，无法撤销。" + nothing);
        const auto writtenRow = writtenRows.find(unit);
        const auto currentRow = currentRows.find(unit);
        // A unit absent from a map has 0 reserve rows. With 1 row written and 2 now, a row was
        // added; with 2 written and 1 now, one was deleted. Only equal counts go on to the
        // comparison of values.
        const std::size_t had = writtenRow == writtenRows.end() ? 0 : writtenRow->second.size();
        const std::size_t has = currentRow == currentRows.end() ? 0 : currentRow->second.size();
        if (has > had)
            throw UndoRefused(record + "的新单元" + Quoted(unit) +
                              "在拆分后又有了新的储量记录，无法撤销。" + nothing);
        if (has < had)
            throw UndoRefused(record + "的新单元" + Quoted(unit) +
                              "的储量记录在拆分后已被删除，无法撤销。" + nothing);
        // The counts are equal here, so had > 0 means that both iterators point at a unit. Where
        // both are 0 there is nothing to compare and neither may be dereferenced.
        if (had > 0 && writtenRow->second != currentRow->second)
            throw UndoRefused(record + "的新单元" + Quoted(unit) +
                              "的储量在拆分后已被修改，无法撤销。" + nothing);
    }
    // The undo puts back reserve rows but no AJCL41A row for the source, so the source's own row
    // must still be there to own them.
    if (reader.Load(UnitExistsQuery(sourceUnitId)).Empty())
        throw UndoRefused("源单元" + Quoted(sourceUnitId) + "在AJCL41A中已不存在，无法恢复它的储量记录。" +
                          nothing);
    // A row put back must find its unit and year free; otherwise the source would have two rows
    // for one year, or the insert would fail.
    if (const QueryRows taken = reader.Load(TakenKeysQuery(splitId)); !taken.Empty())
        throw UndoRefused("要恢复的计算单元" + Quoted(taken.Text(0, "JSDY_ID")) + "统计年度 " +
                          taken.Text(0, "TJND") +
                          " 的储量记录已存在（拆分后又写入了），无法撤销。" + nothing);
}

// A split record is trusted only where it agrees with the database: its new units are the units
// it inserted, each carrying the source in BDQ_ID within the source's field, its deleted rows are
// the source's and hold the row it names as apportioned. A record planted or edited by hand fails
// here and nothing is written.
void RefuseUntrustworthyRecord(Tdm_Data& host, std::int32_t contextNo, QueryReader& reader,
                               const std::string& splitId) {
    // A sealed record is trusted only as it was sealed: a row added to it, or changed, after.
    if (const std::string problem = RecordSealProblem(host, contextNo, splitId); !problem.empty())
        throw UndoRefused("拆分记录 " + splitId + " 与数据库不符，不能据以撤销：" + problem +
                          "。撤销未做任何改动，请数据库的管理员用 kelvane-host --verify-history 检查。");
    // Each check is a query for what is wrong: no rows means that it passed. The first one to find
    // something ends the undo, with the unit it answered put in place of %1 in the sentence.
    for (const database::RecordCheck& check : database::SplitRecordTrustChecks()) {
        const QueryRows faults = reader.Load(
            database::RecordCheckQuery(check.query, "", database::SqlLiteralQuoting(splitId)));
        if (faults.Empty()) continue;
        std::string fault = check.fault;
        // A check answers one column: the unit at fault.
        if (const std::size_t at = fault.find("%1"); at != std::string::npos)
            fault.replace(at, 2, faults.Texts(0).front());
        throw UndoRefused("拆分记录 " + splitId + " 与数据库不符，不能据以撤销：" + fault +
                          "。撤销未做任何改动，请数据库的管理员查看这条记录。");
    }
}

// Each caller stands before transaction.Commit(), and the sentence's promise that nothing was
// changed rests on that. A check moved after the commit could not use this function.
[[noreturn]] void Mismatch(const std::string& what) {
    throw UndoRefused(
        "撤销后核对时发现数据库中的数据与写入的不一致（" + what +
        "），数据库未作任何改动。储量数据库可能已损坏，或有其他程序同时修改了这些单元。");
}

// Checks the undo from the tables themselves, inside the transaction and before the commit: the
// new units are gone, the source has its rows back, and the undo's record tells the same story.
void ReadBack(QueryReader& reader, const std::string& undoId, const std::string& splitId,
              const std::string& sourceUnitId, const std::vector<Row>& sourceRowsBefore) {
    if (!reader.Load(CurrentReserveRowsOfNewUnitsQuery(splitId)).Empty())
        Mismatch("新单元在AJCL43GA中仍有储量记录");
    if (!reader.Load(CurrentUnitRowsOfNewUnitsQuery(splitId)).Empty())
        Mismatch("新单元在AJCL41A中仍有行");
    // The source should hold what it had just before the undo plus what the split had deleted.
    // With 1 row before and 2 deleted copies, exactly 3 rows are expected, equal in every column;
    // an extra, missing or altered row is a mismatch.
    std::vector<Row> expected = sourceRowsBefore;
    std::vector<Row> deletedCopies =
        RowsOf(reader.Load(CopiedReserveRowsQuery(splitId, database::kDeletedRow)));
    expected.insert(expected.end(), deletedCopies.begin(), deletedCopies.end());
    std::vector<Row> now = RowsOf(reader.Load(ReserveRowsOfUnitQuery(sourceUnitId)));
    std::sort(expected.begin(), expected.end());
    std::sort(now.begin(), now.end());
    if (now != expected) Mismatch("源单元" + Quoted(sourceUnitId) + "恢复后的储量记录");
    // The undo's own copies of the restored rows must match the split's copies of the deleted
    // ones, whether this code or the database wrote them.
    std::vector<Row> restoredCopies =
        RowsOf(reader.Load(CopiedReserveRowsQuery(undoId, database::kInsertedRow)));
    std::sort(restoredCopies.begin(), restoredCopies.end());
    std::sort(deletedCopies.begin(), deletedCopies.end());
    if (restoredCopies != deletedCopies) Mismatch("撤销记录中恢复的储量记录");
    // There must be exactly one head under the undo's number, of the undo kind and naming this
    // split.
    const QueryRows head = reader.Load(RecordQuery(undoId));
    if (head.Size() != 1 || head.Text(0, "JLLX") != database::kUndoRecord ||
        head.Text(0, "CXJL_ID") != splitId)
        Mismatch("撤销记录 " + undoId);
}

}  // namespace

// The answer holds for the moment of reading, as no transaction is opened here. UndoSplit
// therefore does not take it on trust but calls Newest again inside its own transaction.
std::string NewestStandingSplit(Tdm_Data& host, std::int32_t contextNo,
                                const std::string& sourceUnitId) {
    if (!host.Database().KeepsSplitHistory()) return {};
    QueryReader reader = ReaderFor(host, contextNo);
    return Newest(reader, sourceUnitId);
}

// The reason the policy asks for, before anything is written; empty where none is asked or given.
// An approval's reason is the approver's own, asked of it whatever the policy, and never required.
std::string ReasonForUndo(const Policy& policy, const ReasonAsker& askReason, bool approving,
                          bool offered) {
    // With the rule off, nobody is asked unless this is an approval or the caller says that a
    // reason was offered.
    if (policy.reason == ReasonRule::Off && !approving && !offered) return {};
    const bool required = policy.reason == ReasonRule::Required && !approving;
    std::optional<std::string> given = askReason ? askReason(required) : std::nullopt;
    // An asker that gives nothing back, where no reason is required, is taken as the user calling
    // the undo off. Empty text is different: it goes on as an undo without a reason. Where one is
    // required, both cases, and a missing asker, end at the check below, whose message says how to
    // give a reason.
    if (askReason && !given && !required)
        throw UndoRefused("没有撤销拆分，未做任何改动。");
    const std::string reason = TrimmedReason(given.value_or(""));
    if (required && reason.empty())
        throw UndoRefused("储量数据库要求每次撤销拆分都写明理由，未做任何改动。请写明理由（命令行用 "
                          "--reason 理由）后再试。");
    return reason;
}

// Operator, policy and reason are settled first; then one transaction finds the split, checks it
// and writes in one of three ways: a proposal alone, an undo whose history the database writes, or
// an undo whose history is written here. The last two share the read-back before the commit. The
// outcome's record numbers are filled in after the commit, so a number in it stands for something
// stored.
UndoOutcome UndoSplit(Tdm_Data& host, std::int32_t contextNo, const std::string& sourceUnitId,
                      const std::string& expectedRecordId, const ReasonAsker& askReason,
                      const std::string& decidesProposal, bool reasonOffered) {
    if (!host.Database().KeepsSplitHistory())
        throw UndoRefused("储量数据库不记录拆分，没有可撤销的拆分。可用 kelvane-host --db 数据库 "
                          "--upgrade-db 添加拆分记录表，此后的拆分才能撤销。");
    Operator who;
    try {
        who = CurrentOperator(host);
    } catch (const database::DatabaseError& e) {
        throw Worded(e, sourceUnitId);
    }
    std::string reason;
    Policy policy;
    try {
        // The policy and the reason come before the transaction, so the write lock is not held
        // while askReason waits for the user.
        policy = ReadPolicy(host, contextNo);
        reason = ReasonForUndo(policy, askReason, !decidesProposal.empty(), reasonOffered);
    } catch (const database::DatabaseError& e) {
        throw Worded(e, sourceUnitId);
    }
    // Where approval is required, a call that decides no proposal files one. A call with
    // decidesProposal is the approval itself and carries out the undo.
    const bool proposing = policy.approval == ApprovalRule::Required && decidesProposal.empty();
    if (proposing && !host.Database().TakesProposals())
        throw UndoRefused("储量数据库要求撤销拆分经另一位工程师批准，但它的拆分记录还不能保存申请，未做"
                          "任何改动。请数据库的管理员用 kelvane-host --db 数据库 --upgrade-db 升级。");
    QueryReader reader = ReaderFor(host, contextNo);
    UndoOutcome outcome;
    outcome.sourceUnitId = sourceUnitId;
    // The transaction is declared inside the try block, so it has been destroyed by the time the
    // handler words the error.
    try {
        // A proposal writes the history alone.
        database::Transaction<Tdm_Data> transaction(host, [&] {
            if (proposing) host.Database().StartHistoryTransaction();
            else host.StartTransaction();
        });
        // Everything is read again under the write lock: another user may have split, edited or
        // undone meanwhile.
        const std::string splitId = Newest(reader, sourceUnitId);
        if (splitId.empty())
            throw UndoRefused("计算单元" + Quoted(sourceUnitId) +
                              "没有可撤销的拆分记录（以它为源单元的拆分都已撤销，或拆分时数据库"
                              "还不记录拆分），未做任何改动。");
        // Guards the user's confirmation. If record 12 was shown and a colleague has since split
        // the unit as record 15, splitId is 15 and the undo is refused rather than applied to a
        // split the user has not seen. An empty expectedRecordId accepts whichever split is
        // newest.
        if (!expectedRecordId.empty() && splitId != expectedRecordId)
            throw UndoRefused("计算单元" + Quoted(sourceUnitId) + "最近一次拆分已是拆分记录 " +
                              splitId + "，不是要撤销的拆分记录 " + expectedRecordId +
                              "，未做任何改动。请刷新后再试。");
        // The undo's head takes its year from the split's head, so both records carry the same
        // one.
        const QueryRows head = reader.Load(RecordQuery(splitId));
        const std::string year = head.Empty() ? std::string() : head.Text(0, "TJND");
        outcome.splitRecordId = splitId;
        const QueryRows newUnits = reader.Load(NewUnitsQuery(splitId));
        for (std::size_t i = 0; i < newUnits.Size(); ++i)
            outcome.removedUnits.push_back(newUnits.Text(i, "JSDY_ID"));
        // Both checks only read and come before the first write. They run for a proposal too, so
        // an undo that could not be carried out now is not put forward for approval.
        RefuseWhatChangedSince(reader, splitId, sourceUnitId, outcome.removedUnits);
        RefuseUntrustworthyRecord(host, contextNo, reader, splitId);
        // This has to be read before any change: ReadBack adds the restored rows to it, and rows
        // read after the restore would be counted twice.
        const std::vector<Row> sourceRowsBefore =
            RowsOf(reader.Load(ReserveRowsOfUnitQuery(sourceUnitId)));

        RecordHead undo = HeadBy(who, database::kUndoRecord, sourceUnitId, year);
        // This link is what marks the split as undone. Once it is committed, the split has an
        // UNDONE_BY, and Newest moves on to the one before it.
        undo.undoneId = splitId;
        std::string undoId;
        if (proposing) {
            // What the undo would do is its split's record: the proposal names it and its reason.
            undo.kind = database::kUndoProposal;
            host.SqlCommand(BeginRecordCall(undo));
            // The database picks the record's number, so it is asked for while the record is open.
            // Anything but one row with a number means that no record was opened, and the undo
            // stops.
            const QueryRows open = reader.Load(OpenRecordNumberQuery());
            if (open.Size() != 1 || open.Text(0, "CFJL_ID").empty())
                Mismatch("数据库没有打开撤销申请");
            if (!reason.empty()) host.SqlCommand(AddReasonCall(reason));
            host.SqlCommand(CloseRecordCall());
            // For a proposal this is the number of rows the undo would restore; no reserve row has
            // been touched. undoRecordId is left unset and proposalId carries the new number
            // instead.
            outcome.restoredRows =
                reader.Load(CopiedReserveRowsQuery(splitId, database::kDeletedRow)).Size();
            transaction.Commit();
            outcome.proposalId = open.Text(0, "CFJL_ID");
            return outcome;
        }
        if (host.Database().WritesSplitHistoryItself()) {
            // The database copies what the undo deletes and puts back, and checks it at the close.
            host.SqlCommand(BeginRecordCall(undo));
            // The decision is passed on while the undo's record is open, before the changes, so
            // that it belongs to this record and is committed or dropped together with it.
            if (!decidesProposal.empty()) host.SqlCommand(DecideCall(decidesProposal));
            const QueryRows open = reader.Load(OpenRecordNumberQuery());
            if (open.Size() != 1 || open.Text(0, "CFJL_ID").empty())
                Mismatch("数据库没有打开撤销记录");
            undoId = open.Text(0, "CFJL_ID");
            if (!reason.empty()) host.SqlCommand(AddReasonCall(reason));
            // The changes must fall between opening and closing the record, since the database
            // copies them as they happen. Reserve rows go before unit rows, so no reserve row of a
            // new unit is left without its unit in between.
            host.SqlCommand(DeleteReserveRowsOfNewUnits(splitId));
            host.SqlCommand(DeleteUnitRowsOfNewUnits(splitId));
            host.SqlCommand(RestoreDeletedRows(splitId));
            host.SqlCommand(CloseRecordCall());
        } else {
            // The number is the last one plus one: after 41 comes 42. It is read within the
            // transaction, where writers take turns, so no other undo or split can take it
            // meanwhile. An empty result means that the last number could not be read as one.
            const QueryRows last = reader.Load(LastRecordNumberQuery());
            undoId = NextRecordNumber(last.Empty() ? std::string() : last.Text(0, "CFJL_ID"));
            if (undoId.empty()) Mismatch("拆分记录的编号不是整数");
            undo.id = undoId;
            host.SqlCommand(RecordInsert(undo));
            // The copies have to be taken before the deletes below. They select from the live
            // tables, so afterwards they would find no rows and the undo's record would lack what
            // it removed.
            host.SqlCommand(CopyReserveRowsOfNewUnits(undoId, database::kDeletedRow, splitId));
            host.SqlCommand(CopyUnitRowsOfNewUnits(undoId, database::kDeletedRow, splitId));
            // The source for these copies is the split's record, not AJCL43GA, so they can be
            // written before the rows themselves are put back.
            host.SqlCommand(CopyDeletedRowsAsRestored(undoId, splitId));
            host.SqlCommand(DeleteReserveRowsOfNewUnits(splitId));
            host.SqlCommand(DeleteUnitRowsOfNewUnits(splitId));
            host.SqlCommand(RestoreDeletedRows(splitId));
        }
        // Both ways of writing the history meet here and are held to the same checks, still inside
        // the transaction.
        ReadBack(reader, undoId, splitId, sourceUnitId, sourceRowsBefore);
        outcome.restoredRows =
            reader.Load(CopiedReserveRowsQuery(splitId, database::kDeletedRow)).Size();
        transaction.Commit();
        outcome.undoRecordId = undoId;
    } catch (const database::DatabaseError& e) {
        throw Worded(e, sourceUnitId);
    }
    return outcome;
}

}  // namespace history
