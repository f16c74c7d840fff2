#include "Commit.h"

#include <array>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "CommitReview.h"
#include "FailureWording.h"
#include "ReadBack.h"
#include "Refusal.h"
#include "RenameCheck.h"
#include "RowTexts.h"
#include "SourceUnchanged.h"
#include "SplitProposal.h"
#include "SplitRecord.h"
#include "Statements.h"
#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "database/Transaction.h"
#include "platform/Conversions.h"
#include "database/WriteAccess.h"
#include "history/Policy.h"
#include "platform/QuotedName.h"

namespace split {
namespace {

using platform::Quoted;

const std::string kRolledBack = "入库失败，本次拆分没有写入任何数据：";

// The failure that rolled the commit back, worded as such; a database failure keeps its kind. A
// refusal raised inside the transaction has written nothing and stays a refusal.
[[noreturn]] void RethrowAsRolledBack() {
    try {
        throw;
    } catch (const Refusal&) {
        throw;
    } catch (const database::DatabaseError& e) {
        // Whether anything was written is exactly what nobody can say.
        if (e.Kind() == database::ErrorKind::CommitInDoubt) throw;
        throw database::DatabaseError(e.Kind(), e.EngineCode(), kRolledBack + e.what());
    } catch (const std::exception& e) {
        throw std::runtime_error(kRolledBack + e.what());
    }
}

// Runs step, a database failure in it worded for the user.
template <class Step>
void Worded(const FailureSubject& subject, Step step) {
    try {
        step();
    } catch (const database::DatabaseError& e) {
        throw split::Worded(e, subject);
    }
}

// A role without the rights a split needs, or a server that only reads (a standby), is refused
// before anything is written, naming what is missing; asked afresh, since rights are granted and
// standbys promoted while a dialog is open.
void RefuseWithoutWriteAccess(Tdm_Data& host, const std::string& sourceUnitId) {
    database::WriteAccess access;
    Worded({FailureSubject::Step::Reading, sourceUnitId},
           [&] { access = host.CheckWriteAccess(); });
    if (access.Allowed()) return;
    throw Refusal("未入库：" + database::WriteAccessProblem(access) + "。计算单元" +
                  Quoted(sourceUnitId) + "的拆分没有写入任何数据。");
}

void RefuseBadRequest(const CommitRequest& request, const platform::ClientDataSet& workingSet,
                      const SourceSnapshot& snapshot) {
    if (request.newUnitIds.empty()) throw Refusal("没有可入库的新单元。");
    // Each ID by its case-folded form: an ID listed twice folds as its first listing does.
    std::unordered_map<std::string, std::string_view> seenFolded;
    seenFolded.reserve(request.newUnitIds.size());
    for (const std::string& id : request.newUnitIds) {
        if (id.empty()) throw Refusal("新单元列表中有一个空的编号，未入库。请给它一个编号。");
        const auto [first, added] = seenFolded.emplace(CaseFoldedId(id), id);
        if (!added && first->second == id)
            throw Refusal("新单元编号" + Quoted(id) + "在列表中出现了两次，未入库。");
        // The rename refuses these already; whichever way an ID reached the list, none is stored.
        if (const std::optional<std::string> fault = UnitIdFault(id))
            throw Refusal(*fault + "，未入库。请在列表中选中它，输入新的编号后按“修改”。");
        if (!added)
            throw Refusal("新单元编号" + Quoted(id) + "与" +
                          Quoted(std::string(first->second)) +
                          "只有字母大小写不同，未入库。请修改其中一个。");
    }
    if (!workingSet.Active() || !snapshot.Taken())
        throw Refusal("请先生成新单元：输入拆分数后按“|”。");
    if (snapshot.sourceUnitId != request.sourceUnitId)
        throw Refusal("新单元是为计算单元" + Quoted(snapshot.sourceUnitId) +
                      "生成的，不是当前的计算单元" + Quoted(request.sourceUnitId) +
                      "，未入库。请按“|”重新生成。");
    // The working set's rows were chosen and ordered for the year it was generated with; picking
    // another year empties the list, and a year changed by any other way is refused here.
    if (snapshot.year != request.year)
        throw Refusal("新单元是按统计年度 " + snapshot.year + " 生成的，现在的统计年度是 " +
                      request.year + "，未入库。请按“|”重新生成新单元。");
    if (!request.pickedUnitId.empty() && request.pickedUnitId != request.sourceUnitId)
        throw Refusal("单元树中选中的计算单元" + Quoted(request.pickedUnitId) +
                      "不是拆分的源单元" + Quoted(request.sourceUnitId) +
                      "：入库会删除它的储量，而新单元的储量取自源单元，未入库。");
}

// The packets of queries asked in one batch, one for each: a host that gave fewer gave no answer
// (empty text) to the rest.
std::vector<std::string> AskTogether(
    Tdm_Data& host, std::int32_t contextNo, const std::vector<std::string>& queries,
    ReservesDatabase::AlsoAsk also = ReservesDatabase::AlsoAsk::Nothing) {
    std::vector<std::string> packets = host.RunSQLBatchUtf8(contextNo, queries, true, also);
    packets.resize(queries.size());
    return packets;
}

// The statistics years of a YearsQuery answer.
std::vector<std::string> YearsOfPacket(const std::string& packet, platform::ClientDataSet& scratch) {
    std::vector<std::string> years;
    scratch.SetXMLData(packet);
    for (scratch.First(); !scratch.Eof(); scratch.Next())
        years.push_back(scratch.FieldByName("XZND").AsString());
    scratch.Close();
    return years;
}

// Each new unit's row, in the order of the list, read in one pass over the working set (the
// first row of an ID counts, as a locate would find it). Moving to the first row posts a pending
// share or rename before anything is read. The bound edits are held still while the cursor visits
// the rows (they still hand over typed text before the post) and show the last new unit's row
// once at the end.
std::vector<NewUnitRow> ReadNewUnits(platform::ClientDataSet& workingSet,
                                     const std::vector<std::string>& ids,
                                     std::vector<int>& rowOfUnit) {
    platform::ControlsDisabled still(workingSet);
    std::unordered_map<std::string_view, std::size_t> placeOf;
    placeOf.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) placeOf.emplace(ids[i], i);
    std::vector<NewUnitRow> units(ids.size());
    std::vector<bool> read(ids.size(), false);
    rowOfUnit.assign(ids.size(), 0);
    // Moving to the first row posts first; the fields are looked up once, after that.
    workingSet.First();
    const platform::Field& unitId = workingSet.FieldByName("JSDY_ID");
    std::array<const platform::Field*, database::kQuantityCount> quantities{};
    for (std::size_t i = 0; i < quantities.size(); ++i)
        quantities[i] = &workingSet.FieldByName(database::kReserveQuantities[i].name);
    for (; !workingSet.Eof(); workingSet.Next()) {
        const std::string id = unitId.AsString();
        const auto place = placeOf.find(id);
        if (place == placeOf.end() || read[place->second]) continue;
        NewUnitRow& unit = units[place->second];
        unit.unitId = id;
        for (std::size_t i = 0; i < unit.quantities.size(); ++i)
            unit.quantities[i] = quantities[i]->AsString();
        read[place->second] = true;
        rowOfUnit[place->second] = workingSet.RecNo();
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!read[i]) throw Refusal("新单元“" + ids[i] + "”在工作集中没有对应的行，未入库。");
    workingSet.Locate("JSDY_ID", ids.back());
    return units;
}

// What the split's record holds beside the rows it copies. The snapshot's rows come through the
// review, which read them already.
SplitRecordContent RecordContent(Tdm_Data& host, const CommitRequest& request,
                                 const CommitReview& review,
                                 const std::vector<int>& rowOfUnit) {
    SplitRecordContent content;
    content.who = history::CurrentOperator(host);
    content.sourceUnitId = request.sourceUnitId;
    content.year = request.year;
    content.pickedUnitId = request.pickedUnitId;
    // The review read the snapshot's rows already: its first row is the one apportioned.
    const RowTexts& apportioned = review.apportionedRow;
    content.apportionedUnitId = apportioned.empty() ? std::string() : apportioned.front();
    constexpr std::size_t kFirstQuantity = 1 + database::kUnitAttributes.size();
    for (std::size_t i = 0; i < database::kQuantityCount; ++i) {
        if (apportioned.size() > kFirstQuantity + i)
            content.sourceValues[i] = apportioned[kFirstQuantity + i];
        content.newTotals[i] = platform::FloatToStr(review.newTotals[i]);
    }
    for (const int row : rowOfUnit) {
        const auto percent = request.percentByRow.find(row);
        content.percents.push_back(percent == request.percentByRow.end()
                                       ? std::string()
                                       : std::to_string(percent->second));
        // The base of the first new unit in the list that has a share of its own.
        const auto base = request.baseByRow.find(row);
        if (!content.baseUsed && base != request.baseByRow.end()) content.baseUsed = base->second;
    }
    return content;
}

}  // namespace

