#include "ReadBack.h"

#include <algorithm>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "RowTexts.h"
#include "database/FailureSentences.h"
#include "platform/QuotedName.h"
#include "platform/XmlPacket.h"

namespace split {
namespace {

const std::string kNoAnswer =
    database::UnansweredQuery("核对写入结果", database::NoAnswerWords::Phrase);

using platform::Quoted;

const std::string kReserveRowsOfUnit = "在AJCL43GA中的储量记录";

[[noreturn]] void Mismatch(const std::string& what) {
    throw ReadBackMismatch("写入后核对时发现数据库中的数据与写入的不一致（" + what +
                           "）。储量数据库可能已损坏，或有其他程序同时修改了这些单元。"
                           "请管理员检查数据库是否完好后重新打开本窗口。");
}

// The rows of a read-back answer as a loaded packet holds them: each value is compared with what
// was written without a Value or a text being made of it first.
platform::PacketRows Rows(const std::string& packet) {
    if (packet.empty()) Mismatch(kNoAnswer);
    return platform::ReadCompactPacket(packet).rows;
}

// The packet of one query asked alone, as the host's 8-bit text: no wide copy made and turned back.
platform::PacketRows Read(Tdm_Data& host, std::int32_t contextNo, const std::string& sql) {
    return Rows(host.RunSQLUtf8(contextNo, sql, true));
}

// A row as written, in the column order of the query that reads it back: the unit ID, then the
// values of up to two lists (the master values, or the unit attributes and the quantities). It
// views what it is made of.
struct WrittenRow {
    const std::string* id = nullptr;
    std::span<const std::string> first;
    std::span<const std::string> second;

