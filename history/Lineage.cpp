// A unit's lineage read from the split records and, where there are none, from BDQ_ID: the units
// linked to it found by one recursive query, then their records and rows in one batch, and the
// lineage put together from them here.
#include "history/Lineage.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/ProposalsWithDecisions.h"
#include "history/QueryRows.h"
#include "history/RecordStatements.h"
#include "platform/NumberText.h"

namespace history {
namespace {

// Far more than any real lineage; it only stops a loop through damaged BDQ_IDs.
constexpr std::size_t kMostSplits = 100000;
const std::string kNoAnswer =
    database::UnansweredQuery("读取拆分历史", database::NoAnswerWords::TryAgain);


// The split records of the lineage's units, whole: heads, new units, totals and copied rows.
struct RecordedSplits {
    // Holds the splits themselves; the two maps below hold record numbers that lead back here, so
    // a split is filled in at one place however many units refer to it.
    std::map<std::string, LineageSplit, std::less<>> byRecord;
    std::map<std::string, std::vector<std::string>> recordsOfSource;  // oldest first
    // Keyed by new unit, in the same order as recordsOfSource; a unit has several entries when
    // more than one split made it, as after an undo and a second split.
    std::map<std::string, std::vector<std::string>> recordsMakingUnit;

    // Call after Read: a reason whose record is not yet in byRecord is dropped. A row with CX "1"
    // carries the reason of the undo, under the number of the split that was undone.
    void ReadReasons(const QueryRows& reasons) {
        for (std::size_t i = 0; i < reasons.Size(); ++i) {
            const auto split = byRecord.find(reasons.Text(i, "CFJL_ID"));
            if (split == byRecord.end()) continue;
            (reasons.Text(i, "CX") == "1" ? split->second.undoReason : split->second.reason) =
                reasons.Text(i, "LY");
        }
    }

    // Heads come first because units, totals and copies are attached by looking their record up in
    // byRecord; rows of a record without a head are skipped.
    void Read(const QueryRows& heads, const QueryRows& units, const QueryRows& totals,
              const QueryRows& copies) {
        std::vector<std::string> order;
        for (std::size_t i = 0; i < heads.Size(); ++i) {
            // SplitOfHead leaves the undo fields alone, so they are taken here from two further
            // columns of this answer. An empty UNDONE_BY means the split stands.
            LineageSplit split = SplitOfHead(heads, i);
            split.undoRecordId = heads.Text(i, "UNDONE_BY");
            split.undoneWhen = heads.Text(i, "UNDONE_WHEN");
            recordsOfSource[split.sourceUnitId].push_back(split.recordId);
            byRecord.emplace(split.recordId, std::move(split));
        }
        for (std::size_t i = 0; i < units.Size(); ++i) {
            const auto split = byRecord.find(units.Text(i, "CFJL_ID"));
            if (split == byRecord.end()) continue;
            LineageUnit unit = NewUnitOf(units, i);
            // The number is filed under the unit before the unit is moved into the split, which
            // would leave unitId unusable.
            recordsMakingUnit[unit.unitId].push_back(split->first);
            split->second.newUnits.push_back(std::move(unit));
        }
        for (std::size_t i = 0; i < totals.Size(); ++i) {
            const auto split = byRecord.find(totals.Text(i, "CFJL_ID"));
            if (split != byRecord.end()) AddTotalsTo(split->second, totals, i);
        }
        // Record, then unit, then the quantities the split inserted. If a record inserted more
        // than one row for a unit, the last one read is kept.
        std::map<std::string, std::map<std::string, QuantityNumbers>> written;
        for (std::size_t i = 0; i < copies.Size(); ++i) {
            const auto split = byRecord.find(copies.Text(i, "CFJL_ID"));
            if (split == byRecord.end()) continue;
            const std::string& kind = copies.Text(i, "HLX");
            if (kind == database::kDeletedRow)
                split->second.deletedRows.push_back(ReserveRowOf(copies, i));
            else if (kind == database::kInsertedRow)
                written[split->first][copies.Text(i, "JSDY_ID")] = QuantitiesOf(copies, i);
        }
        // New units are matched to their inserted rows by unit number; a unit without such a row
        // keeps quantities without values.
        for (auto& [record, split] : byRecord) {
            const auto rows = written.find(record);
            if (rows == written.end()) continue;
            for (LineageUnit& unit : split.newUnits)
                if (const auto found = rows->second.find(unit.unitId); found != rows->second.end())
                    unit.quantities = found->second;
        }
        // Record numbers are counted up: ordered as numbers, not as texts.
        for (auto* lists : {&recordsOfSource, &recordsMakingUnit})
            for (auto& [unit, records] : *lists)
                std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
                    // The shorter number is the smaller one, and equal lengths compare digit by
                    // digit: "9" comes before "10", though as texts "10" would come first. This
                    // holds for numbers without leading zeros and needs no conversion that could
                    // overflow.
                    return a.size() != b.size() ? a.size() < b.size() : a < b;
                });
    }

