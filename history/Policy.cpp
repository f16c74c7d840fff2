// The policy's table read and written through the host, in the statements' Oracle SQL.
#include "history/Policy.h"

#include <stdexcept>

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCapture.h"
#include "database/SqlLiteralQuoting.h"
#include "database/Transaction.h"
#include "host/HostQuery.h"
#include "platform/ClientDataSet.h"

namespace history {

// Reads all rules without a condition; PolicyOfPacket picks out the ones it knows by name and
// passes over the rest.
std::string PolicyQuery() {
    return "Select GZ, QZ from " + std::string(database::kPolicyTable);
}

// Starts from a policy with both rules off, so a rule without a row stays off. A row whose value
// is not known is different: "maybe" stored for the reason gives Required. A mistyped value thus
// tightens the policy instead of lifting it. Should a rule come twice, the later row counts.
Policy PolicyOfPacket(const std::string& packet) {
    Policy policy;
    if (packet.empty()) return policy;
    platform::ClientDataSet rows("policy");
    rows.SetXMLData(packet);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string rule = rows.FieldByName("GZ").AsString();
        const std::string value = rows.FieldByName("QZ").AsString();
        if (rule == database::kReasonRule)
            policy.reason = ReasonRuleNamed(value).value_or(ReasonRule::Required);
        else if (rule == database::kApprovalRule)
            policy.approval = ApprovalRuleNamed(value).value_or(ApprovalRule::Required);
    }
    return policy;
}

Policy ReadPolicy(Tdm_Data& host, std::int32_t contextNo) {
    // Such a database is not queried at all, since asking for the policy table there could only
    // fail.
    if (!host.Database().WritesSplitHistoryItself()) return {};
    const std::string packet = host.RunSQLUtf8(contextNo, PolicyQuery(), true);
    // PolicyOfPacket would take an empty answer as both rules off. Here it means that the query
    // was not answered, so it raises, and a failed read cannot pass for a policy that asks for
    // nothing.
    if (packet.empty())
        throw std::runtime_error(database::UnansweredQuery(
            "读取拆分规则", database::NoAnswerWords::NothingChangedTryAgain));
    return PolicyOfPacket(packet);
}

// Names are matched exactly and in lower case, and they must stay the ones NameOf writes, or a
// rule that was set would not be read back as itself.
std::optional<ReasonRule> ReasonRuleNamed(std::string_view name) {
    if (name == "off") return ReasonRule::Off;
    if (name == "optional") return ReasonRule::Optional;
    if (name == "required") return ReasonRule::Required;
    return std::nullopt;
}

// Off leaves the switch for the return at the end, which also gives a result for a value outside
// the enumeration.
std::string_view NameOf(ReasonRule rule) {
    switch (rule) {
        case ReasonRule::Optional:
            return "optional";
        case ReasonRule::Required:
            return "required";
        case ReasonRule::Off:
            break;
    }
    return "off";
}

// The stored name follows in brackets, so a user can match the sentence to the value to be set.
std::string Described(ReasonRule rule) {
    switch (rule) {
        case ReasonRule::Optional:
            return "可填写理由（optional）";
        case ReasonRule::Required:
            return "必须填写理由（required）";
        case ReasonRule::Off:
            break;
    }
    return "不询问理由（off）";
}

// There is no "optional" here; in the table that word would be an unknown value and so count as
// Required.
std::optional<ApprovalRule> ApprovalRuleNamed(std::string_view name) {
    if (name == "off") return ApprovalRule::Off;
    if (name == "required") return ApprovalRule::Required;
    return std::nullopt;
}

std::string_view NameOf(ApprovalRule rule) {
    return rule == ApprovalRule::Required ? "required" : "off";
}

std::string Described(ApprovalRule rule) {
    return rule == ApprovalRule::Required ? "拆分和撤销须经另一位工程师批准（required）"
                                          : "拆分和撤销无须批准（off）";
}

namespace {

const char* const kUpgradeFirst =
    "这个储量数据库是早先建立的，还没有拆分规则表。请数据库的管理员先用 kelvane-host --db 数据库 "
    "--upgrade-db 升级。";

// Deleting first makes this work whether or not the rule has a row yet, and leaves one row for it.
// Both statements belong to one transaction because a rule deleted but not written again would
// read as off.
void SetRule(Tdm_Data& host, std::string_view rule, std::string_view value) {
    const std::string table = database::kPolicyTable;
    const std::string name = database::SqlLiteralQuoting(rule);
    database::Transaction<Tdm_Data> transaction(host);
    host.SqlCommand("Delete from " + table + " where GZ=" + name);
    host.SqlCommand("Insert into " + table + "(GZ, QZ) values(" + name + "," +
                    database::SqlLiteralQuoting(value) + ")");
    transaction.Commit();
}

}  // namespace

void SetReasonRule(Tdm_Data& host, ReasonRule rule) {
    if (!host.Database().WritesSplitHistoryItself()) throw std::runtime_error(kUpgradeFirst);
    SetRule(host, database::kReasonRule, NameOf(rule));
}

void SetApprovalRule(Tdm_Data& host, ApprovalRule rule) {
    // This asks for more than the reason rule does: requiring approval makes sense only where
    // proposals and their decisions can be stored.
    if (!host.Database().TakesProposals())
        throw std::runtime_error(
            "这个储量数据库的拆分记录还不能保存申请和审核。请数据库的管理员先用 kelvane-host --db "
            "数据库 --upgrade-db 升级。");
    SetRule(host, database::kApprovalRule, NameOf(rule));
}

// Only these four characters are taken off, and only at the ends: "  a b\r\n" becomes "a b". None
// of them occurs as a byte within a multi-byte UTF-8 character, so Chinese text is not cut apart.
std::string TrimmedReason(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace history
