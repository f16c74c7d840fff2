#pragma once
// What a prepared commit would do to the reserves, looked at before anything is sent: a commit
// that writes no share at all is refused; one that loses, doubles or invents reserves is put to
// the user in one question.
#include <array>
#include <string>
#include <vector>

#include "RowTexts.h"
#include "Statements.h"
#include "WorkingSet.h"

namespace split {

// A new unit as the commit writes it: its ID and the nine quantities its working-set row holds.
struct NewUnitRow {
    std::string unitId;
    QuantityValues quantities;
};

// A new unit whose share lies outside 0 % to 100 % of the source's: reserves of the other sign
// than the source's, or more than the source holds. share says by how much, e.g. "150%".
struct ShareOutOfRange {
    std::string unitId;
    std::string share;
};

struct CommitReview {
    std::vector<std::string> unitsWithoutShare;
    std::vector<ShareOutOfRange> sharesOutOfRange;
    // Per quantity: the row the shares come from, and the sum over the new units.
    std::array<long double, database::kQuantityCount> sourceTotals{}, newTotals{};
    bool totalsDiffer = false;
    bool noUnitPicked = false;
    std::string sourceUnitId;
    // The unit whose row the old values come from when the source has no row of its own.
    std::string oldValuesFromSplitUnit;
    std::string year;
    int deletedRows = 0;
    std::vector<std::string> deletedYears;
    // The source row the shares come from (the snapshot's first), in the field text form; empty
    // when the snapshot holds no row.
    RowTexts apportionedRow;

    bool NeedsConfirmation() const;
    // The one question put to the user, listing every finding, the deletion and the totals.
    std::string Question() const;
};

// The shares are judged from the quantities the commit writes, each against the source row's own
// quantity, so that a quantity typed by hand counts as much as a computed one and a source
// quantity of 0 hides nothing the other quantities show. Raises Refusal when no new unit has a
// computed share. pickedYears: the statistics years of the
// picked unit's reserve rows (the delete removes all of them).
CommitReview ReviewCommit(const SourceSnapshot& snapshot, const std::vector<NewUnitRow>& newUnits,
                          const std::string& pickedUnitId,
                          const std::vector<std::string>& pickedYears);

}  // namespace split