    // Returns copies, so the caller may move from them or change them without touching the records
    // kept here.
    std::vector<LineageSplit> OfSource(const std::string& unit) const {
        return Splits(recordsOfSource, unit);
    }
    std::vector<LineageSplit> Making(const std::string& unit) const {
        return Splits(recordsMakingUnit, unit);
    }

private:
    std::vector<LineageSplit> Splits(const std::map<std::string, std::vector<std::string>>& lists,
                                     const std::string& unit) const {
        std::vector<LineageSplit> splits;
        // The find below needs no check: Read lists a number only for a record that it puts, or
        // has already found, in byRecord. A unit without records gives an empty list.
        if (const auto records = lists.find(unit); records != lists.end())
            for (const std::string& record : records->second)
                splits.push_back(byRecord.find(record)->second);
        return splits;
    }
};

// The rows split from a unit as the split wrote them: those that stand, and those a later split
// or change deleted, kept by its record (the oldest copy, nearest to what the split wrote).
struct RowsBySource {
    // source → (year, unit) → row
    std::map<std::string, std::map<std::pair<std::string, std::string>, ReserveRow>> rows;
    // unit → its rows that name a source, by (year, source)
    std::map<std::string, std::set<std::pair<std::string, std::string>>> sourcesOf;

    // The first row added for a source, year and unit stays, as try_emplace ignores later ones.
    // Rows that stand must therefore be added before deleted copies, and older copies before newer
    // ones.
    void Add(ReserveRow row) {
        sourcesOf[row.unitId].insert({row.year, row.sourceUnitId});
        auto key = std::make_pair(row.year, row.unitId);
        rows[row.sourceUnitId].try_emplace(std::move(key), std::move(row));
    }
};

// The split of source in year as the reserve rows show it; only: the units to take, or all.
LineageSplit Unrecorded(const RowsBySource& rows, const std::string& source,
                        const std::string& year, const std::set<std::string>* only) {
    // Left with recorded false and no undoRecordId, so it counts as standing; sourceTotals stays
    // empty too, because the row that was split is not known.
    LineageSplit split;
    split.sourceUnitId = source;
    split.year = year;
    std::vector<ReserveRow> taken;
    if (const auto found = rows.rows.find(source); found != rows.rows.end())
        for (const auto& [key, row] : found->second) {
            // The map is ordered by year and then unit, so the new units come out in order of unit
            // number.
            if (key.first != year || (only && !only->contains(row.unitId))) continue;
            LineageUnit unit;
            unit.unitId = row.unitId;
            unit.quantities = row.quantities;
            split.newUnits.push_back(std::move(unit));
            taken.push_back(row);
        }
    split.newTotals = SumOf(taken);
    return split;
}

