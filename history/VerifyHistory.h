#pragma once
// The check of the split history's chain: every record's seal recomputed from the record's rows
// as they stand and from the seal before it, in one pass over the whole history.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/zelDataMod70.h"

namespace history {

struct ChainCheck {
    bool whole = false;        // every sealed record matches, and the head asked for is in it
    std::size_t records = 0;   // the sealed records checked
    std::string head;          // the newest seal: the chain's head
    std::string problem;       // when not whole: the first record that does not match, and how
    // Records a tool wrote since the newest sealed one (on a file, manual changes are sealed when
    // the plug-in next writes): not yet in the chain, listed, not a fault.
    std::vector<std::string> pending;
};

// Checks the whole chain; with head, also that a record still holds that seal. Raises
// std::runtime_error for a database that does not seal its history, or that gives no answer.
ChainCheck VerifyHistory(Tdm_Data& host, std::int32_t contextNo,
                         const std::optional<std::string>& head = std::nullopt);

// Whether record recordId still matches its seal (its rows as they stand, after the seal before
// it): empty when it does or the database does not seal its history, else what is wrong.
std::string RecordSealProblem(Tdm_Data& host, std::int32_t contextNo, const std::string& recordId);

// The chain's head as it stands (empty where nothing is sealed yet, or the database does not
// seal its history): what a report prints, so that a later rewrite can be found against it.
std::string ChainHead(Tdm_Data& host, std::int32_t contextNo);

}  // namespace history
