// A period's splits and undos read in one batch and summed per field.
#include "history/PeriodReport.h"

#include <chrono>
#include <map>
#include <set>

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SqlLiteralQuoting.h"
#include "history/ProposalsWithDecisions.h"
#include "history/QueryRows.h"
#include "history/RecordStatements.h"

namespace history {
namespace {

// One sentence serves the whole batch, because the queries of a report are sent together.
const std::string kNoAnswer =
    database::UnansweredQuery("读取期间的拆分", database::NoAnswerWords::TryAgain);

// Only the form YYYY-MM-DD passes. The digits are checked before the conversions, so std::stoi and
// std::stoul cannot throw on what reaches them.
std::optional<std::chrono::year_month_day> DayOf(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(std::stoi(text.substr(0, 4))),
                                          std::chrono::month(std::stoul(text.substr(5, 2))),
                                          std::chrono::day(std::stoul(text.substr(8, 2)))};
    // The form alone does not make a day: 2023-02-29 is refused here, while 2024-02-29 passes.
    if (!day.ok()) return std::nullopt;
    return day;
}

// Per quantity sum plus more; a quantity stays without a value while neither has one.
void AddTo(QuantityNumbers& sum, const QuantityNumbers& more) {
    for (std::size_t q = 0; q < sum.size(); ++q)
        if (more[q]) sum[q] = sum[q].value_or(0) + *more[q];
}

// A unit with rows in several years counts once: A in 2020, A in 2021 and B in 2020 give 2.
std::size_t DistinctUnits(const std::vector<ReserveRow>& rows) {
    std::set<std::string> units;
    for (const ReserveRow& row : rows) units.insert(row.unitId);
    return units.size();
}

// The recorded entries, whole, from the period's heads, new units, totals and copies.
std::vector<PeriodEntry> RecordedEntries(const QueryRows& heads, const QueryRows& units,
                                         const QueryRows& totals, const QueryRows& copies) {
    // The heads are read first and make the entries; the other answers are then attached by record
    // number. The map keeps indexes rather than pointers, because the vector may move its elements
    // while it grows.
    std::vector<PeriodEntry> entries;
    std::map<std::string, std::size_t> byRecord;
    for (std::size_t i = 0; i < heads.Size(); ++i) {
        PeriodEntry& entry = entries.emplace_back();
        entry.recorded = true;
        entry.undo = heads.Text(i, "JLLX") == database::kUndoRecord;
        entry.undoneRecordId = heads.Text(i, "CXJL_ID");
        entry.split = SplitOfHead(heads, i);
        LineageSplit& split = entry.split;
        byRecord.emplace(split.recordId, entries.size() - 1);
    }
    // A row whose record has no head gives null and is skipped by the loops below. The pointer
    // stays good because no entry is added after the first loop.
    const auto entryOf = [&](const QueryRows& rows, std::size_t i) -> PeriodEntry* {
        const auto found = byRecord.find(rows.Text(i, "CFJL_ID"));
        return found == byRecord.end() ? nullptr : &entries[found->second];
    };
    for (std::size_t i = 0; i < units.Size(); ++i)
        if (PeriodEntry* entry = entryOf(units, i))
            entry->split.newUnits.push_back(NewUnitOf(units, i));
    for (std::size_t i = 0; i < totals.Size(); ++i)
        if (PeriodEntry* entry = entryOf(totals, i)) AddTotalsTo(entry->split, totals, i);
    for (std::size_t i = 0; i < copies.Size(); ++i)
        if (PeriodEntry* entry = entryOf(copies, i)) {
            // The field comes from the first copy that names one. A record without such a copy
            // keeps an empty field and is summed under that empty name.
            if (entry->fieldId.empty()) entry->fieldId = copies.Text(i, "YQT_ID");
            // Rows the record deleted go to the split; copies of any other kind are taken as rows
            // an undo put back.
            if (copies.Text(i, "HLX") == database::kDeletedRow)
                entry->split.deletedRows.push_back(ReserveRowOf(copies, i));
            else
                entry->restoredRows.push_back(ReserveRowOf(copies, i));
        }
    // The counting waits until every copy is attached. An undo creates the units whose rows it
    // restored, a split those listed as its new units.
    for (PeriodEntry& entry : entries) {
        entry.unitsRemoved = DistinctUnits(entry.split.deletedRows);
        entry.unitsCreated =
            entry.undo ? DistinctUnits(entry.restoredRows) : entry.split.newUnits.size();
    }
    return entries;
}

// The splits seen only through BDQ_ID: the rows that stand first, then those a record deleted
// (the oldest copy), one split per field, source and year.
std::vector<PeriodEntry> UnrecordedEntries(const std::vector<const QueryRows*>& answers) {
    // The field is part of the key, so equal source names in two fields make two splits, and the
    // year, so one source split in two years makes two as well.
    std::map<std::tuple<std::string, std::string, std::string>,
             std::map<std::string, std::pair<std::string, ReserveRow>>>
        splits;  // (field, source, year) → unit → (field, row)
    for (const QueryRows* rows : answers)
        for (std::size_t i = 0; i < rows->Size(); ++i) {
            ReserveRow row = ReserveRowOf(*rows, i);
            // A row that names no source unit did not come from a split.
            if (row.sourceUnitId.empty()) continue;
            const std::string field = rows->Text(i, "YQT_ID");
            auto& units = splits[{field, row.sourceUnitId, row.year}];
            // try_emplace keeps the first row seen for a unit, so the order of the answers
            // matters: if a unit stands with 40 and an older copy says 60, 40 is used. Passing the
            // copies before the standing rows would reverse that.
            units.try_emplace(row.unitId, field, std::move(row));
        }
    std::vector<PeriodEntry> entries;
    // The map yields the splits sorted by field, source and year. recorded and undo are not set
    // here; AddToField relies on their defaults to count these entries as unrecorded.
    for (const auto& [key, units] : splits) {
        PeriodEntry& entry = entries.emplace_back();
        entry.fieldId = std::get<0>(key);
        entry.split.sourceUnitId = std::get<1>(key);
        entry.split.year = std::get<2>(key);
        std::vector<ReserveRow> rows;
        for (const auto& [unitId, fieldAndRow] : units) {
            LineageUnit& unit = entry.split.newUnits.emplace_back();
            unit.unitId = unitId;
            unit.quantities = fieldAndRow.second.quantities;
            rows.push_back(fieldAndRow.second);
        }
        // There are no recorded totals to read for such a split, so its total is the sum of the
        // rows found.
        entry.split.newTotals = SumOf(rows);
        entry.unitsCreated = units.size();
    }
    return entries;
}

// The proposals of the period on record a, as PeriodRecordsCondition picks splits: by CZSJ, and
// by the field of the rows the proposal copied or, for an undo's, its split copied.
std::string PeriodProposalsCondition(const Period& period) {
    using database::SqlLiteralQuoting;
    // The neutral first condition lets each part below start with " and ", and leaves a valid
    // condition when the period sets no limits.
    std::string condition = "1=1";
    if (!period.from.empty()) condition += " and a.CZSJ>=" + SqlLiteralQuoting(period.from);
    // The end is exclusive and one day later, so that times within the last day are included: a
    // period to 2024-01-31 asks for CZSJ before 2024-02-01.
    if (!period.to.empty()) condition += " and a.CZSJ<" + SqlLiteralQuoting(DayAfter(period.to));
    if (!period.field.empty())
        condition +=
            " and exists (select 1 from AJCL49GA f where (f.CFJL_ID=a.CFJL_ID or "
            "f.CFJL_ID=a.CXJL_ID) and f.YQT_ID=" +
            SqlLiteralQuoting(period.field) + ")";
    return condition;
}

// The unit counts are added for every entry, but its quantities go to one group only: undo,
// unrecorded or recorded. The undo is tested first, because undos are recorded too and would
// otherwise be counted as splits.
void AddToField(FieldSums& sums, const PeriodEntry& entry) {
    sums.unitsRemoved += entry.unitsRemoved;
    sums.unitsCreated += entry.unitsCreated;
    const LineageSplit& split = entry.split;
    if (entry.undo) {
        ++sums.undos;
        AddTo(sums.undoRestored, SumOf(entry.restoredRows));
        AddTo(sums.undoRemoved, SumOf(split.deletedRows));
        return;
    }
    if (!entry.recorded) {
        ++sums.unrecordedSplits;
        AddTo(sums.unrecordedNewUnits, split.newTotals);
        return;
    }
    // The apportioned sum takes the recorded source totals and, failing them, the deleted row that
    // was apportioned. A split without a known base adds nothing to baseUsed but still adds its
    // new units, so the two sums may cover different splits.
    ++sums.recordedSplits;
    AddTo(sums.before, SumOf(split.deletedRows));
    if (split.sourceTotals)
        AddTo(sums.apportioned, *split.sourceTotals);
    else if (const ReserveRow* row = split.ApportionedRow())
        AddTo(sums.apportioned, row->quantities);
    if (split.BaseUsed()) AddTo(sums.baseUsed, *split.BaseUsed());
    AddTo(sums.newUnits, split.newTotals);
    AddTo(sums.removedWithoutSuccessor, SumOf(split.RemovedWithoutSuccessor()));
}

}  // namespace