// Gives one split per year, in order of year, from the rows of source whose units no recorded
// split of it made. With B and C in 2019, D in 2020 and D recorded, the result is a single split
// of 2019 into B and C. A recorded unit is left out in every year.
std::vector<LineageSplit> UnrecordedSplitsOf(const RowsBySource& rows, const std::string& source,
                                             const std::set<std::string>& recordedUnits) {
    std::map<std::string, std::set<std::string>> unitsByYear;
    if (const auto found = rows.rows.find(source); found != rows.rows.end())
        for (const auto& [key, row] : found->second)
            if (!recordedUnits.contains(row.unitId)) unitsByYear[key.first].insert(row.unitId);
    std::vector<LineageSplit> splits;
    for (const auto& [year, units] : unitsByYear) {
        LineageSplit split = Unrecorded(rows, source, year, &units);
        if (!split.newUnits.empty()) splits.push_back(std::move(split));
    }
    return splits;
}

// Used when no record tells how the unit was made. The whole split is returned, with the other
// units taken from the same source in the same year.
std::optional<LineageSplit> UnrecordedSplitMaking(const RowsBySource& rows,
                                                  const std::string& unit) {
    const auto sources = rows.sourcesOf.find(unit);
    if (sources == rows.sourcesOf.end() || sources->second.empty()) return std::nullopt;
    // The set is ordered by year and then source, so this is the earliest: of (2020, S2) and
    // (2018, S1) it takes S1 in 2018. Years compare as texts, and an empty one comes first.
    const auto& [year, source] = *sources->second.begin();
    LineageSplit split = Unrecorded(rows, source, year, nullptr);
    if (split.newUnits.empty()) return std::nullopt;
    return split;
}

// Units of undone splits are included, so that what a record already tells is not listed a second
// time as an unrecorded split.
std::set<std::string> UnitsOf(const std::vector<LineageSplit>& splits) {
    std::set<std::string> units;
    for (const LineageSplit& split : splits)
        for (const LineageUnit& unit : split.newUnits) units.insert(unit.unitId);
    return units;
}

// The proposals whose source is one of units: a split's own, or the split an undo would undo.
std::string ProposalsOfUnits(const std::vector<std::string>& units) {
    // Becomes a condition inside the proposal queries, which must call the table a. An empty list
    // turns into in (NULL), which matches no row, where in () would be a syntax error.
    std::string list;
    for (const std::string& unit : units)
        list += (list.empty() ? "" : ",") + database::SqlLiteralQuoting(unit);
    return "a.JSDY_ID in (" + (list.empty() ? std::string("NULL") : list) + ")";
}

// Each proposal beside the split it applied or would undo; the split proposals no split here
// applied are the lineage's own.
void PlaceProposals(std::vector<Proposal> proposals, RecordedSplits& recorded,
                    std::vector<Proposal>& unapplied) {
    // recorded must have been filled by Read already. An undo is matched by the split it names, an
    // approved proposal by the record its decision points to; whatever finds no split falls
    // through to unapplied, in the order given.
    for (Proposal& proposal : proposals) {
        if (proposal.IsUndo()) {
            if (const auto split = recorded.byRecord.find(proposal.undoneId);
                split != recorded.byRecord.end()) {
                split->second.undoProposals.push_back(std::move(proposal));
                // Without this the proposal just moved away would be added to unapplied as well,
                // emptied.
                continue;
            }
        } else if (proposal.State() == ProposalState::Approved) {
            if (const auto split = recorded.byRecord.find(proposal.decision->recordId);
                split != recorded.byRecord.end()) {
                split->second.proposal = std::move(proposal);
                continue;
            }
        }
        unapplied.push_back(std::move(proposal));
    }
}

