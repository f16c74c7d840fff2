#pragma once
// The undo of a recorded split: the reserve rows the split deleted put back exactly as they were
// stored, its new units' AJCL43GA and AJCL41A rows removed, in one transaction that is itself
// recorded. Refused, naming why, while anything the split wrote has changed since.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/zelDataMod70.h"

namespace history {

// An undo refused before anything was written: the reason, in Chinese, for the user.
class UndoRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UndoOutcome {
    std::string splitRecordId;  // the split undone
    std::string undoRecordId;   // the record of the undo
    std::string sourceUnitId;
    std::vector<std::string> removedUnits;  // the split's new units, now gone
    std::size_t restoredRows = 0;           // the source's reserve rows put back
    // Where the database's policy asks for approval: the undo stored as a proposal (nothing else
    // written, removedUnits and restoredRows what its approval would do); empty otherwise.
    std::string proposalId;
};

// The newest recorded split with sourceUnitId as source that has not been undone; empty text
// when there is none (or the database keeps no split history).
std::string NewestStandingSplit(Tdm_Data& host, std::int32_t contextNo,
                                const std::string& sourceUnitId);

// Undoes the newest standing split of sourceUnitId. expectedRecordId, when given, is the split
// the caller showed the user: a newer one found inside the transaction refuses the undo. Inside
// the transaction everything is read again; the undo is refused (UndoRefused) when a new unit of
// the split was split again, renamed or removed, when its AJCL41A or AJCL43GA rows were edited
// or a row was added under it, when a row to put back would share its unit and year with a row
// there now, or when the source's AJCL41A row is gone. What was written is read back before
// COMMIT. A database failure rolls everything back and raises database::DatabaseError, its kind
// kept, worded "撤销拆分失败，数据库未作任何改动：" + the cause in the user's words.
// Where the database's policy wants a reason (history/Policy.h), askReason is asked for it before
// anything is written (required: it must be given; nullopt, or no askReason, refuses a required
// one); the reason is stored with the undo's record. Where it asks for approval, the checks are
// made and the undo is stored as a proposal (UndoOutcome::proposalId) that changes no reserves
// row; decidesProposal, the waiting undo proposal another engineer approves, makes the undo
// itself, its reason the approver's and never required. reasonOffered: askReason answers without
// asking (a reason given on the command line), so it is asked, and the reason stored, whatever the
// policy.
using ReasonAsker = std::function<std::optional<std::string>(bool required)>;
UndoOutcome UndoSplit(Tdm_Data& host, std::int32_t contextNo, const std::string& sourceUnitId,
                      const std::string& expectedRecordId = {},
                      const ReasonAsker& askReason = {},
                      const std::string& decidesProposal = {},
                      bool reasonOffered = false);

}  // namespace history
