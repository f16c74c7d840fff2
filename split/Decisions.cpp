// Approval and rejection of a proposal, through the commit's and the undo's own paths.
#include "Decisions.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Refusal.h"
#include "WorkingSet.h"
#include "database/FailureSentences.h"
#include "database/ReservesCatalogue.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "database/Transaction.h"
#include "history/Operator.h"
#include "history/Policy.h"
#include "history/Proposals.h"
#include "history/QueryRows.h"
#include "history/RecordStatements.h"
#include "history/UndoSplit.h"
#include "platform/ClientDataSet.h"
#include "platform/QuotedName.h"

namespace split {
namespace {

using database::SqlLiteralQuoting;

// Shared by the proposal queries, a working set that fails to load, the rejection and
// ApprovalUnanswered, so an unanswered query reads the same wherever it happens.
const std::string kNoAnswer =
    database::UnansweredQuery("审核申请", database::NoAnswerWords::NothingChangedTryAgain);

// The waiting proposal numbered id; Refusal where there is none, it was decided, or it is the
// deciding user's own.
history::Proposal WaitingProposal(Tdm_Data& host, std::int32_t contextNo, const std::string& id) {
    const std::optional<history::Proposal> proposal =
        history::ProposalNumbered(host, contextNo, id);
    if (!proposal) throw Refusal("没有申请 " + id + "，未做任何改动。请用 --pending 查看待审核的申请。");
    // Tested before ownership, so a user's own proposal that has already been decided is reported
    // as decided, with the deciding record's number.
    if (proposal->decision)
        throw Refusal("申请 " + id + " " + history::StateText(proposal->State()) + "（记录 " +
                      proposal->decision->recordId + "），不能再审核，未做任何改动。");
    const history::Operator me = history::CurrentOperator(host);
    // The message names the identity by the database role when the session has one, otherwise by
    // the operating-system user.
    if (history::IsOwnProposal(*proposal, me))
        throw Refusal("申请 " + id + " 是" +
                      (me.sessionRole.empty() ? "用户" + platform::Quoted(me.osUser)
                                              : "数据库角色" + platform::Quoted(me.sessionRole)) +
                      "自己提出的，须由另一位工程师审核，未做任何改动。");
    return *proposal;
}

// The reserve columns joined as "A, B, C". The inserted, deleted and current rows are all selected
// with this one list, so their values line up by position and whole rows can be compared.
std::string OwnColumns() {
    std::string list;
    for (const char* column : database::kReserveRowColumns)
        list += std::string(list.empty() ? "" : ", ") + column;
    return list;
}

// The reserve row queries have no "order by", so two answers may hold the same rows in different
// orders. Sorting both makes equality mean the same rows, each the same number of times.
std::vector<std::vector<platform::Value>> SortedRows(const history::QueryRows& rows) {
    std::vector<std::vector<platform::Value>> all;
    for (std::size_t i = 0; i < rows.Size(); ++i) all.push_back(rows.Values(i));
    std::sort(all.begin(), all.end());
    return all;
}

// Rebuilds the proposer's working set from the stored proposal and hands it to CommitSplit. The
// stored rows are read first and a changed source is refused; then the source is loaded, one row
// per new unit is appended, and the proposal's quantities and percentages are put over those rows.
Approval ApproveSplit(Tdm_Data& host, std::int32_t contextNo, const history::Proposal& proposal,
                      const std::string& reason,
                      const std::function<bool(const std::string& question)>& confirm) {
    const std::string number = SqlLiteralQuoting(proposal.id);
    history::QueryReader reader(host, contextNo, kNoAnswer);
    // The answers are picked by index below, so the order of these statements matters: 0 units, 1
    // inserted rows, 2 deleted rows, 3 the source's rows as they stand now, 4 the base totals.
    const std::vector<history::QueryRows> answers = reader.LoadTogether({
        "Select XH, JSDY_ID, ZBFL from AJCL49B where CFJL_ID=" + number + " order by XH",
        "Select " + OwnColumns() + " from AJCL49GA where CFJL_ID=" + number + " and HLX=" +
            SqlLiteralQuoting(database::kInsertedRow),
        "Select " + OwnColumns() + " from AJCL49GA where CFJL_ID=" + number + " and HLX=" +
            SqlLiteralQuoting(database::kDeletedRow),
        "Select " + OwnColumns() + " from AJCL43GA where JSDY_ID=" +
            SqlLiteralQuoting(proposal.sourceUnitId),
        "Select * from AJCL49C where CFJL_ID=" + number + " and HJLX=" +
            SqlLiteralQuoting(database::kBaseUsedTotals),
    });
    const history::QueryRows& units = answers[0];
    const history::QueryRows& inserted = answers[1];
    const history::QueryRows& deleted = answers[2];
    // The rows it would delete must be the source's rows as they stand: else the split would
    // apportion reserves that someone has changed since it was proposed.
    const bool deletes = !deleted.Empty();
    // A proposal that deletes nothing skips the comparison. For one that does, a changed value, a
    // missing row or an extra row each makes the two lists unequal.
    if (deletes && SortedRows(deleted) != SortedRows(answers[3]))
        throw Refusal("计算单元" + platform::Quoted(proposal.sourceUnitId) + "的储量记录在申请 " +
                      proposal.id + " 提出后已被修改，未批准，没有写入任何数据。请驳回这份申请，重新拆分。");

    platform::ClientDataSet cdsnew("cdsnew"), workingSet("working"), cdsmaindata("cdsmaindata");
    SourceSnapshot snapshot;
    if (!LoadWorkingSet(host, contextNo, cdsnew, workingSet, proposal.sourceUnitId, proposal.year,
                        snapshot))
        throw Refusal(kNoAnswer);
    // Kept in XH order: the callback below gives row k the ID at position k, and units.Text(i,
    // ...) later relies on the same positions.
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < units.Size(); ++i) ids.push_back(units.Text(i, "JSDY_ID"));
    AppendNewUnitRows(workingSet, std::to_string(ids.size()),
                      [&](int k) { return ids[static_cast<std::size_t>(k)]; });
    workingSet.First();  // posts the last new row

