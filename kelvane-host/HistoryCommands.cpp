// The split-history commands of the demo host, through the host data module as the plug-in works.
#include "kelvane-host/HistoryCommands.h"

#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "database/DatabaseError.h"
#include "history/Policy.h"
#include "history/VerifyHistory.h"
#include "history/Lineage.h"
#include "history/LineageText.h"
#include "history/UndoPlan.h"
#include "history/UndoSplit.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/HostOptions.h"
#include "kelvane-host/ReviewReport.h"
#include "kelvane-host/TerminalAnswer.h"

namespace {

// unit's lineage; none, said on err with what was left undone, for a unit the database knows
// nothing of.
std::optional<history::Lineage> KnownLineage(Tdm_Data& data, const std::string& unit,
                                             std::ostream& err, const char* leftUndone) {
    history::Lineage lineage = history::ReadLineage(data, data.ContextRec()->QueryContextNo, unit);
    if (!lineage.Unknown()) return lineage;
    // leftUndone follows the closing full stop directly, so it must be a whole sentence or empty.
    err << "kelvane-host: 储量数据库中没有计算单元“" << unit
        << "”：AJCL41A 中没有它的行，也没有拆分或修改记录提到它。" << leftUndone << std::endl;
    return std::nullopt;
}

}  // namespace