CommitOutcome CommitSplit(Tdm_Data& host, std::int32_t contextNo,
                          platform::ClientDataSet& cdsmaindata, platform::ClientDataSet& workingSet,
                          const SourceSnapshot& snapshot, const CommitRequest& request,
                          const std::function<bool(const std::string& question)>& confirm) {
    const std::string& sourceUnitId = request.sourceUnitId;
    RefuseBadRequest(request, workingSet, snapshot);
    // What the checks before the transaction read, in one exchange with the write access: the
    // master row and the picked unit's years. A session that may not write is refused first, also
    // when a read failed for want of a right.
    std::vector<std::string> reads = {MasterRowQuery(sourceUnitId)};
    if (!request.pickedUnitId.empty()) reads.push_back(YearsQuery(request.pickedUnitId));
    // The database's policy, where it keeps one, read with them.
    const bool keepsPolicy = host.Database().WritesSplitHistoryItself();
    const bool takesProposals = host.Database().TakesProposals();
    if (keepsPolicy) reads.push_back(history::PolicyQuery());
    std::vector<std::string> answers;
    std::exception_ptr readFailure;
    try {
        answers = AskTogether(host, contextNo, reads, ReservesDatabase::AlsoAsk::WriteAccess);
    } catch (...) {
        readFailure = std::current_exception();
    }
    // A proposal changes no reserves row: its maker needs no right to.
    const history::Policy policy = keepsPolicy && !readFailure
                                       ? history::PolicyOfPacket(answers.back())
                                       : history::Policy{};
    const bool proposing = policy.approval == history::ApprovalRule::Required &&
                           request.decidesProposal.empty();
    if (!proposing) RefuseWithoutWriteAccess(host, sourceUnitId);
    if (readFailure)
        Worded({FailureSubject::Step::Reading, sourceUnitId},
               [&] { std::rethrow_exception(readFailure); });
    if (answers[0].empty()) return CommitOutcome::NoAnswer;
    cdsmaindata.Close();
    cdsmaindata.SetXMLData(answers[0]);
    if (cdsmaindata.RecordCount() == 0)
        throw Refusal("计算单元“" + sourceUnitId + "”在AJCL41A中不存在，未入库。");
    MasterValues master;
    for (std::size_t i = 0; i < master.size(); ++i)
        master[i] = cdsmaindata.FieldByName(database::kMasterColumns[i].name).AsString();
    if (const std::optional<std::string> missing =
            workingSet.FirstMissing("JSDY_ID", request.newUnitIds))
        throw Refusal("新单元“" + *missing + "”在工作集中没有对应的行，未入库。");

    std::vector<int> rowOfUnit;
    const std::vector<NewUnitRow> newUnits =
        ReadNewUnits(workingSet, request.newUnitIds, rowOfUnit);
    std::vector<std::string> pickedYears;
    if (!request.pickedUnitId.empty()) {
        if (answers[1].empty()) return CommitOutcome::NoAnswer;
        platform::ClientDataSet scratch("years");
        Worded({FailureSubject::Step::Reading, sourceUnitId},
               [&] { pickedYears = YearsOfPacket(answers[1], scratch); });
    }
    const CommitReview review = ReviewCommit(snapshot, newUnits, request.pickedUnitId, pickedYears);
    if (review.NeedsConfirmation() && !confirm(review.Question())) return CommitOutcome::Declined;
    std::string reason;
    if (keepsPolicy) {
        if (answers.back().empty()) return CommitOutcome::NoAnswer;
        if (policy.reason != history::ReasonRule::Off || !request.decidesProposal.empty()) {
            const bool required = policy.reason == history::ReasonRule::Required &&
                                  request.decidesProposal.empty();
            std::optional<std::string> given;
            if (request.askReason) {
                given = request.askReason(required);
                if (!given) return CommitOutcome::Declined;
            }
            reason = history::TrimmedReason(given.value_or(""));
            if (required && reason.empty())
                throw Refusal("储量数据库要求每次拆分都写明理由，未入库。请按“入库”后填写理由。");
        }
    }
    // A database made before the split history splits as before, without a record.
    std::optional<SplitRecordContent> record;
    Worded({FailureSubject::Step::Reading, sourceUnitId}, [&] {
        if (host.Database().KeepsSplitHistory()) {
            record = RecordContent(host, request, review, rowOfUnit);
            record->reason = reason;
        }
    });

    if (proposing) {
        if (!takesProposals || !record)
            throw Refusal("储量数据库要求拆分经另一位工程师批准，但它的拆分记录还不能保存申请，未入库。"
                          "请数据库的管理员用 kelvane-host --db 数据库 --upgrade-db 升级。");
        try {
            const std::string id =
                StoreSplitProposal(host, contextNo, snapshot, *record, newUnits);
            if (request.proposalId) *request.proposalId = id;
        } catch (...) {
            RethrowAsRolledBack();
        }
        return CommitOutcome::Proposed;
    }

    try {
        using Step = FailureSubject::Step;
        std::optional<database::Transaction<Tdm_Data>> transaction;
        Worded({Step::Transaction, sourceUnitId}, [&] { transaction.emplace(host); });
        // A database that writes the record itself opens it before the first row is written.
        const bool recordByDatabase = record && host.Database().WritesSplitHistoryItself();
        if (record)
            Worded({Step::Transaction, sourceUnitId}, [&] {
                OpenSplitRecord(host, *record, recordByDatabase);
                if (!request.decidesProposal.empty())
                    host.SqlCommand(history::DecideCall(request.decidesProposal));
            });
        // The first exchange of the transaction: the re-read of the source, and the number of the
        // split's record.
        std::vector<std::string> firstReads = {SourceRereadQuery(snapshot)};
        if (record) firstReads.push_back(SplitRecordNumberQuery(recordByDatabase));
        // Under approval, what the waiting proposals take, said before the database refuses it
        // at the record's close (a role that only splits need not read the history otherwise).
        const bool approving = takesProposals && !request.decidesProposal.empty();
        if (approving) firstReads.push_back(TakenByWaitingProposalsQuery());
        std::vector<std::string> firstAnswers;
        try {
            firstAnswers = AskTogether(host, contextNo, firstReads);
        } catch (const database::DatabaseError& e) {
            // The record's number is part of writing the record.
            const bool numbering = record && e.FailedStatement() == firstReads.back();
            throw split::Worded(e, {numbering ? Step::Transaction : Step::Reading, sourceUnitId});
        }
        CheckSourceUnchanged(firstAnswers[0], snapshot);
        if (approving)
            RefuseWhatWaitingProposalsTake(firstAnswers.back(), sourceUnitId, request.newUnitIds,
                                           request.decidesProposal);
        for (const NewUnitRow& unit : newUnits)
            Worded({Step::UnitInsert, unit.unitId},
                   [&] { host.SqlCommand(UnitInsert(unit.unitId, master)); });
        for (const NewUnitRow& unit : newUnits)
            Worded({Step::ReservesInsert, unit.unitId}, [&] {
                host.SqlCommand(ReservesInsert(unit.unitId, master[0], request.year,
                                               unit.quantities, sourceUnitId));
            });
        std::string recordId;
        if (record)
            Worded({Step::Transaction, sourceUnitId},
                   [&] {
                       recordId = WriteSplitRecord(host, firstAnswers[1], *record, newUnits,
                                                   recordByDatabase);
                   });
        Worded({Step::ReservesDelete, request.pickedUnitId},
               [&] { host.SqlCommand(ReservesDelete(request.pickedUnitId)); });
        if (record)
            Worded({Step::Transaction, sourceUnitId},
                   [&] { CloseSplitRecord(host, recordByDatabase); });
        // The read-back of the split's rows and of its record, in one exchange behind the changes.
        Worded({Step::Reading, sourceUnitId}, [&] {
            std::vector<std::string> readBack = ReadBackQueries(snapshot, master, newUnits);
            const std::size_t ofRecord = readBack.size();
            if (record)
                for (std::string& query : SplitRecordReadBackQueries(recordId))
                    readBack.push_back(std::move(query));
            const std::vector<std::string> found = AskTogether(host, contextNo, readBack);
            const std::span<const std::string> answered(found);
            CheckReadBack(host, contextNo, answered.first(ofRecord), snapshot, master, newUnits,
                          request.pickedUnitId);
            if (record)
                CheckSplitRecordReadBack(answered.subspan(ofRecord), recordId, *record, snapshot,
                                         newUnits);
        });
        Worded({Step::Transaction, sourceUnitId}, [&] { transaction->Commit(); });
    } catch (...) {
        RethrowAsRolledBack();
    }
    if (host.LastCommitStoredWithoutAnswer()) return CommitOutcome::StoredWithoutAnswer;
    return CommitOutcome::Written;
}

}  // namespace split