    CommitRequest request;
    request.sourceUnitId = proposal.sourceUnitId;
    request.newUnitIds = ids;
    request.year = proposal.year;
    // Left empty when the proposal holds no deleted rows; the read-back check then expects the
    // source's own rows to be still there.
    request.pickedUnitId = deletes ? proposal.sourceUnitId : std::string();
    request.decidesProposal = proposal.id;
    // The approver's reason is already known, so the callback returns it whatever its argument and
    // asks nobody.
    request.askReason = [&](bool) { return std::optional<std::string>(reason); };
    // Stays unset when the proposal has no base totals row, which keeps "no base" apart from a
    // base whose texts are empty.
    std::optional<std::array<std::string, database::kQuantityCount>> base;
    if (!answers[4].Empty()) {
        base.emplace();
        for (std::size_t q = 0; q < database::kQuantityCount; ++q)
            (*base)[q] = answers[4].Text(0, database::kReserveQuantities[q].name);
    }
    // The row the proposal holds for each new unit, as the database made it.
    std::unordered_map<std::string, std::size_t> rowOf;
    // emplace keeps the first row should an ID occur twice.
    for (std::size_t r = 0; r < inserted.Size(); ++r) rowOf.emplace(inserted.Text(r, "JSDY_ID"), r);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!workingSet.Locate("JSDY_ID", ids[i]))
            throw Refusal("新单元" + platform::Quoted(ids[i]) + "没有放进工作集，未做任何改动。");
        // A unit without an inserted row in the proposal keeps the quantities its appended row
        // already has.
        if (const auto row = rowOf.find(ids[i]); row != rowOf.end()) {
            workingSet.Edit();
            for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
                workingSet.FieldByName(quantity.name)
                    .SetAsString(inserted.Text(row->second, quantity.name));
            workingSet.Post();
        }
        // Locate above made this unit's row the current one, so RecNo is the key for both maps. A
        // ZBFL of "40" is entered as 40; an empty one leaves the row out of both maps, even when a
        // base exists.
        if (const std::string& percent = units.Text(i, "ZBFL"); !percent.empty()) {
            request.percentByRow[workingSet.RecNo()] = std::stoi(percent);
            if (base) request.baseByRow[workingSet.RecNo()] = *base;
        }
    }
    Approval approval;
    approval.sourceUnitId = proposal.sourceUnitId;
    // Counts the units the proposal lists, whatever CommitSplit returns, so read it together with
    // outcome.
    approval.newUnits = ids.size();
    approval.outcome =
        CommitSplit(host, contextNo, cdsmaindata, workingSet, snapshot, request, confirm);
    return approval;
}

}  // namespace