std::size_t PeriodReport::ProposalsIn(ProposalState state) const {
    std::size_t count = 0;
    for (const Proposal& proposal : proposals) count += proposal.State() == state ? 1 : 0;
    return count;
}

bool IsDay(const std::string& text) {
    return DayOf(text).has_value();
}

// The text must be one IsDay accepts, since the parsed day is used unchecked. Going through
// sys_days carries over months and years: 2023-12-31 gives 2024-01-01, and 2024-02-28 gives
// 2024-02-29.
std::string DayAfter(const std::string& day) {
    const std::chrono::year_month_day next{std::chrono::sys_days(*DayOf(day)) +
                                           std::chrono::days(1)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(next.year()),
                  static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
    return text;
}

// A value missing on one side counts as 0, so 100 less nothing gives 100; a quantity missing on
// both sides stays missing.
QuantityNumbers Less(const QuantityNumbers& a, const QuantityNumbers& b) {
    QuantityNumbers difference{};
    for (std::size_t q = 0; q < a.size(); ++q)
        if (a[q] || b[q])
            difference[q] =
                static_cast<double>(static_cast<long double>(a[q].value_or(0)) - b[q].value_or(0));
    return difference;
}

PeriodReport ReadPeriodReport(Tdm_Data& host, std::int32_t contextNo, const Period& period) {
    PeriodReport report;
    report.period = period;
    report.keepsHistory = host.Database().KeepsSplitHistory();
    // The answers are later picked by position, so the order of the queries is fixed: 0 is the
    // unrecorded rows, and with a history 1 to 4 are heads, new units, totals and copies and 5 the
    // deleted copies. Queries 0 and 5 receive only the field, not the period's days.
    std::vector<std::string> queries = {UnrecordedRowsQuery(period.field, report.keepsHistory)};
    if (report.keepsHistory) {
        const std::string ofPeriod = PeriodRecordsCondition(
            period.from, period.to.empty() ? std::string() : DayAfter(period.to), period.field);
        for (std::string query : {PeriodHeadsQuery(ofPeriod), PeriodNewUnitsQuery(ofPeriod),
                                  PeriodTotalsQuery(ofPeriod), PeriodCopiesQuery(ofPeriod),
                                  UnrecordedDeletedCopiesQuery(period.field)})
            queries.push_back(std::move(query));
    }
    // Proposals in the same batch, and only where the database takes them.
    report.takesProposals = report.keepsHistory && host.Database().TakesProposals();
    // Taken before the proposal queries are added, so it points at the first of them. They are
    // asked only with a history, hence their answers are 6, 7 and 8.
    const std::size_t firstProposalQuery = queries.size();
    if (report.takesProposals)
        for (std::string query : ProposalsWithDecisionsQueries(PeriodProposalsCondition(period)))
            queries.push_back(std::move(query));
    const std::vector<QueryRows> answers =
        QueryReader(host, contextNo, kNoAnswer).LoadTogether(queries);
    if (report.takesProposals)
        report.proposals =
            ProposalsFromAnswers(answers[firstProposalQuery], answers[firstProposalQuery + 1],
                                 answers[firstProposalQuery + 2]);

    if (report.keepsHistory)
        report.entries = RecordedEntries(answers[1], answers[2], answers[3], answers[4]);
    // The standing rows must come before the deleted copies, because UnrecordedEntries keeps the
    // first row it meets for a unit. The pointers refer into answers, which lives until the
    // function ends.
    std::vector<const QueryRows*> unrecordedRows = {&answers[0]};
    if (report.keepsHistory) unrecordedRows.push_back(&answers[5]);
    for (PeriodEntry& entry : UnrecordedEntries(unrecordedRows))
        report.entries.push_back(std::move(entry));

    // Summing comes last, over recorded and unrecorded entries alike. The map makes one sum per
    // field and hands them over sorted by field ID.
    std::map<std::string, FieldSums> fields;
    for (const PeriodEntry& entry : report.entries) {
        FieldSums& sums = fields[entry.fieldId];
        sums.fieldId = entry.fieldId;
        AddToField(sums, entry);
    }
    for (auto& [id, sums] : fields) report.fields.push_back(std::move(sums));
    return report;
}

}  // namespace history
