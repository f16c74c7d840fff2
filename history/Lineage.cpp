// A unit's lineage read from the split records and, where there are none, from BDQ_ID.
#include "history/Lineage.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "history/RecordStatements.h"
#include "host/HostQuery.h"
#include "platform/ClientDataSet.h"

namespace history {
namespace {

// Far more than any real lineage; it only stops a loop through damaged BDQ_IDs.
constexpr std::size_t kMostSplits = 100000;
// QuantitiesOf reads by position, so the queries behind CopiedReserveRowsQuery and
// RowsSplitFromQuery must both deliver their columns in this order.
constexpr std::size_t kFirstQuantityOfRow = 3;  // AJCL43GA: JSDY_ID, YQT_ID, TJND, quantities

// Takes a number from a real, whole or text field. Text counts only when strtod consumes all of
// it: "12.5" gives 12.5, while "12.5t" and empty text give no value rather than zero.
std::optional<double> NumberOf(const platform::Field& field) {
    const platform::Value value = field.AsVariant();
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (text->empty()) return std::nullopt;
        char* end = nullptr;
        const double number = std::strtod(text->c_str(), &end);
        if (end && *end == '\0') return number;
    }
    return std::nullopt;
}

// Fifteen significant digits drop the noise of binary addition: 0.1 + 0.2 and 0.3 both become
// "0.3", though the doubles differ.
std::string TotalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Runs the queries and builds splits from their rows. All loads share the one data set rows_, so
// each Load replaces the rows of the one before, and every reference it has returned then shows
// the new rows. A method must copy what it needs from one query before it, or a helper it calls,
// starts the next.
class Reader {
public:
    Reader(Tdm_Data& host, std::int32_t contextNo) : host_(host), contextNo_(contextNo) {}

    // The query's rows; a query the database does not answer is a failure here.
    platform::ClientDataSet& Load(const std::string& sql) {
        if (!LoadQuery(host_, contextNo_, sql, rows_))
            throw std::runtime_error("读取拆分沿革时数据库没有回答查询。");
        rows_.First();
        return rows_;
    }

    // The splits whose heads the query gives (the head's columns and UNDONE_BY), whole.
    std::vector<LineageSplit> RecordedSplits(const std::string& sql) {
        std::vector<LineageSplit> splits;
        // The heads are read to the end before any split is filled, because FillRecorded loads
        // into the same data set and would cut this loop short.
        for (platform::ClientDataSet& heads = Load(sql); !heads.Eof(); heads.Next()) {
            LineageSplit split = FromHead(heads);
            split.undoRecordId = heads.FieldByName("UNDONE_BY").AsString();
            splits.push_back(std::move(split));
        }
        for (LineageSplit& split : splits) FillRecorded(split);
        return splits;
    }

    // Gives nothing when the ID is unknown or belongs to a record of another kind, such as an
    // undo.
    std::optional<LineageSplit> Record(const std::string& recordId) {
        platform::ClientDataSet& head = Load(RecordQuery(recordId));
        if (head.Eof() || head.FieldByName("JLLX").AsString() != database::kSplitRecord)
            return std::nullopt;
        LineageSplit split = FromHead(head);
        // From here head shows the undo's rows too, which is why FromHead has already copied the
        // head's fields. The undo is looked up separately here, where RecordedSplits reads it from
        // a column of its query.
        platform::ClientDataSet& undo = Load(UndoOfSplitQuery(recordId));
        if (!undo.Eof()) split.undoRecordId = undo.FieldByName("CFJL_ID").AsString();
        FillRecorded(split);
        return split;
    }

    // The splits of sourceUnitId seen only through BDQ_ID: its split units' rows that no record
    // accounts for, one split per statistics year.
    std::vector<LineageSplit> UnrecordedSplitsOf(const std::string& sourceUnitId,
                                                 const std::set<std::string>& recordedUnits) {
        // Collected in full first, since Unrecorded reuses the data set. The inner set folds a
        // unit's repeated rows into one entry, and the map puts the splits in the order of the
        // year's text.
        std::map<std::string, std::set<std::string>> unitsByYear;
        for (platform::ClientDataSet& rows = Load(UnitsSplitFromQuery(sourceUnitId)); !rows.Eof();
             rows.Next()) {
            const std::string unit = rows.FieldByName("JSDY_ID").AsString();
            if (!recordedUnits.contains(unit))
                unitsByYear[rows.FieldByName("TJND").AsString()].insert(unit);
        }
        std::vector<LineageSplit> splits;
        for (const auto& [year, units] : unitsByYear) {
            LineageSplit split = Unrecorded(sourceUnitId, year, &units);
            if (!split.newUnits.empty()) splits.push_back(std::move(split));
        }
        return splits;
    }

