#include "ReadBack.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include <QByteArray>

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

// The rows of a read-back query as values: each is compared with what was written without a text
// being made of it first.
std::vector<RowValues> Read(Tdm_Data& host, std::int32_t contextNo, const std::string& sql) {
    const QString packet = host.RunSQL(contextNo, sql, true);
    if (packet.isEmpty()) Mismatch("数据库没有回答读回的查询");
    const QByteArray utf8 = packet.toUtf8();
    return ValueRowsOfPacket(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A new unit's row as the source rows query shows it: ID, the five attributes, the quantities.
RowTexts LineageRow(const MasterValues& master, const NewUnitRow& unit) {
    RowTexts row{unit.unitId};
    for (std::size_t i = 0; i < database::kUnitAttributes.size(); ++i) row.push_back(master[i]);
    for (const std::string& quantity : unit.quantities) row.push_back(quantity);
    return row;
}

// The same values; an engine may give a number back as text.
bool SameRow(const RowValues& read, const RowTexts& written) {
    if (read.size() != written.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!SameValue(read[i], written[i])) return false;
    return true;
}

// An answer's rows by their first value, the unit ID: for each ID its first row and how many it
// has, the rows of one ID chained through next.
class RowsById {
public:
    explicit RowsById(const std::vector<RowValues>& rows) : next_(rows.size(), kNone) {
        ids_.reserve(rows.size());  // the keys view into ids_: it must not grow again
        firstOf_.reserve(rows.size());
        for (std::size_t r = rows.size(); r-- > 0;) {
            if (rows[r].empty()) Mismatch("读回的行没有列");
            ids_.push_back(FieldText(rows[r].front()));
            auto [slot, fresh] = firstOf_.try_emplace(ids_.back(), Slot{r, 0});
            if (!fresh) {
                next_[r] = slot->second.first;
                slot->second.first = r;
            }
            ++slot->second.count;
        }
    }
    struct Slot {
        std::size_t first;
        std::size_t count;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The rows of id; nullptr when it has none.
    const Slot* Find(const std::string& id) const {
        const auto found = firstOf_.find(id);
        return found == firstOf_.end() ? nullptr : &found->second;
    }
    std::size_t Next(std::size_t row) const { return next_[row]; }
    void Forget(const std::string& id) { firstOf_.erase(id); }
    // An ID still known, or nothing when every one was forgotten.
    std::optional<std::string> AnyLeft() const {
        if (firstOf_.empty()) return std::nullopt;
        return std::string(firstOf_.begin()->first);
    }

private:
    std::vector<std::string> ids_;
    std::unordered_map<std::string_view, Slot> firstOf_;
    std::vector<std::size_t> next_;
};

// Every unit of the chunk has exactly the one row written for it, and the answer holds no row of
// any other unit.
void CheckChunk(const std::vector<RowValues>& answer, std::span<const std::string> ids,
                std::span<const RowTexts> written, const std::string& whatOfUnit) {
    RowsById byId(answer);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const RowsById::Slot* rows = byId.Find(ids[i]);
        if (!rows || rows->count != 1 || !SameRow(answer[rows->first], written[i]))
            Mismatch("新单元" + InQuotes(ids[i]) + whatOfUnit);
        byId.Forget(ids[i]);
    }
    if (const std::optional<std::string> other = byId.AnyLeft())
        Mismatch("读回新单元" + whatOfUnit + "时得到了计算单元" + InQuotes(*other) + "的行");
}

// The same rows in any order, each matched once: a unit's rows of several years are told apart
// by their values.
bool SameLineage(const std::vector<RowValues>& answer, const std::vector<RowTexts>& expected) {
    if (answer.size() != expected.size()) return false;
    const RowsById byId(answer);
    std::vector<bool> matched(answer.size(), false);
    for (const RowTexts& row : expected) {
        const RowsById::Slot* rows = byId.Find(row.front());
        if (!rows) return false;
        std::size_t r = rows->first;
        while (r != RowsById::kNone && (matched[r] || !SameRow(answer[r], row))) r = byId.Next(r);
        if (r == RowsById::kNone) return false;
        matched[r] = true;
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
