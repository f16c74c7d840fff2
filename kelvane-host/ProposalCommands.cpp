// The proposal commands through the split engine's own approval and rejection.
#include "kelvane-host/ProposalCommands.h"

#include <istream>
#include <ostream>
#include <vector>

#include "database/ServerText.h"
#include "history/Proposals.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/HostOptions.h"
#include "kelvane-host/TerminalAnswer.h"
#include "split/Decisions.h"
#include "split/Refusal.h"

// Carries out the proposal commands on one database: each connects through its own Tdm_Data,
// passes that connection's QueryContextNo and the arguments to the proposal functions, and turns
// what comes back into console text and an exit code. Approval also hands over a callback that
// puts the engine's questions to the terminal. In approval and rejection a split::Refusal ends as
// a line on err and kExitFailure, while an exception of another type goes on to the caller. A
// normal ending flushes out before testing it, so text that could not be written gives
// kExitFailure.
int ListPendingProposals(const std::string& databasePath, std::ostream& out) {
    Tdm_Data data;
    data.Connect(databasePath);
    const std::vector<history::Proposal> waiting =
        history::WaitingProposals(data, data.ContextRec()->QueryContextNo);
    if (waiting.empty()) {
        out << "储量数据库“" << database::ServerForDisplay(databasePath)
            << "”没有待审核的申请。\n";
    } else {
        out << "待审核的申请共 " << waiting.size() << " 份：\n";
        for (const history::Proposal& proposal : waiting)
            out << history::ProposalLine(proposal) << "\n";
    }
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int ApproveProposalCommand(const std::string& databasePath, const std::string& id,
                           const std::optional<std::string>& reason, bool yes, bool askFirst,
                           std::istream& in, std::ostream& out, std::ostream& err) {
    Tdm_Data data;
    data.Connect(databasePath);
    // The question is printed before the flags are looked at, so it shows even when yes answers
    // it. yes wins over askFirst, and with neither set the answer is no without reading in.
    const auto confirm = [&](const std::string& question) {
        out << question << "\n";
        if (yes) return true;
        if (!askFirst) {
            err << "kelvane-host: 入库前的检查有上面的问题要确认：确认后请加 --yes 再批准，未做任何改动。"
                << std::endl;
            return false;
        }
        out << "仍然批准吗？输入 y 确认，其他输入取消：" << std::flush;
        return AnsweredYes(in);
    };
    try {
        const split::Approval approval = split::ApproveProposal(
            data, data.ContextRec()->QueryContextNo, id, reason.value_or(""), confirm);
        // Undo approvals skip both outcome tests and go straight to ApprovalDone.
        if (!approval.undo && approval.outcome == split::CommitOutcome::Declined) {
            out << "未批准申请 " << id << "，未做任何改动。\n";
            return kExitFailure;
        }
        if (!approval.undo && approval.outcome == split::CommitOutcome::NoAnswer) {
            err << "kelvane-host: " << split::ApprovalUnanswered() << std::endl;
            return kExitFailure;
        }
        out << split::ApprovalDone(id, approval) << "\n";
    } catch (const split::Refusal& refused) {
        err << "kelvane-host: " << refused.what() << std::endl;
        return kExitFailure;
    }
    // The approval has already gone through by now, so kExitFailure from here means its message
    // was not written out.
    out.flush();
    return out ? kExitOk : kExitFailure;
}

int RejectProposalCommand(const std::string& databasePath, const std::string& id,
                          const std::string& reason, std::ostream& out, std::ostream& err) {
    Tdm_Data data;
    data.Connect(databasePath);
    try {
        const std::string record =
            split::RejectProposal(data, data.ContextRec()->QueryContextNo, id, reason);
        out << split::RejectionDone(id, record) << "\n";
    } catch (const split::Refusal& refused) {
        err << "kelvane-host: " << refused.what() << std::endl;
        return kExitFailure;
    }
    out.flush();
    return out ? kExitOk : kExitFailure;
}
