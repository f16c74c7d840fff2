#pragma once
// The demo host's commands for proposals, where the database's policy asks for a second
// engineer's approval: the list of those that wait, approval and rejection. None needs a display.
#include <iosfwd>
#include <optional>
#include <string>

// Lists the waiting proposals, one line each, oldest first; says so where none waits.
int ListPendingProposals(const std::string& databasePath, std::ostream& out);
// Approves proposal id: the split (or undo) is written as it was proposed, every check of a
// commit made again. The commit's questions (reserves lost, doubled, shares outside 0–100 %) are
// asked on in where askFirst, else answered yes only with yes; a refusal gives kExitFailure.
int ApproveProposalCommand(const std::string& databasePath, const std::string& id,
                           const std::optional<std::string>& reason, bool yes, bool askFirst,
                           std::istream& in, std::ostream& out, std::ostream& err);
// Rejects proposal id for reason; no reserves row changes.
int RejectProposalCommand(const std::string& databasePath, const std::string& id,
                          const std::string& reason, std::ostream& out, std::ostream& err);