// All copies come in one answer for all the records, so each head picks out its own by record
// number. The changes keep the order of heads.
std::vector<ManualChange> ManualChangesOf(const QueryRows& heads, const QueryRows& copies) {
    std::vector<ManualChange> changes;
    for (std::size_t i = 0; i < heads.Size(); ++i) {
        // The reference stays good for this round only; the next emplace_back may move the
        // elements.
        ManualChange& change = changes.emplace_back();
        change.recordId = heads.Text(i, "CFJL_ID");
        change.when = heads.Text(i, "CZSJ");
        change.osUser = heads.Text(i, "CZYH");
        change.hostName = heads.Text(i, "CZZJ");
        change.sessionRole = heads.Text(i, "HHJS");
        change.currentRole = heads.Text(i, "DQJS");
        for (std::size_t c = 0; c < copies.Size(); ++c) {
            if (copies.Text(c, "CFJL_ID") != change.recordId) continue;
            // Any kind other than a deleted row is taken as one the change wrote.
            const std::string& kind = copies.Text(c, "HLX");
            (kind == database::kDeletedRow ? change.before : change.after)
                .push_back(ReserveRowOf(copies, c));
        }
    }
    return changes;
}

}  // namespace

// Each quantity is summed by itself, in long double to keep rounding small. The flag tells no
// value from zero: none and 2.5 give 2.5, a lone 0 gives 0, and none with none stays none.
QuantityNumbers SumOf(const std::vector<ReserveRow>& rows) {
    QuantityNumbers totals{};
    for (std::size_t q = 0; q < totals.size(); ++q) {
        long double sum = 0;
        bool any = false;
        for (const ReserveRow& row : rows)
            if (row.quantities[q]) {
                sum += *row.quantities[q];
                any = true;
            }
        if (any) totals[q] = static_cast<double>(sum);
    }
    return totals;
}

// Comparing the texts hides the noise of adding doubles: 0.1 + 0.2 and 0.3 differ in the
// seventeenth digit but agree in fifteen. No value and 0 are the same here, though SumOf keeps
// them apart.
bool SameTotal(const std::optional<double>& a, const std::optional<double>& b) {
    // A quantity without a value counts as none of it, as in the commit's review.
    return platform::FifteenDigitText(a.value_or(0), '.') ==
           platform::FifteenDigitText(b.value_or(0), '.');
}

// Refers to a member of this split, so it must not outlive it, and it may be empty when neither
// total was recorded.
const std::optional<QuantityNumbers>& LineageSplit::BaseUsed() const {
    return baseUsedTotals ? baseUsedTotals : sourceTotals;
}

// The pointer leads into deletedRows and is good only while that vector is unchanged.
const ReserveRow* LineageSplit::ApportionedRow() const {
    // As the split chose it: the unit's own row of the statistics year, else its newest row.
    const ReserveRow* chosen = nullptr;
    // A row of the split's year ends the search at once. Otherwise the greatest year wins: with
    // year 2021 and rows of 2018, 2020 and none, the 2020 row is chosen. A row without a year is
    // taken only if no other has one. An empty apportionedUnitId lets the rows of all units
    // compete.
    for (const ReserveRow& row : deletedRows) {
        if (!apportionedUnitId.empty() && row.unitId != apportionedUnitId) continue;
        if (row.year == year) return &row;
        if (!chosen || (!row.year.empty() && (chosen->year.empty() || row.year > chosen->year)))
            chosen = &row;
    }
    return chosen;
}

// The apportioned row is left out by its address, not its contents, so another row with equal
// values is still reported. If there is no apportioned row, all deleted rows are returned.
std::vector<ReserveRow> LineageSplit::RemovedWithoutSuccessor() const {
    std::vector<ReserveRow> removed;
    const ReserveRow* apportioned = ApportionedRow();
    for (const ReserveRow& row : deletedRows)
        if (&row != apportioned) removed.push_back(row);
    return removed;
}

namespace {

bool Differ(const QuantityNumbers& a, const QuantityNumbers& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameTotal(a[i], b[i])) return true;
    return false;
}

}  // namespace

bool LineageSplit::TotalsDiffer() const {
    return BaseUsed() && Differ(*BaseUsed(), newTotals);
}

// False also when either total is missing, as then there is nothing to compare; a record without a
// kept base never counts as typed over.
bool LineageSplit::BaseDiffersFromStored() const {
    return baseUsedTotals && sourceTotals && Differ(*baseUsedTotals, *sourceTotals);
}