    // The split seen through BDQ_ID that made unitId, if its rows name a source.
    std::optional<LineageSplit> UnrecordedSplitMaking(const std::string& unitId) {
        // Only the first row counts: its source and year identify the split, even if the unit has
        // rows naming others.
        platform::ClientDataSet& sources = Load(SourcesOfUnitQuery(unitId));
        if (sources.Eof()) return std::nullopt;
        const std::string source = sources.FieldByName("BDQ_ID").AsString();
        const std::string year = sources.FieldByName("TJND").AsString();
        // With no filter the split lists every unit that came from this source in this year, so
        // the siblings of unitId appear as well.
        LineageSplit split = Unrecorded(source, year, nullptr);
        if (split.newUnits.empty()) return std::nullopt;
        return split;
    }

private:
    // Copies the columns common to both head queries. The undo's ID is left to the caller, which
    // gets it in its own way.
    static LineageSplit FromHead(platform::ClientDataSet& head) {
        LineageSplit split;
        split.recorded = true;
        split.recordId = head.FieldByName("CFJL_ID").AsString();
        split.when = head.FieldByName("CZSJ").AsString();
        split.osUser = head.FieldByName("CZYH").AsString();
        split.hostName = head.FieldByName("CZZJ").AsString();
        split.sessionRole = head.FieldByName("HHJS").AsString();
        split.currentRole = head.FieldByName("DQJS").AsString();
        split.sourceUnitId = head.FieldByName("JSDY_ID").AsString();
        split.year = head.FieldByName("TJND").AsString();
        split.apportionedUnitId = head.FieldByName("LYJSDY_ID").AsString();
        return split;
    }

    // Adds the units, their quantities, the totals and the time of the undo to a split made by
    // FromHead. recordId must be set, and undoRecordId too if the split was undone, because the
    // last step depends on it.
    void FillRecorded(LineageSplit& split) {
        for (platform::ClientDataSet& units = Load(NewUnitsQuery(split.recordId)); !units.Eof();
             units.Next()) {
            LineageUnit unit;
            unit.unitId = units.FieldByName("JSDY_ID").AsString();
            // The cast drops any fraction, so 33.9 would read as 33; a share without a number
            // leaves percent untouched.
            if (const std::optional<double> percent = NumberOf(units.FieldByName("ZBFL")))
                unit.percent = static_cast<std::int32_t>(*percent);
            split.newUnits.push_back(std::move(unit));
        }
        // The quantities come from a different query than the units, so they are gathered by unit
        // ID and matched afterwards. If a unit has several inserted rows, the last one read wins;
        // a unit with none keeps its quantities as they were.
        std::map<std::string, QuantityNumbers> written;
        for (platform::ClientDataSet& rows =
                 Load(CopiedReserveRowsQuery(split.recordId, database::kInsertedRow));
             !rows.Eof(); rows.Next())
            written[rows.FieldByName("JSDY_ID").AsString()] = QuantitiesOf(rows);
        for (LineageUnit& unit : split.newUnits)
            if (const auto found = written.find(unit.unitId); found != written.end())
                unit.quantities = found->second;
        // Each row holds one set of totals, and any kind other than the source's is taken as the
        // new units' totals. The columns are found by name here, so their order does not matter.
        for (platform::ClientDataSet& totals = Load(TotalsQuery(split.recordId)); !totals.Eof();
             totals.Next()) {
            QuantityNumbers values{};
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = NumberOf(totals.FieldByName(database::kReserveQuantities[i].name));
            if (totals.FieldByName("HJLX").AsString() == database::kSourceTotals)
                split.sourceTotals = values;
            else
                split.newTotals = values;
        }
        if (split.Undone()) {
            platform::ClientDataSet& undo = Load(RecordQuery(split.undoRecordId));
            if (!undo.Eof()) split.undoneWhen = undo.FieldByName("CZSJ").AsString();
        }
    }

