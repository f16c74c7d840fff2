#include "Numbering.h"

#include <set>
#include <string_view>

#include "FailureWording.h"
#include "HostQuery.h"
#include "Refusal.h"
#include "Statements.h"
#include "database/DatabaseError.h"
#include "database/OracleDialect.h"

namespace split {
namespace {

constexpr std::int32_t kHighestSequence = 999;  // three digits in a unit ID

// The sequence of a numbered ID (characters 12 to 14), or -1 when they are not three digits.
int SequenceOf(const std::string& id) {
    if (id.size() != 14) return -1;
    int sequence = 0;
    for (std::size_t i = 11; i < 14; ++i) {
        if (id[i] < '0' || id[i] > '9') return -1;
        sequence = sequence * 10 + (id[i] - '0');
    }
    return sequence;
}

// Refuses, before anything is listed, a split count that would number past sequence 999: the
// numbering statement would cut "1000" to "100" and list a lower or a repeated ID. The same
// statement with counter 0 gives the greatest stored ID itself. Returns false on no answer.
bool CheckSequenceRoom(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                       const std::string& sourceUnitId, const std::string& year,
                       std::int32_t splitCount) {
    if (!LoadQuery(host, contextNo, NumberingQuery(sourceUnitId, year, "0"), cdsnew)) return false;
    const std::string highestId = cdsnew.FieldByName("JG").AsString();
    const int highest = highestId.empty() ? 0 : SequenceOf(highestId);
    if (highest < 0) return true;  // not a numbered ID: nothing to reason about
    const std::int32_t room = kHighestSequence - highest;
    if (splitCount <= room) return true;
    const std::string stored =
        highestId.empty() ? std::string() : "已有计算单元编号到“" + highestId + "”，";
    if (room == 0) throw Refusal(stored + "三位序号最大为 999，已不能再拆出新单元。");
    throw Refusal(stored + "三位序号最大为 999，最多还能拆出 " + std::to_string(room) +
                  " 个新单元（拆分数 " + std::to_string(splitCount) + " 过大）。");
}

// Characters 12 to 14 of the ID trimmed of spaces, as the numbering query reads its sequence;
// empty where it reads none (a NULL, which numbers nothing and fails nothing).
std::string SequenceText(std::string_view id) {
    const std::size_t first = id.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    id = id.substr(first, id.find_last_not_of(' ') - first + 1);
    std::string sequence;
    std::size_t character = 0;
    for (const char byte : id) {
        const bool starts = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        if (starts) ++character;
        if (character > 14) break;
        if (character >= 12) sequence += byte;
    }
    return sequence;
}

// The stored unit of the field and year whose sequence the numbering's arithmetic refuses; empty
// when none is found (renamed meanwhile, no answer, or the lookup failed as well).
std::string UnnumberedUnit(Tdm_Data& host, std::int32_t contextNo, const std::string& sourceUnitId,
                           const std::string& year) {
    platform::ClientDataSet stored("numbered");
    try {
        if (!LoadQuery(host, contextNo, NumberedUnitsQuery(sourceUnitId, year), stored)) return {};
    } catch (const database::DatabaseError&) {
        return {};
    }
    const platform::Field& unitId = stored.FieldByName("JSDY_ID");
    for (stored.First(); !stored.Eof(); stored.Next()) {
        const std::string id = unitId.AsString();
        const std::string sequence = SequenceText(id);
        if (!sequence.empty() &&
            database::ReadOracleNumber(sequence).status != database::OracleNumber::Status::Number)
            return id;
    }
    return {};
}

bool NumberInOrder(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                   const std::string& sourceUnitId, const std::function<std::string()>& year,
                   std::int32_t splitCount,
                   const std::function<void(const std::string&)>& addToList) {
    if (splitCount > 0 &&
        !CheckSequenceRoom(host, contextNo, cdsnew, sourceUnitId, year(), splitCount))
        return false;
    std::set<std::string> listed;
    for (std::int32_t counter = 1; counter <= splitCount; ++counter) {
        const std::string counterText = std::to_string(counter);
        if (!LoadQuery(host, contextNo, NumberingQuery(sourceUnitId, year(), counterText), cdsnew))
            return false;
        if (cdsnew.FieldByName("JG").AsString().empty()) {
            if (!LoadQuery(host, contextNo, FallbackQuery(sourceUnitId, year(), counterText),
                           cdsnew))
                return false;
        }
        const std::string id = cdsnew.FieldByName("JG").AsString();
        if (!listed.insert(id).second)
            throw Refusal("新单元编号“" + id + "”重复，请检查该油气田已有计算单元的编号。");
        addToList(id);
    }
    return true;
}

}  // namespace

bool NumberNewUnits(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                    const std::string& sourceUnitId, const std::function<std::string()>& year,
                    std::int32_t splitCount,
                    const std::function<void(const std::string&)>& addToList) {
    try {
        return NumberInOrder(host, contextNo, cdsnew, sourceUnitId, year, splitCount, addToList);
    } catch (const database::DatabaseError& e) {
        // The arithmetic on the sequences refused a text: a stored ID of the field and year that is
        // not numbered as the numbering reads IDs. It is found without reading the engine's text.
        const std::string unnumbered = e.Kind() == database::ErrorKind::NotNumber
                                           ? UnnumberedUnit(host, contextNo, sourceUnitId, year())
                                           : std::string();
        throw Worded(e, {FailureSubject::Step::Numbering, unnumbered});
    }
}

}  // namespace split