// Fills the head only. The callers, RecordedSplits::Read and ReadSplitRecord, add the undo, units,
// totals and rows from their other answers.
LineageSplit SplitOfHead(const QueryRows& heads, std::size_t i) {
    LineageSplit split;
    split.recorded = true;
    split.recordId = heads.Text(i, "CFJL_ID");
    split.when = heads.Text(i, "CZSJ");
    split.osUser = heads.Text(i, "CZYH");
    split.hostName = heads.Text(i, "CZZJ");
    split.sessionRole = heads.Text(i, "HHJS");
    split.currentRole = heads.Text(i, "DQJS");
    split.sourceUnitId = heads.Text(i, "JSDY_ID");
    split.year = heads.Text(i, "TJND");
    split.apportionedUnitId = heads.Text(i, "LYJSDY_ID");
    return split;
}

ReserveRow ReserveRowOf(const QueryRows& rows, std::size_t i) {
    ReserveRow row;
    row.unitId = rows.Text(i, "JSDY_ID");
    row.year = rows.Text(i, "TJND");
    row.sourceUnitId = rows.Text(i, "BDQ_ID");
    row.quantities = QuantitiesOf(rows, i);
    return row;
}

// Position q means the quantity kReserveQuantities[q] in every QuantityNumbers, which is what lets
// SumOf and Differ work by index alone.
QuantityNumbers QuantitiesOf(const QueryRows& rows, std::size_t i) {
    QuantityNumbers values{};
    for (std::size_t q = 0; q < values.size(); ++q)
        values[q] = rows.Number(i, database::kReserveQuantities[q].name);
    return values;
}

// The number is read as a double and cut to a whole percentage; without a value percent stays
// empty. The quantities are not in this answer and are filled in later from the inserted rows.
LineageUnit NewUnitOf(const QueryRows& units, std::size_t i) {
    LineageUnit unit;
    unit.unitId = units.Text(i, "JSDY_ID");
    if (const std::optional<double> percent = units.Number(i, "ZBFL"))
        unit.percent = static_cast<std::int32_t>(*percent);
    return unit;
}

// Each total has a row of its own, told apart by HJLX. A kind without a row leaves its field as it
// was, and an unknown kind is ignored.
void AddTotalsTo(LineageSplit& split, const QueryRows& totals, std::size_t i) {
    const std::string& kind = totals.Text(i, "HJLX");
    if (kind == database::kSourceTotals)
        split.sourceTotals = QuantitiesOf(totals, i);
    else if (kind == database::kBaseUsedTotals)
        split.baseUsedTotals = QuantitiesOf(totals, i);
    else if (kind == database::kNewUnitTotals)
        split.newTotals = QuantitiesOf(totals, i);
}