int PrintLineage(const std::string& databasePath, const std::string& unit, bool csv,
                 std::ostream& out, std::ostream& err) {
    Tdm_Data data;
    data.Connect(databasePath);
    const std::optional<history::Lineage> lineage = KnownLineage(data, unit, err, "");
    if (!lineage) return kExitFailure;
    out << (csv ? history::LineageCsv(*lineage) : history::LineageTable(*lineage));
    // Flushed before the stream is tested, since a failed write to a buffered stream may show only
    // then. The other commands end in the same way.
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int SaveLineageReport(const std::string& databasePath, const std::string& unit,
                      const std::string& pdfPath, std::ostream& out, std::ostream& err) {
    Tdm_Data data;
    data.Connect(databasePath);
    const std::optional<history::Lineage> known = KnownLineage(data, unit, err, "未写入报告。");
    if (!known) return kExitFailure;
    // The records below keep pointers into this lineage, so it has to live until the report is
    // saved.
    const history::Lineage& lineage = *known;
    // Each record points to either a split or a manual change, and the other pointer is null. The
    // loops go by reference for this reason: a pointer to a loop copy would dangle after its turn.
    std::vector<review_report::ReportRecord> records;
    for (const history::LineageSplit& split : lineage.cameFrom)
        records.push_back({&split, nullptr, QStringLiteral("来源")});
    for (const history::LineageSplit& split : lineage.madeOf)
        records.push_back({&split, nullptr, QStringLiteral("拆出")});
    for (const history::ManualChange& change : lineage.manualChanges)
        records.push_back({nullptr, &change, QString::fromUtf8(history::kManualChange)});
    const QString title =
        QStringLiteral("储量计算单元拆分审核报告 — 计算单元 %1").arg(QString::fromStdString(unit));
    const QString path = QString::fromStdString(pdfPath);
    review_report::SaveReportAsPdf(
        review_report::ReportHtml(review_report::HeadFor(data, databasePath, title), records,
                                  lineage.proposals),
        title, path);
    // Reached only when saving has not thrown, so the message never announces a report that failed
    // that way.
    out << "已把计算单元“" << unit << "”的审核报告保存为 " << pdfPath << "。\n";
    out.flush();
    return out ? kExitOk : kExitFailure;
}

// Shows the plan, stops there on a dry run, asks if wanted, and only then undoes the split.
// Declining the question returns the failure code, so a calling script can tell it from a
// completed undo.
int UndoNewestSplit(const std::string& databasePath, const std::string& unit, bool dryRun,
                    bool askFirst, const std::optional<std::string>& reason, std::istream& in,
                    std::ostream& out, std::ostream& err) {
    Tdm_Data data;
    data.Connect(databasePath);
    const std::int32_t contextNo = data.ContextRec()->QueryContextNo;
    try {
        // The plan is only read here. An empty result means there is nothing to show or to ask
        // about.
        const std::optional<history::UndoPlan> plan = history::ReadUndoPlan(data, contextNo, unit);
        // Without a plan the undo refuses before it writes, in its own words.
        if (!plan && dryRun) {
            err << "kelvane-host: 计算单元“" << unit << "”没有可撤销的拆分记录，未做任何改动。"
                << std::endl;
            return kExitFailure;
        }
        if (plan) out << history::UndoPlanText(*plan);
        // A dry run without a plan has already returned, so the plan has been printed by this
        // point.
        if (dryRun) {
            out << "（试运行：未做任何改动。）\n";
            out.flush();
            return out ? kExitOk : kExitFailure;
        }
        // Without a plan no question is asked, and the call goes straight on to UndoSplit for its
        // refusal.
        if (plan && askFirst) {
            out << "确定撤销吗？输入 y 确认，其他输入取消：" << std::flush;
            if (!AnsweredYes(in)) {
                out << "未撤销，未做任何改动。\n";
                return kExitFailure;
            }
        }
        // The reason given on the command line: none given is an empty one.
        const auto givenReason = [&reason](bool) -> std::optional<std::string> {
            return reason.value_or("");
        };
        // The record id of the plan shown goes along, so the undo is told which split the user
        // saw; without a plan it is empty. The last argument says whether a reason was given at
        // all, because the callback returns "" both for an empty reason and for none.
        const history::UndoOutcome outcome = history::UndoSplit(
            data, contextNo, unit, plan ? plan->splitRecordId : std::string(), givenReason, {},
            reason.has_value());
        // A proposal id means that the undo was only submitted for approval. The restored and
        // removed counts are therefore not reported, yet the command still counts as successful.
        if (!outcome.proposalId.empty()) {
            out << "储量数据库要求撤销拆分经另一位工程师批准：已提交撤销申请 " << outcome.proposalId
                << "（撤销拆分记录 " << outcome.splitRecordId
                << "），待审核；批准前储量数据不变。\n";
            out.flush();
            return out ? kExitOk : kExitFailure;
        }
        out << "撤销了这次拆分（拆分记录 " << outcome.splitRecordId << "，源单元 "
            << outcome.sourceUnitId << "）：恢复了 " << outcome.restoredRows
            << " 条储量记录，删除了 " << outcome.removedUnits.size() << " 个新单元；撤销记录 "
            << outcome.undoRecordId << "。\n";
    } catch (const history::UndoRefused& refused) {
        // Only a refusal is turned into a message and an exit code here; other exceptions pass on
        // to the caller.
        err << "kelvane-host: " << refused.what() << std::endl;
        return kExitFailure;
    }
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int UpgradeDatabase(const std::string& databasePath, std::ostream& out) {
    Tdm_Data data;
    data.Connect(databasePath);
    const std::string shown = database::ServerForDisplay(databasePath);
    // AddSplitHistory returns whether it added anything. Finding the tables already there is no
    // error, so the command can be repeated and returns the same exit code.
    if (data.Database().AddSplitHistory())
        out << "已为储量数据库“" << shown
            << "”添加拆分记录表（AJCL49A 等）和数据库自己写拆分记录、为记录封存所需的触发器与过程，"
               "储量数据未变。\n";
    else
        out << "储量数据库“" << shown << "”已有拆分记录表，未做改动。\n";
    out.flush();
    return out ? kExitOk : kExitFailure;
}

// The exit code depends on whether the chain is whole and the output could be written. Records
// still waiting for their seal are listed but do not make the check fail.
int VerifyHistoryChain(const std::string& databasePath, const std::optional<std::string>& head,
                       std::ostream& out, std::ostream& err) {
    Tdm_Data data;
    data.Connect(databasePath);
    const history::ChainCheck check = history::VerifyHistory(data, data.ContextRec()->QueryContextNo, head);
    if (!check.whole) {
        err << "kelvane-host: 拆分记录不完整：" << check.problem << "。\n";
        return kExitFailure;
    }
    out << "完整：" << check.records << " 条拆分记录的封存值都与内容相符，链头 "
        << (check.head.empty() ? std::string("（还没有封存的记录）") : check.head) << "。\n";
    // Reached only after VerifyHistory, which was given this head, has found the history whole.
    if (head) out << "报告上的链头 " << *head << " 仍在拆分记录中。\n";
    if (!check.pending.empty()) {
        out << "另有 " << check.pending.size()
            << " 条其他工具写入的手工修改记录尚未封存（插件下次写入时封存）：";
        for (std::size_t i = 0; i < check.pending.size(); ++i)
            out << (i ? "、" : "") << check.pending[i];
        out << "。\n";
    }
    out.flush();
    return out ? kExitOk : kExitFailure;
}

// Takes one rule written as name=value and sets either the reason rule or the approval rule, never
// both, because the name can match only one of them.
int SetPolicy(const std::string& databasePath, const std::string& rule, std::ostream& out) {
    const std::size_t equals = rule.find('=');
    const std::string name = rule.substr(0, equals);
    // Splits at the first equals sign: "reason=required" gives "reason" and "required". Without a
    // sign the name is the whole text and the value is empty. That case needs its own branch,
    // because npos + 1 wraps round to 0 and substr would return the whole rule as the value.
    const std::string value = equals == std::string::npos ? std::string() : rule.substr(equals + 1);
    const std::optional<history::ReasonRule> reason =
        name == "reason" ? history::ReasonRuleNamed(value) : std::nullopt;
    const std::optional<history::ApprovalRule> approval =
        name == "approval" ? history::ApprovalRuleNamed(value) : std::nullopt;
    // Checked before connecting, so a mistyped rule ends here without the database being opened.
    if (!reason && !approval)
        throw std::runtime_error("拆分规则“" + rule + "”不对：可设 reason=off、reason=optional、"
                                 "reason=required、approval=off 或 approval=required");
    Tdm_Data data;
    data.Connect(databasePath);
    try {
        if (reason) history::SetReasonRule(data, *reason);
        if (approval) history::SetApprovalRule(data, *approval);
    } catch (const database::DatabaseError& e) {
        // Only a missing privilege gets the explanation below. Any other database error is thrown
        // on unchanged, with its own type and kind.
        if (e.Kind() != database::ErrorKind::NoPrivilege) throw;
        throw std::runtime_error(
            "只有储量数据库的所有者能改拆分规则：本数据库角色没有表 AJCL49P 的 INSERT 和 DELETE "
            "权限，规则未改（" + std::string(e.what()) + "）");
    }
    out << "储量数据库“" << database::ServerForDisplay(databasePath) << "”的拆分规则："
        << (reason ? history::Described(*reason) : history::Described(*approval)) << "。\n";
    out.flush();
    return out ? kExitOk : kExitFailure;
}

// Only reads the rules and changes nothing.
int ShowPolicy(const std::string& databasePath, std::ostream& out) {
    Tdm_Data data;
    data.Connect(databasePath);
    const history::Policy policy = history::ReadPolicy(data, data.ContextRec()->QueryContextNo);
    out << "储量数据库“" << database::ServerForDisplay(databasePath)
        << "”的拆分规则：理由：" << history::Described(policy.reason) << "；审核："
        << history::Described(policy.approval) << "。\n";
    // The rules are printed for a database without its own history writing too; this line then
    // tells the reader that it has no rule table yet. The exit code stays the same.
    if (!data.Database().WritesSplitHistoryItself())
        out << "（早先建立的数据库：还没有拆分规则表，可用 --upgrade-db 升级。）\n";
    out.flush();
    return out ? kExitOk : kExitFailure;
}
