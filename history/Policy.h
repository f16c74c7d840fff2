#pragma once
// The database's policy for splits and their undo, as a site sets it in the reserves database:
// whether a reason must be given. A database without the policy table, or without a rule, asks
// for nothing more than the plain split.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/zelDataMod70.h"

namespace history {

enum class ReasonRule { Off, Optional, Required };
// Whether a split or undo is stored as a proposal until another engineer approves it.
enum class ApprovalRule { Off, Required };

struct Policy {
    ReasonRule reason = ReasonRule::Off;
    ApprovalRule approval = ApprovalRule::Off;
};

// The policy's rows, for a database that writes its history itself (elsewhere nothing is asked).
std::string PolicyQuery();
// The policy an answer to PolicyQuery gives; an empty answer is the plain split. A value the
// rule does not know counts as its strictest.
Policy PolicyOfPacket(const std::string& packet);
// Asked of the host; the plain split where the database does not keep the policy.
Policy ReadPolicy(Tdm_Data& host, std::int32_t contextNo);

std::optional<ReasonRule> ReasonRuleNamed(std::string_view name);  // off, optional, required
std::string_view NameOf(ReasonRule rule);
// How the rule reads to a user.
std::string Described(ReasonRule rule);

std::optional<ApprovalRule> ApprovalRuleNamed(std::string_view name);  // off, required
std::string_view NameOf(ApprovalRule rule);
std::string Described(ApprovalRule rule);

// Sets the approval rule as SetReasonRule sets the reason's; a database whose history takes no
// proposals yet (ReservesDatabase::TakesProposals) is refused, naming the upgrade.
void SetApprovalRule(Tdm_Data& host, ApprovalRule rule);

// Sets the rule, in one transaction. Raises database::DatabaseError (on a server a role that is
// not the schema's owner may not: NoPrivilege) or std::runtime_error for a database that does not
// keep the policy.
void SetReasonRule(Tdm_Data& host, ReasonRule rule);

// A reason as given: surrounding blanks and line breaks taken off; empty when none was given.
std::string TrimmedReason(std::string_view text);

}  // namespace history