Lineage ReadLineage(Tdm_Data& host, std::int32_t contextNo, const std::string& unitId) {
    Lineage lineage;
    lineage.unitId = unitId;
    lineage.keepsHistory = host.Database().KeepsSplitHistory();
    QueryReader reader(host, contextNo, kNoAnswer);

    std::vector<std::string> units = {unitId};
    // This has to be answered before the batch can be written, since the batch's queries name the
    // units it finds.
    const QueryRows linked = reader.Load(LineageUnitsQuery(unitId, lineage.keepsHistory));
    for (std::size_t i = 0; i < linked.Size(); ++i) units.push_back(linked.Text(i, "JSDY_ID"));

    // The answers below are read by position, so the order here is fixed: 0 the unit, 1 standing
    // rows, 2 to 5 the split records, 6 deleted copies, 7 and 8 manual changes, then 9 the reasons
    // if kept. A query added in between shifts all that follow.
    std::vector<std::string> queries = {UnitExistsQuery(unitId), RowsSplitFromUnitsQuery(units)};
    if (lineage.keepsHistory)
        for (std::string query :
             {SplitHeadsOfUnitsQuery(units), NewUnitsOfSplitsOfUnitsQuery(units),
              TotalsOfSplitsOfUnitsQuery(units), CopiesOfSplitsOfUnitsQuery(units),
              DeletedCopiesSplitFromUnitsQuery(units), ManualRecordsOfUnitQuery(unitId),
              ManualCopiesOfUnitQuery(unitId)})
            queries.push_back(std::move(query));
    // Reasons are kept where the database writes its history itself.
    const bool keepsReasons = lineage.keepsHistory && host.Database().WritesSplitHistoryItself();
    if (keepsReasons) queries.push_back(ReasonsOfSplitsOfUnitsQuery(units));
    // Proposals and decisions in the same batch, and only where the database takes them.
    lineage.takesProposals = lineage.keepsHistory && host.Database().TakesProposals();
    // Proposals start at 9 or 10, depending on whether the reasons were asked for, so the place is
    // remembered instead of written as a number.
    const std::size_t firstProposalQuery = queries.size();
    if (lineage.takesProposals)
        for (std::string query : ProposalsWithDecisionsQueries(ProposalsOfUnits(units)))
            queries.push_back(std::move(query));
    const std::vector<QueryRows> answers = reader.LoadTogether(queries);

    lineage.unitExists = !answers[0].Empty();
    RowsBySource rows;
    // Standing rows go in before the deleted copies of answer 6, because RowsBySource keeps the
    // first row it is given.
    for (std::size_t i = 0; i < answers[1].Size(); ++i) rows.Add(ReserveRowOf(answers[1], i));
    RecordedSplits recorded;
    if (lineage.keepsHistory) {
        // Comes before ReadReasons and PlaceProposals, which both look for splits already read.
        recorded.Read(answers[2], answers[3], answers[4], answers[5]);
        for (std::size_t i = 0; i < answers[6].Size(); ++i) rows.Add(ReserveRowOf(answers[6], i));
        lineage.manualChanges = ManualChangesOf(answers[7], answers[8]);
        if (keepsReasons) recorded.ReadReasons(answers[9]);
    }
    if (lineage.takesProposals)
        PlaceProposals(
            ProposalsFromAnswers(answers[firstProposalQuery], answers[firstProposalQuery + 1],
                                 answers[firstProposalQuery + 2]),
            recorded, lineage.proposals);

    // Up: the split that made the unit, then the one that made its source, and so on.
    std::set<std::string> visited = {unitId};
    for (std::string current = unitId; lineage.cameFrom.size() < kMostSplits;) {
        std::optional<LineageSplit> making;
        // Oldest first, hence the search from the back. A recorded split, even an undone one, is
        // preferred to what BDQ_ID shows.
        std::vector<LineageSplit> candidates = recorded.Making(current);
        // The newest that stands; an undone one only when nothing else made the unit.
        for (auto split = candidates.rbegin(); split != candidates.rend() && !making; ++split)
            if (!split->Undone()) making = std::move(*split);
        if (!making && !candidates.empty()) making = std::move(candidates.back());
        if (!making) making = UnrecordedSplitMaking(rows, current);
        if (!making) break;
        current = making->sourceUnitId;
        lineage.cameFrom.push_back(std::move(*making));
        // Checked after the split is listed, so a loop shows the split that closes it and then
        // stops: if A came from B and B from A, cameFrom holds those two.
        if (!visited.insert(current).second) break;
    }

    // Down: the splits of the unit, then those of each unit they made that still stands.
    std::deque<std::string> sources = {unitId};
    // Units that were ever queued; a unit reached along two ways, or through a loop, is expanded
    // once.
    std::set<std::string> seen = {unitId};
    // First in, first out, so the unit's own splits come before those of the units made from it.
    // The limit is checked between sources, so the splits of one source are never cut short.
    while (!sources.empty() && lineage.madeOf.size() < kMostSplits) {
        const std::string source = sources.front();
        sources.pop_front();
        std::vector<LineageSplit> splits = recorded.OfSource(source);
        // The set of recorded units is built before the loop starts, so adding to splits inside it
        // does not change what is left out.
        for (LineageSplit& unrecorded : UnrecordedSplitsOf(rows, source, UnitsOf(splits)))
            splits.push_back(std::move(unrecorded));
        for (LineageSplit& split : splits) {
            // An undone split is still listed, but its units are not followed through it.
            if (!split.Undone())
                for (const LineageUnit& unit : split.newUnits)
                    if (seen.insert(unit.unitId).second) sources.push_back(unit.unitId);
            // Moved only after its units were queued, since the move empties newUnits.
            lineage.madeOf.push_back(std::move(split));
        }
    }
    return lineage;
}

