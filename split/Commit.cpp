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
#include "database/FailureSentences.h"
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

// A role without the rights a split needs, or a server that only reads (a standby), is refused
// before anything is written, naming what is missing; asked afresh, since rights are granted and
// standbys promoted while a dialog is open.
void RefuseWithoutWriteAccess(Tdm_Data& host, const std::string& sourceUnitId) {
    const database::WriteAccess access = host.CheckWriteAccess();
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
        throw Refusal("请先生成新单元：输入拆分数后按拆分数旁的“|”按钮。");
    if (snapshot.sourceUnitId != request.sourceUnitId)
        throw Refusal("新单元是为计算单元" + Quoted(snapshot.sourceUnitId) +
                      "生成的，不是当前的计算单元" + Quoted(request.sourceUnitId) +
                      "，未入库。请按拆分数旁的“|”按钮重新生成。");
    // The working set's rows were chosen and ordered for the year it was generated with; picking
    // another year empties the list, and a year changed by any other way is refused here.
    if (snapshot.year != request.year)
        throw Refusal("新单元是按统计年度 " + snapshot.year + " 生成的，现在的统计年度是 " +
                      request.year + "，未入库。请按拆分数旁的“|”按钮重新生成新单元。");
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

// The source's AJCL41A row, as every new unit's row copies it.
MasterValues MasterRowOf(const std::string& packet, platform::ClientDataSet& cdsmaindata,
                         const std::string& sourceUnitId) {
    cdsmaindata.Close();
    cdsmaindata.SetXMLData(packet);
    if (cdsmaindata.RecordCount() == 0)
        throw Refusal("计算单元“" + sourceUnitId + "”在AJCL41A中不存在，未入库。");
    MasterValues master;
    for (std::size_t i = 0; i < master.size(); ++i)
        master[i] = cdsmaindata.FieldByName(database::kMasterColumns[i].name).AsString();
    return master;
}

// The split's reason as the database's policy asks for it: empty where it asks none; nullopt when
// the user declined to give one.
// An approval's reason is the approver's own, asked whatever the policy and never required.
std::optional<std::string> ReasonFor(const history::Policy& policy, const CommitRequest& request) {
    const bool approving = !request.decidesProposal.empty();
    if (policy.reason == history::ReasonRule::Off && !approving) return std::string();
    const bool required = policy.reason == history::ReasonRule::Required && !approving;
    std::optional<std::string> given;
    if (request.askReason) {
        given = request.askReason(required);
        if (!given) return std::nullopt;
    }
    std::string reason = history::TrimmedReason(given.value_or(""));
    if (required && reason.empty())
        throw Refusal("储量数据库要求每次拆分都写明理由，未入库。请按“入库”后填写理由。");
    return reason;
}

// A commit, its steps in the order the domain takes them. Each step says where the commit is; a
// database failure is worded once, for that step, or for the statement an engine that sends its
// writes ahead names (split::Worded).
class SplitCommit {
public:
    SplitCommit(Tdm_Data& host, std::int32_t contextNo, const SourceSnapshot& snapshot,
                const CommitRequest& request)
        : host_(host),
          contextNo_(contextNo),
          snapshot_(snapshot),
          request_(request),
          keepsPolicy_(host.Database().WritesSplitHistoryItself()),
          takesProposals_(host.Database().TakesProposals()) {}

    CommitOutcome Run(platform::ClientDataSet& cdsmaindata, platform::ClientDataSet& workingSet,
                      const std::function<bool(const std::string& question)>& confirm) {
        // Before the transaction: nothing is written, and a step may end the commit.
        const std::vector<std::string> answers = ReadBeforeWriting();
        if (answers[0].empty()) return CommitOutcome::NoAnswer;
        master_ = MasterRowOf(answers[0], cdsmaindata, request_.sourceUnitId);
        if (const std::optional<std::string> missing =
                workingSet.FirstMissing("JSDY_ID", request_.newUnitIds))
            throw Refusal("新单元“" + *missing + "”在工作集中没有对应的行，未入库。");
        std::vector<int> rowOfUnit;
        newUnits_ = ReadNewUnits(workingSet, request_.newUnitIds, rowOfUnit);
        std::vector<std::string> pickedYears;
        if (!request_.pickedUnitId.empty()) {
            if (answers[1].empty()) return CommitOutcome::NoAnswer;
            platform::ClientDataSet scratch("years");
            pickedYears = YearsOfPacket(answers[1], scratch);
        }
        const CommitReview review =
            ReviewCommit(snapshot_, newUnits_, request_.pickedUnitId, pickedYears);
        if (review.NeedsConfirmation() && !confirm(review.Question()))
            return CommitOutcome::Declined;
        std::string reason;
        if (keepsPolicy_) {
            if (answers.back().empty()) return CommitOutcome::NoAnswer;
            const std::optional<std::string> given = ReasonFor(policy_, request_);
            if (!given) return CommitOutcome::Declined;
            reason = *given;
        }
        // A database made before the split history splits as before, without a record.
        if (host_.Database().KeepsSplitHistory()) {
            record_ = RecordContent(host_, request_, review, rowOfUnit);
            record_->reason = reason;
        }
        // Where the policy asks for approval, the split waits for it as a proposal.
        if (Proposing()) return StoreProposal();

        // In one transaction: the re-read, the writes, the record, the read-back, and COMMIT.
        inTransaction_ = true;
        At(Step::Transaction);
        database::Transaction<Tdm_Data> transaction(host_);
        // A database that writes the record itself opens it before the first row is written.
        recordByDatabase_ = record_ && host_.Database().WritesSplitHistoryItself();
        if (record_) OpenSplitRecord(host_, *record_, recordByDatabase_);
        // An approval names the proposal it applies, which the database checks it against.
        if (Approving()) host_.SqlCommand(history::DecideCall(request_.decidesProposal));
        const std::vector<std::string> firstAnswers = RereadSourceAndNumberRecord();
        CheckSourceUnchanged(firstAnswers[0], snapshot_);
        if (Approving())
            RefuseWhatWaitingProposalsTake(firstAnswers.back(), request_.sourceUnitId,
                                           request_.newUnitIds, request_.decidesProposal);
        WriteUnits();
        WriteReserves();
        const std::string recordId = WriteRecord(firstAnswers);
        DeleteSourceRows();
        CloseRecord();
        ReadBack(recordId);
        At(Step::Transaction);
        transaction.Commit();
        return CommitOutcome::Written;
    }

    // The failure that ended the commit, in the user's words: a database failure worded for its
    // step; after the transaction began, worded as rolled back. A refusal has written nothing and
    // says so itself.
    [[noreturn]] void RethrowInUserWords() const {
        try {
            throw;
        } catch (const Refusal&) {
            throw;
        } catch (const database::DatabaseError& e) {
            const database::DatabaseError worded = Worded(e, FailedStep(e));
            if (!inTransaction_) throw worded;
            throw database::RolledBack(worded, kRolledBack);
        } catch (const std::exception& e) {
            if (!inTransaction_) throw;
            throw std::runtime_error(kRolledBack + e.what());
        }
    }

private:
    using Step = FailureSubject::Step;

    bool Proposing() const {
        return policy_.approval == history::ApprovalRule::Required &&
               request_.decidesProposal.empty();
    }
    bool Approving() const { return takesProposals_ && !request_.decidesProposal.empty(); }

    // The split stored as a proposal, in a transaction of its own that changes no reserves row.
    CommitOutcome StoreProposal() {
        if (!takesProposals_ || !record_)
            throw Refusal("储量数据库要求拆分经另一位工程师批准，但它的拆分记录还不能保存申请，未入库。"
                          "请数据库的管理员用 kelvane-host --db 数据库 --upgrade-db 升级。");
        inTransaction_ = true;
        At(Step::Transaction);
        const std::string id = StoreSplitProposal(host_, contextNo_, snapshot_, *record_, newUnits_);
        if (request_.proposalId) *request_.proposalId = id;
        return CommitOutcome::Proposed;
    }

    void At(Step step) { At(step, request_.sourceUnitId); }
    void At(Step step, const std::string& unitId) {
        step_ = step;
        unitId_ = &unitId;
    }

    FailureSubject FailedStep(const database::DatabaseError& e) const {
        // The record's number, asked with the re-read of the source, is part of writing the record.
        if (!numberQuery_.empty() && e.FailedStatement() == numberQuery_)
            return {Step::Transaction, request_.sourceUnitId};
        return {step_, *unitId_};
    }

    // What the checks before the transaction read, in one exchange with the write access: the
    // master row, the picked unit's years, and the database's policy where it keeps one. A session
    // that may not write is refused first, also when a read failed for want of a right.
    std::vector<std::string> ReadBeforeWriting() {
        At(Step::Reading);
        std::vector<std::string> reads = {MasterRowQuery(request_.sourceUnitId)};
        if (!request_.pickedUnitId.empty()) reads.push_back(YearsQuery(request_.pickedUnitId));
        if (keepsPolicy_) reads.push_back(history::PolicyQuery());
        std::vector<std::string> answers;
        std::exception_ptr readFailure;
        try {
            answers = AskTogether(host_, contextNo_, reads, ReservesDatabase::AlsoAsk::WriteAccess);
        } catch (...) {
            readFailure = std::current_exception();
        }
        // A proposal changes no reserves row: its maker needs no right to.
        if (keepsPolicy_ && !readFailure) policy_ = history::PolicyOfPacket(answers.back());
        if (!Proposing()) RefuseWithoutWriteAccess(host_, request_.sourceUnitId);
        if (readFailure) std::rethrow_exception(readFailure);
        return answers;
    }

    // The first exchange of the transaction: the re-read of the source, and the number of the
    // split's record.
    std::vector<std::string> RereadSourceAndNumberRecord() {
        At(Step::Reading);
        std::vector<std::string> reads = {SourceRereadQuery(snapshot_)};
        if (record_) {
            numberQuery_ = SplitRecordNumberQuery(recordByDatabase_);
            reads.push_back(numberQuery_);
        }
        // An approval also reads what the other waiting proposals take, to say so before the
        // database refuses it at the record's close (a role that only splits need not read the
        // history).
        if (Approving()) reads.push_back(TakenByWaitingProposalsQuery());
        std::vector<std::string> answers = AskTogether(host_, contextNo_, reads);
        numberQuery_.clear();
        return answers;
    }

    void WriteUnits() {
        for (const NewUnitRow& unit : newUnits_) {
            At(Step::UnitInsert, unit.unitId);
            host_.SqlCommand(UnitInsert(unit.unitId, master_));
        }
    }

    void WriteReserves() {
        for (const NewUnitRow& unit : newUnits_) {
            At(Step::ReservesInsert, unit.unitId);
            host_.SqlCommand(ReservesInsert(unit.unitId, master_[0], request_.year, unit.quantities,
                                            request_.sourceUnitId));
        }
    }

    // The record's number; empty without a record.
    std::string WriteRecord(const std::vector<std::string>& firstAnswers) {
        if (!record_) return {};
        At(Step::Transaction);
        return WriteSplitRecord(host_, firstAnswers[1], *record_, newUnits_, recordByDatabase_);
    }

    void DeleteSourceRows() {
        At(Step::ReservesDelete, request_.pickedUnitId);
        host_.SqlCommand(ReservesDelete(request_.pickedUnitId));
    }

    void CloseRecord() {
        if (!record_) return;
        At(Step::Transaction);
        CloseSplitRecord(host_, recordByDatabase_);
    }

    // The read-back of the split's rows and of its record, in one exchange behind the changes.
    void ReadBack(const std::string& recordId) {
        At(Step::Reading);
        std::vector<std::string> readBack = ReadBackQueries(snapshot_, master_, newUnits_);
        const std::size_t ofRecord = readBack.size();
        if (record_)
            for (std::string& query : SplitRecordReadBackQueries(recordId))
                readBack.push_back(std::move(query));
        const std::vector<std::string> found = AskTogether(host_, contextNo_, readBack);
        const std::span<const std::string> answered(found);
        CheckReadBack(host_, contextNo_, answered.first(ofRecord), snapshot_, master_, newUnits_,
                      request_.pickedUnitId);
        if (record_)
            CheckSplitRecordReadBack(answered.subspan(ofRecord), recordId, *record_, snapshot_,
                                     newUnits_);
    }

    Tdm_Data& host_;
    const std::int32_t contextNo_;
    const SourceSnapshot& snapshot_;
    const CommitRequest& request_;
    const bool keepsPolicy_;  // the database keeps a policy, read with the checks' reads
    const bool takesProposals_;  // its history takes proposals and their decisions
    history::Policy policy_;
    MasterValues master_;
    std::vector<NewUnitRow> newUnits_;
    std::optional<SplitRecordContent> record_;
    bool recordByDatabase_ = false;
    // Where the commit is, for the words of a failure.
    Step step_ = Step::Reading;
    const std::string* unitId_ = &request_.sourceUnitId;
    bool inTransaction_ = false;
    std::string numberQuery_;  // the record's number query while it is being asked
};

}  // namespace

CommitOutcome CommitSplit(Tdm_Data& host, std::int32_t contextNo,
                          platform::ClientDataSet& cdsmaindata, platform::ClientDataSet& workingSet,
                          const SourceSnapshot& snapshot, const CommitRequest& request,
                          const std::function<bool(const std::string& question)>& confirm) {
    RefuseBadRequest(request, workingSet, snapshot);
    SplitCommit commit(host, contextNo, snapshot, request);
    CommitOutcome outcome = CommitOutcome::Written;
    try {
        outcome = commit.Run(cdsmaindata, workingSet, confirm);
    } catch (...) {
        commit.RethrowInUserWords();
    }
    if (outcome == CommitOutcome::Written && host.LastCommitStoredWithoutAnswer())
        return CommitOutcome::StoredWithoutAnswer;
    return outcome;
}

}  // namespace split