Approval ApproveProposal(Tdm_Data& host, std::int32_t contextNo, const std::string& id,
                         const std::string& reason,
                         const std::function<bool(const std::string& question)>& confirm) {
    const history::Proposal proposal = WaitingProposal(host, contextNo, id);
    // confirm serves only the split path; an undo is carried out without putting a question
    // through it.
    if (!proposal.IsUndo()) return ApproveSplit(host, contextNo, proposal, reason, confirm);
    history::UndoOutcome undone;
    // Callers then have a single exception type to handle for a refused approval, whether of a
    // split or an undo.
    try {
        undone = history::UndoSplit(
            host, contextNo, proposal.sourceUnitId, proposal.undoneId,
            [&](bool) { return std::optional<std::string>(reason); }, proposal.id);
    } catch (const history::UndoRefused& refused) {
        // Refused as a split's approval is: nothing written, the reason said.
        throw Refusal(refused.what());
    }
    // outcome keeps its default, Written, since UndoSplit returned without throwing.
    Approval approval;
    approval.undo = true;
    approval.sourceUnitId = proposal.sourceUnitId;
    approval.newUnits = undone.removedUnits.size();
    return approval;
}

// Words the approval as completed without looking at approval.outcome, so the caller has to check
// the outcome before showing this text.
std::string ApprovalDone(const std::string& id, const Approval& approval) {
    const std::string unit = platform::Quoted(approval.sourceUnitId);
    const std::string count = std::to_string(approval.newUnits);
    return approval.undo
               ? "批准了申请 " + id + "：撤销了计算单元" + unit + "的拆分，删除了 " + count + " 个新单元。"
               : "批准了申请 " + id + "：计算单元" + unit + "已拆分为 " + count + " 个新单元。";
}

std::string ApprovalUnanswered() {
    return kNoAnswer;
}

std::string RejectionDone(const std::string& id, const std::string& record) {
    return "驳回了申请 " + id + "（驳回记录 " + record + "），储量数据未作任何改动。";
}

std::string RejectProposal(Tdm_Data& host, std::int32_t contextNo, const std::string& id,
                           const std::string& reason) {
    // The test is made on the trimmed text, and before any query runs. The trimmed text is also
    // what gets recorded.
    const std::string given = history::TrimmedReason(reason);
    if (given.empty())
        throw Refusal("驳回申请须写明理由（命令行用 --reason 理由），未做任何改动。");
    const history::Proposal proposal = WaitingProposal(host, contextNo, id);
    const history::Operator me = history::CurrentOperator(host);
    const history::RecordHead head =
        history::HeadBy(me, database::kRejection, proposal.sourceUnitId, proposal.year);
    // Opening the record, deciding the proposal, adding the reason and closing the record belong
    // to one transaction. An exception from any of them leaves the function before Commit is
    // reached.
    database::Transaction<Tdm_Data> transaction(
        host, [&host] { host.Database().StartHistoryTransaction(); });
    host.SqlCommand(history::BeginRecordCall(head));
    history::QueryReader reader(host, contextNo, kNoAnswer);
    // The number is read after the record is begun and before it is closed, because the query
    // looks for the open record.
    const history::QueryRows open = reader.Load(history::OpenRecordNumberQuery());
    // Exactly one open record with a number is required before the proposal is marked decided;
    // none, several or an empty number is refused.
    if (open.Size() != 1 || open.Text(0, "CFJL_ID").empty())
        throw Refusal("数据库没有打开驳回记录，未做任何改动。");
    host.SqlCommand(history::DecideCall(proposal.id));
    host.SqlCommand(history::AddReasonCall(given));
    host.SqlCommand(history::CloseRecordCall());
    transaction.Commit();
    // The rows were loaded before the commit, so the number is still at hand after the record is
    // closed.
    return open.Text(0, "CFJL_ID");
}

}  // namespace split