std::optional<LineageSplit> ReadSplitRecord(Tdm_Data& host, std::int32_t contextNo,
                                            const std::string& recordId) {
    if (!host.Database().KeepsSplitHistory()) return std::nullopt;
    QueryReader reader(host, contextNo, kNoAnswer);
    // One batch, read by position as in ReadLineage. Reasons and proposals are not asked for, so
    // those fields stay empty.
    const std::vector<QueryRows> answers = reader.LoadTogether(
        {RecordQuery(recordId), UndoOfSplitQuery(recordId), NewUnitsQuery(recordId),
         TotalsQuery(recordId), CopiedReserveRowsQuery(recordId, database::kDeletedRow),
         CopiedReserveRowsQuery(recordId, database::kInsertedRow)});
    const QueryRows& head = answers[0];
    // The number may belong to an undo or another kind of record, which is not a split. Emptiness
    // is tested first because there is no row 0 to read otherwise.
    if (head.Empty() || head.Text(0, "JLLX") != database::kSplitRecord) return std::nullopt;
    LineageSplit split = SplitOfHead(head, 0);
    if (!answers[1].Empty()) {
        split.undoRecordId = answers[1].Text(0, "CFJL_ID");
        split.undoneWhen = answers[1].Text(0, "CZSJ");
    }
    // The units must be in place before the inserted rows of answer 5 are matched to them further
    // down.
    for (std::size_t i = 0; i < answers[2].Size(); ++i)
        split.newUnits.push_back(NewUnitOf(answers[2], i));
    for (std::size_t i = 0; i < answers[3].Size(); ++i) AddTotalsTo(split, answers[3], i);
    for (std::size_t i = 0; i < answers[4].Size(); ++i)
        split.deletedRows.push_back(ReserveRowOf(answers[4], i));
    for (std::size_t i = 0; i < answers[5].Size(); ++i)
        for (LineageUnit& unit : split.newUnits)
            if (unit.unitId == answers[5].Text(i, "JSDY_ID"))
                unit.quantities = QuantitiesOf(answers[5], i);
    return split;
}

namespace {

// The column names are taken once and each row's texts follow in the same order, so the two are
// matched by position.
CopiedRows Copied(const QueryRows& rows) {
    CopiedRows copied;
    copied.columns = rows.Columns();
    for (std::size_t i = 0; i < rows.Size(); ++i) copied.rows.push_back(rows.Texts(i));
    return copied;
}

}  // namespace

// Serves splits and undos alike: unlike ReadSplitRecord it neither reads the head nor checks the
// kind of record. Where no history is kept, all four parts come back empty, without column names.
RecordRows ReadRecordRows(Tdm_Data& host, std::int32_t contextNo, const std::string& recordId) {
    RecordRows rows;
    if (!host.Database().KeepsSplitHistory()) return rows;
    QueryReader reader(
        host, contextNo,
        database::UnansweredQuery("读取拆分记录", database::NoAnswerWords::TryAgain));
    const std::vector<QueryRows> answers =
        reader.LoadTogether({CopiedReserveRowsQuery(recordId, database::kDeletedRow),
                             CopiedReserveRowsQuery(recordId, database::kInsertedRow),
                             CopiedUnitRowsQuery(recordId, database::kDeletedRow),
                             CopiedUnitRowsQuery(recordId, database::kInsertedRow)});
    rows.deletedReserveRows = Copied(answers[0]);
    rows.insertedReserveRows = Copied(answers[1]);
    rows.deletedUnitRows = Copied(answers[2]);
    rows.insertedUnitRows = Copied(answers[3]);
    return rows;
}

}  // namespace history