    static QuantityNumbers QuantitiesOf(platform::ClientDataSet& rows) {
        QuantityNumbers values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = NumberOf(rows.Fields(static_cast<int>(kFirstQuantityOfRow + i)));
        return values;
    }

    // The split of source in year as the reserve rows show it; only: the units to take, or all.
    LineageSplit Unrecorded(const std::string& source, const std::string& year,
                            const std::set<std::string>* only) {
        // The split keeps no record ID, time or user, and its sourceTotals stay unset, so
        // TotalsDiffer reports no difference for it.
        LineageSplit split;
        split.sourceUnitId = source;
        split.year = year;
        for (platform::ClientDataSet& rows = Load(RowsSplitFromQuery(source, year)); !rows.Eof();
             rows.Next()) {
            LineageUnit unit;
            unit.unitId = rows.FieldByName("JSDY_ID").AsString();
            if (only && !only->contains(unit.unitId)) continue;
            unit.quantities = QuantitiesOf(rows);
            split.newUnits.push_back(std::move(unit));
        }
        split.newTotals = Sum(split.newUnits);
        return split;
    }

    // Adds each quantity over the units, skipping those without a value: 1.5, none and 2.5 give 4.
    // If no unit has a value the total has none either, which keeps "unknown" apart from a real
    // zero.
    static QuantityNumbers Sum(const std::vector<LineageUnit>& units) {
        QuantityNumbers totals{};
        for (std::size_t i = 0; i < totals.size(); ++i) {
            long double sum = 0;
            bool any = false;
            for (const LineageUnit& unit : units)
                if (unit.quantities[i]) {
                    sum += *unit.quantities[i];
                    any = true;
                }
            if (any) totals[i] = static_cast<double>(sum);
        }
        return totals;
    }

    Tdm_Data& host_;
    std::int32_t contextNo_;
    platform::ClientDataSet rows_{"lineage"};
};

// Units of undone splits are included, so that their reserve rows are not reported a second time
// as an unrecorded split.
std::set<std::string> UnitsOf(const std::vector<LineageSplit>& splits) {
    std::set<std::string> units;
    for (const LineageSplit& split : splits)
        for (const LineageUnit& unit : split.newUnits) units.insert(unit.unitId);
    return units;
}

}  // namespace

// Compares the totals as 15-digit text, so rounding left over from summing does not count as a
// difference.
bool SameTotal(const std::optional<double>& a, const std::optional<double>& b) {
    // A quantity without a value counts as none of it, as in the commit's review.
    return TotalText(a.value_or(0)) == TotalText(b.value_or(0));
}

// Without source totals there is nothing to compare, so the answer is false; otherwise one
// differing quantity is enough.
bool LineageSplit::TotalsDiffer() const {
    if (!sourceTotals) return false;
    for (std::size_t i = 0; i < newTotals.size(); ++i)
        if (!SameTotal((*sourceTotals)[i], newTotals[i])) return true;
    return false;
}

