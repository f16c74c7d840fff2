#include "ReadBack.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "RowTexts.h"

namespace split {
namespace {

std::string InQuotes(const std::string& text) {
    return "“" + text + "”";
}

[[noreturn]] void Mismatch(const std::string& what) {
    throw ReadBackMismatch("写入后读回的数据与写入的不一致（" + what +
                           "）。储量数据库可能已损坏，或有其他程序同时修改了这些单元。"
                           "请检查数据库（integrity_check）后重新打开本窗口。");
}

std::vector<RowTexts> Read(Tdm_Data& host, std::int32_t contextNo, const std::string& sql) {
    const QString packet = host.RunSQL(contextNo, sql, true);
    if (packet.isEmpty()) Mismatch("数据库没有回答读回的查询");
    return RowsOfPacket(packet.toStdString());
}

// A new unit's row as the source rows query shows it: ID, the five attributes, the quantities.
RowTexts LineageRow(const MasterValues& master, const NewUnitRow& unit) {
    RowTexts row{unit.unitId};
    for (std::size_t i = 0; i < database::kUnitAttributes.size(); ++i) row.push_back(master[i]);
    for (const std::string& quantity : unit.quantities) row.push_back(quantity);
    return row;
}

// The same values; an engine may give a number back as text.
bool SameRow(const RowTexts& a, const RowTexts& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ComparableText(a[i]) != ComparableText(b[i])) return false;
    return true;
}

// One statement's rows, by their first value, the unit ID.
std::unordered_map<std::string, std::vector<RowTexts>> ById(std::vector<RowTexts> rows) {
    std::unordered_map<std::string, std::vector<RowTexts>> byId;
    byId.reserve(rows.size());
    for (RowTexts& row : rows) {
        if (row.empty()) Mismatch("读回的行没有列");
        std::string id = row.front();
        byId[std::move(id)].push_back(std::move(row));
    }
    return byId;
}

// Every unit of the chunk has exactly the one row written for it, and the answer holds no row of
// any other unit.
void CheckChunk(const std::vector<RowTexts>& answer, std::span<const std::string> ids,
                std::span<const RowTexts> written, const std::string& whatOfUnit) {
    auto byId = ById(answer);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto found = byId.find(ids[i]);
        if (found == byId.end() || found->second.size() != 1 ||
            !SameRow(found->second.front(), written[i]))
            Mismatch("新单元" + InQuotes(ids[i]) + whatOfUnit);
        byId.erase(found);
    }
    if (!byId.empty())
        Mismatch("读回新单元" + whatOfUnit + "时得到了计算单元" + InQuotes(byId.begin()->first) +
                 "的行");
}

// The same rows in any order, each matched once: a unit's rows of several years are told apart
// by their values.
bool SameLineage(std::vector<RowTexts> answer, const std::vector<RowTexts>& expected) {
    if (answer.size() != expected.size()) return false;
    auto byId = ById(std::move(answer));
    for (const RowTexts& row : expected) {
        const auto found = byId.find(row.front());
        if (found == byId.end()) return false;
        std::vector<RowTexts>& candidates = found->second;
        const auto match = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const RowTexts& c) { return SameRow(c, row); });
        if (match == candidates.end()) return false;
        if (match != candidates.end() - 1) *match = std::move(candidates.back());
        candidates.pop_back();
    }
    return true;
}

}  // namespace

void ReadBackCommit(Tdm_Data& host, std::int32_t contextNo, const SourceSnapshot& snapshot,
                    const MasterValues& master, const std::vector<NewUnitRow>& newUnits,
                    const std::string& pickedUnitId) {
    std::vector<RowTexts> lineage;
    for (const RowTexts& row : RowsOfPacket(snapshot.packet))
        if (pickedUnitId.empty() || row.front() != pickedUnitId) lineage.push_back(row);

    std::vector<std::string> ids;
    std::vector<RowTexts> unitRows;
    ids.reserve(newUnits.size());
    unitRows.reserve(newUnits.size());
    for (const NewUnitRow& unit : newUnits) {
        ids.push_back(unit.unitId);
        RowTexts unitRow{unit.unitId};
        unitRow.insert(unitRow.end(), master.begin(), master.end());
        unitRows.push_back(std::move(unitRow));
        lineage.push_back(LineageRow(master, unit));
    }
    const std::span<const RowTexts> reserveRows(lineage.end() - newUnits.size(), lineage.end());

    // A few statements of many IDs each, instead of one per unit: the same indexes answer them.
    for (std::size_t first = 0; first < ids.size(); first += kUnitIdsPerStatement) {
        const std::size_t count = std::min(kUnitIdsPerStatement, ids.size() - first);
        const std::span<const std::string> chunk(ids.data() + first, count);
        CheckChunk(Read(host, contextNo, UnitRowsQuery(chunk)), chunk,
                   std::span<const RowTexts>(unitRows).subspan(first, count), "在AJCL41A中的行");
        CheckChunk(Read(host, contextNo, UnitsReserveRowsQuery(chunk)), chunk,
                   reserveRows.subspan(first, count), "在AJCL43GA中的储量记录");
    }

    if (!SameLineage(Read(host, contextNo, SourceRowsQuery(snapshot.sourceUnitId, snapshot.year)),
                     lineage))
        Mismatch("源单元" + InQuotes(snapshot.sourceUnitId) + "及从它拆出的单元的储量记录");
}

}  // namespace split
