// The proposal of a split, written through the history's procedures.
#include "SplitProposal.h"

#include <unordered_set>

#include "Refusal.h"
#include "SourceUnchanged.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/Transaction.h"
#include "history/QueryRows.h"
#include "history/RecordStatements.h"
#include "platform/QuotedName.h"

namespace split {

// The record is opened first so that its number can be read in the same batch as the source rows
// and the waiting proposals. The checks on those answers come before the first new unit is
// proposed, and an exception at any step leaves the function before Commit is reached.
std::string StoreSplitProposal(Tdm_Data& host, std::int32_t contextNo,
                               const SourceSnapshot& snapshot, const SplitRecordContent& content,
                               const std::vector<NewUnitRow>& newUnits) {
    database::Transaction<Tdm_Data> transaction(
        host, [&host] { host.Database().StartHistoryTransaction(); });
    history::RecordHead head = SplitRecordHead(content);
    // SplitRecordHead fills in the kind of a finished split; it is replaced here, before the head
    // is sent, so the record opens as a proposal.
    head.kind = database::kSplitProposal;
    host.SqlCommand(history::BeginRecordCall(head));
    std::vector<std::string> answers = host.RunSQLBatchUtf8(
        contextNo,
        {SourceRereadQuery(snapshot), history::OpenRecordNumberQuery(),
         TakenByWaitingProposalsQuery()},
        true);
    // A short reply is padded with empty texts so that the three indexes below stay valid; an
    // empty first answer then raises in CheckSourceUnchanged.
    answers.resize(3);
    CheckSourceUnchanged(answers[0], snapshot);
    std::vector<std::string> ids;
    for (const NewUnitRow& unit : newUnits) ids.push_back(unit.unitId);
    RefuseWhatWaitingProposalsTake(answers[2], content.sourceUnitId, ids, {});
    const history::QueryRows open(answers[1]);
    if (open.Size() != 1 || open.Text(0, "CFJL_ID").empty())
        throw Refusal("数据库没有打开拆分申请，未入库。请稍后再试。");
    const std::string number = open.Text(0, "CFJL_ID");
    // Positions sent to the database count from 1, so newUnits[0] goes as 1. A unit beyond the end
    // of percents is sent with an empty percentage.
    for (std::size_t i = 0; i < newUnits.size(); ++i)
        host.SqlCommand(history::ProposeNewUnitCall(
            i + 1, newUnits[i].unitId, i < content.percents.size() ? content.percents[i] : "",
            newUnits[i].quantities));
    if (!content.pickedUnitId.empty())
        host.SqlCommand(history::ProposeDeleteCall(content.pickedUnitId));
    host.SqlCommand(history::AddTotalsCall(database::kSourceTotals, content.sourceValues));
    host.SqlCommand(history::AddTotalsCall(database::kNewUnitTotals, content.newTotals));
    if (content.baseUsed)
        host.SqlCommand(history::AddTotalsCall(database::kBaseUsedTotals, *content.baseUsed));
    if (!content.reason.empty()) host.SqlCommand(history::AddReasonCall(content.reason));
    host.SqlCommand(history::CloseRecordCall());
    transaction.Commit();
    return number;
}

// A proposal with three new units gives three rows that repeat its number and source. The source
// is renamed YJSDY_ID because both tables call their unit column JSDY_ID, and
// RefuseWhatWaitingProposalsTake reads the two by these names.
std::string TakenByWaitingProposalsQuery() {
    // Every proposal has a new unit: one row for each, with its proposal's source.
    return "Select w.CFJL_ID, w.JSDY_ID as YJSDY_ID, b.JSDY_ID from (" +
           WaitingSplitProposalsQuery() + ") w, AJCL49B b where b.CFJL_ID=w.CFJL_ID";
}

// The first conflicting row in packet order decides the message, and within a row the source is
// tested before the new unit ID. If A is being split and a waiting proposal already splits A, the
// refusal speaks of A even when a new ID clashes too.
void RefuseWhatWaitingProposalsTake(const std::string& packet, const std::string& sourceUnitId,
                                    const std::vector<std::string>& newUnitIds,
                                    const std::string& decided) {
    if (packet.empty()) return;
    const history::QueryRows taken(packet);
    const std::unordered_set<std::string> ours(newUnitIds.begin(), newUnitIds.end());
    for (std::size_t i = 0; i < taken.Size(); ++i) {
        const std::string& proposal = taken.Text(i, "CFJL_ID");
        // An approval passes its own proposal's number, which is still among the waiting ones and
        // would otherwise conflict with itself.
        if (proposal == decided) continue;
        if (taken.Text(i, "YJSDY_ID") == sourceUnitId)
            throw Refusal("计算单元" + platform::Quoted(sourceUnitId) + "已有待审核的拆分申请 " +
                          proposal + "，须等它批准或驳回后再拆分，未入库。");
        if (const std::string& unit = taken.Text(i, "JSDY_ID"); ours.contains(unit))
            throw Refusal("新单元编号" + platform::Quoted(unit) + "已被待审核的拆分申请 " +
                          proposal + "占用，未入库。请按“|”重新生成新单元编号。");
    }
}

}  // namespace split