// Walks from the unit in both directions. If A was split into B and B into C, reading C lists in
// cameFrom the split of B, then that of A, nearest first; reading A lists in madeOf the split of
// A, then that of B.
Lineage ReadLineage(Tdm_Data& host, std::int32_t contextNo, const std::string& unitId) {
    Lineage lineage;
    lineage.unitId = unitId;
    lineage.keepsHistory = host.Database().KeepsSplitHistory();
    Reader reader(host, contextNo);

    // Up: the split that made the unit, then the one that made its source, and so on.
    std::set<std::string> visited = {unitId};
    for (std::string current = unitId; lineage.cameFrom.size() < kMostSplits;) {
        std::optional<LineageSplit> making;
        if (lineage.keepsHistory) {
            std::vector<LineageSplit> recorded =
                reader.RecordedSplits(SplitsMakingUnitQuery(current));
            // The newest that stands; an undone one only when nothing else made the unit.
            for (auto split = recorded.rbegin(); split != recorded.rend() && !making; ++split)
                if (!split->Undone()) making = std::move(*split);
            // Reached with every recorded split undone; the last in the query's order is taken.
            // None has been moved from, as making is still empty.
            if (!making && !recorded.empty()) making = std::move(recorded.back());
        }
        // BDQ_ID is consulted only when no record made the unit, so even an undone record takes
        // precedence over it.
        if (!making) making = reader.UnrecordedSplitMaking(current);
        if (!making) break;
        // The source's ID is copied before the split is moved into the list.
        current = making->sourceUnitId;
        lineage.cameFrom.push_back(std::move(*making));
        // The split that leads back to a unit already visited is still listed, and the walk then
        // ends. With B made from A and A from B, reading B gives two splits.
        if (!visited.insert(current).second) break;
    }

    // Down: the splits of the unit, then those of each unit they made that still stands.
    std::deque<std::string> sources = {unitId};
    // Each unit is queued at most once, so one reached by two routes, or a loop, is not expanded
    // again.
    std::set<std::string> seen = {unitId};
    // The limit is checked between sources, so the splits of the last source are still listed
    // whole.
    while (!sources.empty() && lineage.madeOf.size() < kMostSplits) {
        const std::string source = sources.front();
        sources.pop_front();
        std::vector<LineageSplit> splits;
        if (lineage.keepsHistory) splits = reader.RecordedSplits(SplitsOfSourceQuery(source));
        // UnitsOf runs once, before the loop adds to splits. Without a history it yields an empty
        // set, so every unit naming this source through BDQ_ID is taken.
        for (LineageSplit& unrecorded : reader.UnrecordedSplitsOf(source, UnitsOf(splits)))
            splits.push_back(std::move(unrecorded));
        for (LineageSplit& split : splits) {
            // An undone split is listed below, but its units are not followed. Their IDs are
            // queued before the split is moved away.
            if (!split.Undone())
                for (const LineageUnit& unit : split.newUnits)
                    if (seen.insert(unit.unitId).second) sources.push_back(unit.unitId);
            lineage.madeOf.push_back(std::move(split));
        }
    }
    return lineage;
}

std::optional<LineageSplit> ReadSplitRecord(Tdm_Data& host, std::int32_t contextNo,
                                            const std::string& recordId) {
    if (!host.Database().KeepsSplitHistory()) return std::nullopt;
    Reader reader(host, contextNo);
    return reader.Record(recordId);
}

namespace {

// Copies a query's result as text, whatever its columns are. The column names are taken from the
// field definitions, so they are present even when there are no rows, and each row's values stand
// in the same order.
CopiedRows Copied(Tdm_Data& host, std::int32_t contextNo, const std::string& sql) {
    platform::ClientDataSet rows("copies");
    if (!LoadQuery(host, contextNo, sql, rows))
        throw std::runtime_error("读取拆分记录时数据库没有回答查询。");
    CopiedRows copied;
    for (const platform::FieldDef& field : rows.FieldDefs()) copied.columns.push_back(field.name);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::vector<std::string>& row = copied.rows.emplace_back();
        for (int i = 0; i < rows.FieldCount(); ++i) row.push_back(rows.Fields(i).AsString());
    }
    return copied;
}

}  // namespace

// Without a split history all four sets stay empty. A query that fails throws, so the caller never
// receives a partly filled result.
RecordRows ReadRecordRows(Tdm_Data& host, std::int32_t contextNo, const std::string& recordId) {
    RecordRows rows;
    if (!host.Database().KeepsSplitHistory()) return rows;
    rows.deletedReserveRows =
        Copied(host, contextNo, CopiedReserveRowsQuery(recordId, database::kDeletedRow));
    rows.insertedReserveRows =
        Copied(host, contextNo, CopiedReserveRowsQuery(recordId, database::kInsertedRow));
    rows.deletedUnitRows =
        Copied(host, contextNo, CopiedUnitRowsQuery(recordId, database::kDeletedRow));
    rows.insertedUnitRows =
        Copied(host, contextNo, CopiedUnitRowsQuery(recordId, database::kInsertedRow));
    return rows;
}

}  // namespace history