    std::size_t size() const { return 1 + first.size() + second.size(); }
};

// A reserve row as the working set loaded it (ID, the five attributes, the quantities), as the
// lineage read-back shows it: the ID and the quantities.
WrittenRow QuantitiesOfRow(const RowTexts& row) {
    constexpr std::size_t kFirstQuantity = 1 + database::kUnitAttributes.size();
    const std::span<const std::string> values(row);
    return {&row.front(), values.size() > kFirstQuantity ? values.subspan(kFirstQuantity)
                                                         : values.subspan(1),
            {}};
}

// The row's unit ID is id as its field text, as the rows are told apart by their IDs below.
bool IdIs(const platform::PacketRows& read, std::size_t r, const std::string& id) {
    if (read.FieldCount() == 0) return false;
    const platform::PacketRows::Cell& cell = read.At(r, 0);
    if (cell.kind() == platform::PacketRows::Kind::Text) return cell.view() == id;
    return FieldText(read.ValueAt(r, 0)) == id;
}

// The same values; an engine may give a number back as text.
bool SameRow(const platform::PacketRows& read, std::size_t r, const WrittenRow& written) {
    if (read.FieldCount() != written.size()) return false;
    if (!SameCell(read, r, 0, *written.id)) return false;
    std::size_t field = 1;
    for (const std::string& value : written.first)
        if (!SameCell(read, r, field++, value)) return false;
    for (const std::string& value : written.second)
        if (!SameCell(read, r, field++, value)) return false;
    return true;
}

// An answer's rows by their first value, the unit ID: for each ID its first row and how many it
// has, the rows of one ID chained through next.
class RowsById {
public:
    explicit RowsById(const platform::PacketRows& rows) : next_(rows.RowCount(), kNone) {
        if (rows.RowCount() > 0 && rows.FieldCount() == 0)
            Mismatch("核对写入结果时数据库答复的行没有列");
        firstOf_.reserve(rows.RowCount());
        for (std::size_t r = rows.RowCount(); r-- > 0;) {
            auto [slot, fresh] = firstOf_.try_emplace(IdOf(rows, r), Slot{r, 0});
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
    const Slot* Find(std::string_view id) const {
        const auto found = firstOf_.find(id);
        return found == firstOf_.end() ? nullptr : &found->second;
    }
    std::size_t Next(std::size_t row) const { return next_[row]; }

private:
    // The row's unit ID as its field text; a text is viewed where the packet holds it.
    std::string_view IdOf(const platform::PacketRows& rows, std::size_t r) {
        const platform::PacketRows::Cell& cell = rows.At(r, 0);
        if (cell.kind() == platform::PacketRows::Kind::Text) return cell.view();
        return converted_.emplace_back(FieldText(rows.ValueAt(r, 0)));
    }

    std::deque<std::string> converted_;  // the keys view into it: its texts never move
    std::unordered_map<std::string_view, Slot> firstOf_;
    std::vector<std::size_t> next_;
};

// Every unit of the chunk has exactly the one row written for it, and the answer holds no row of
// any other unit.
void CheckChunk(const platform::PacketRows& answer, std::span<const std::string> ids,
                std::span<const WrittenRow> written, const std::string& whatOfUnit) {
    // The IDs are distinct: an answer that holds, row by row, exactly the rows written is right
    // as it stands; one that does not is told apart below.
    bool inOrder = answer.RowCount() == ids.size();
    for (std::size_t i = 0; inOrder && i < ids.size(); ++i)
        inOrder = IdIs(answer, i, ids[i]) && SameRow(answer, i, written[i]);
    if (inOrder) return;

    const RowsById byId(answer);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const RowsById::Slot* rows = byId.Find(ids[i]);
        if (!rows || rows->count != 1 || !SameRow(answer, rows->first, written[i]))
            Mismatch("新单元" + Quoted(ids[i]) + whatOfUnit);
    }
    // Each unit of the chunk has one row: any further row is another unit's.
    const std::unordered_set<std::string_view> chunk(ids.begin(), ids.end());
    for (std::size_t r = 0; r < answer.RowCount(); ++r) {
        const std::string id = FieldText(answer.ValueAt(r, 0));
        if (!chunk.contains(id))
            Mismatch("核对新单元" + whatOfUnit + "时数据库给出了计算单元" + Quoted(id) + "的行");
    }
}

// The same rows in any order, each matched once: a unit's rows of several years are told apart
// by their values. unmatched: the first expected row the answer lacks, if there is one.
bool SameLineage(const platform::PacketRows& answer, const std::vector<WrittenRow>& expected,
                 const WrittenRow*& unmatched) {
    unmatched = nullptr;
    const bool sameCount = answer.RowCount() == expected.size();
    // Row by row the same: the same rows.
    bool inOrder = sameCount;
    for (std::size_t r = 0; inOrder && r < expected.size(); ++r)
        inOrder = IdIs(answer, r, *expected[r].id) && SameRow(answer, r, expected[r]);
    if (inOrder) return true;

    const RowsById byId(answer);
    std::vector<bool> matched(answer.RowCount(), false);
    for (const WrittenRow& row : expected) {
        const RowsById::Slot* rows = byId.Find(*row.id);
        std::size_t r = rows ? rows->first : RowsById::kNone;
        while (r != RowsById::kNone && (matched[r] || !SameRow(answer, r, row))) r = byId.Next(r);
        if (r == RowsById::kNone) {
            unmatched = &row;
            return false;
        }
        matched[r] = true;
    }
    return sameCount;
}

// The chunk's units have exactly as many AJCL43GA rows as units, each of the year written (the
// snapshot's: the commit refuses another) with the source in BDQ_ID.
// With the lineage answer holding each new unit's written row once, no other row can sit under a
// new unit's ID. Counting rows instead of reading them spares a second read of the rows the
// lineage already shows; only when the count differs are the rows read, to name the unit.
bool ChunkRowCountIsRight(Tdm_Data& host, std::int32_t contextNo, const std::string& countPacket,
                          std::span<const std::string> chunk, std::span<const WrittenRow> written) {
    const platform::PacketRows counts = Rows(countPacket);
    const std::string units = std::to_string(chunk.size());
    if (counts.RowCount() == 1 && counts.FieldCount() == 2 &&
        FieldText(counts.ValueAt(0, 0)) == units && FieldText(counts.ValueAt(0, 1)) == units)
        return true;
    CheckChunk(Read(host, contextNo, UnitsReserveRowsQuery(chunk)), chunk, written,
               kReserveRowsOfUnit);
    return false;
}

// The new units' IDs, the chunks of them one statement asks for.
std::vector<std::span<const std::string>> Chunks(const std::vector<std::string>& ids) {
    std::vector<std::span<const std::string>> chunks;
    for (std::size_t first = 0; first < ids.size(); first += kUnitIdsPerStatement)
        chunks.emplace_back(ids.data() + first, std::min(kUnitIdsPerStatement, ids.size() - first));
    return chunks;
}

std::vector<std::string> IdsOf(const std::vector<NewUnitRow>& newUnits) {
    std::vector<std::string> ids;
    ids.reserve(newUnits.size());
    for (const NewUnitRow& unit : newUnits) ids.push_back(unit.unitId);
    return ids;
}

}  // namespace

std::vector<std::string> ReadBackQueries(const SourceSnapshot& snapshot, const MasterValues& master,
                                         const std::vector<NewUnitRow>& newUnits) {
    // A few statements of many IDs each, instead of one per unit: the same indexes answer them.
    const std::vector<std::string> ids = IdsOf(newUnits);
    std::vector<std::string> queries;
    for (const std::span<const std::string> chunk : Chunks(ids)) {
        queries.push_back(UnitRowsCheckQuery(chunk, master));
        queries.push_back(UnitsReserveRowCountQuery(chunk, snapshot.year, snapshot.sourceUnitId));
    }
    queries.push_back(LineageQuantitiesQuery(snapshot.sourceUnitId));
    return queries;
}

void CheckReadBack(Tdm_Data& host, std::int32_t contextNo, std::span<const std::string> answers,
                   const SourceSnapshot& snapshot, const MasterValues& master,
                   const std::vector<NewUnitRow>& newUnits, const std::string& pickedUnitId) {
    const std::vector<RowTexts> sourceRows = RowsOfPacket(snapshot.packet);
    std::vector<WrittenRow> lineage;
    lineage.reserve(sourceRows.size() + newUnits.size());
    for (const RowTexts& row : sourceRows)
        if (pickedUnitId.empty() || row.front() != pickedUnitId)
            lineage.push_back(QuantitiesOfRow(row));

    // A new unit's reserve row as the units' reserve rows query shows it (ID, the five attributes,
    // the quantities), read only when their count differs, to name the unit.
    const std::span<const std::string> attributes(master.data(), database::kUnitAttributes.size());
    std::vector<WrittenRow> reserveRows;
    reserveRows.reserve(newUnits.size());
    // A new unit's AJCL41A row as the database judges it against the written master values.
    static const std::string kSame = "1";
    std::vector<WrittenRow> unitRows;
    unitRows.reserve(newUnits.size());
    for (const NewUnitRow& unit : newUnits) {
        unitRows.push_back({&unit.unitId, std::span<const std::string>(&kSame, 1), {}});
        reserveRows.push_back({&unit.unitId, attributes, unit.quantities});
        lineage.push_back({&unit.unitId, unit.quantities, {}});
    }

    const std::vector<std::string> ids = IdsOf(newUnits);
    const std::vector<std::span<const std::string>> chunks = Chunks(ids);
    if (answers.size() != 2 * chunks.size() + 1) Mismatch(kNoAnswer);
    bool rowCountsRight = true;
    std::size_t first = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const std::span<const std::string> chunk = chunks[c];
        CheckChunk(Rows(answers[2 * c]), chunk,
                   std::span<const WrittenRow>(unitRows).subspan(first, chunk.size()),
                   "在AJCL41A中的行");
        if (!ChunkRowCountIsRight(host, contextNo, answers[2 * c + 1], chunk,
                                  std::span<const WrittenRow>(reserveRows).subspan(first, chunk.size())))
            rowCountsRight = false;
        first += chunk.size();
    }

    const WrittenRow* unmatched = nullptr;
    // The lineage's quantities: the new units' attributes are their AJCL41A rows, checked above.
    if (!SameLineage(Rows(answers.back()), lineage, unmatched)) {
        const std::size_t firstNewRow = lineage.size() - newUnits.size();
        if (unmatched && static_cast<std::size_t>(unmatched - lineage.data()) >= firstNewRow)
            Mismatch("新单元" + Quoted(*unmatched->id) + kReserveRowsOfUnit);
        Mismatch("源单元" + Quoted(snapshot.sourceUnitId) + "及从它拆出的单元的储量记录");
    }
    // The rows the count found are not all the new units' written rows: a row the lineage does not
    // show sits under a new unit, or a written row's year differs (the lineage shows no year).
    if (!rowCountsRight) Mismatch("新单元在AJCL43GA中的储量记录的行数、统计年度或BDQ_ID");
}

}  // namespace split
