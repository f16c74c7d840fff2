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
                       std::int32_t splitCount, TakenIds taken) {
    if (!LoadQuery(host, contextNo, NumberingQuery(sourceUnitId, year, "0", taken), cdsnew))
        return false;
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

// A taken ID of the field and year whose sequence the numbering's arithmetic refuses, and the
// waiting proposal that lists it (empty for a stored unit).
struct UnnumberedId {
    std::string id;
    std::string proposal;
};

// The taken ID whose sequence the numbering's arithmetic refuses; an empty ID when none is found
// (renamed or decided meanwhile, no answer, or the lookup failed as well).
UnnumberedId UnnumberedUnit(Tdm_Data& host, std::int32_t contextNo, const std::string& sourceUnitId,
                            const std::string& year, TakenIds taken) {
    platform::ClientDataSet stored("numbered");
    try {
        if (!LoadQuery(host, contextNo, NumberedUnitsQuery(sourceUnitId, year, taken), stored))
            return {};
    } catch (const database::DatabaseError&) {
        return {};
    }
    const platform::Field& unitId = stored.FieldByName("JSDY_ID");
    const platform::Field& proposal = stored.FieldByName("SQJL_ID");
    for (stored.First(); !stored.Eof(); stored.Next()) {
        const std::string id = unitId.AsString();
        const std::string sequence = SequenceText(id);
        if (!sequence.empty() &&
            database::ReadOracleNumber(sequence).status != database::OracleNumber::Status::Number)
            return {id, proposal.AsString()};
    }
    return {};
}

bool NumberInOrder(Tdm_Data& host, std::int32_t contextNo, platform::ClientDataSet& cdsnew,
                   const std::string& sourceUnitId, const std::function<std::string()>& year,
                   std::int32_t splitCount, TakenIds taken,
                   const std::function<void(const std::string&)>& addToList) {
    if (splitCount > 0 &&
        !CheckSequenceRoom(host, contextNo, cdsnew, sourceUnitId, year(), splitCount, taken))
        return false;
    std::set<std::string> listed;
    for (std::int32_t counter = 1; counter <= splitCount; ++counter) {
        const std::string counterText = std::to_string(counter);
        if (!LoadQuery(host, contextNo, NumberingQuery(sourceUnitId, year(), counterText, taken),
                       cdsnew))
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
    // A waiting proposal's new units are taken as stored ones are; only a database that takes
    // proposals has the table that tells which wait.
    TakenIds taken = splitCount > 0 && host.Database().TakesProposals() ? TakenIds::StoredAndWaiting
                                                                        : TakenIds::Stored;
    try {
        if (taken == TakenIds::StoredAndWaiting) {
            bool handedOver = false;
            try {
                return NumberInOrder(host, contextNo, cdsnew, sourceUnitId, year, splitCount, taken,
                                     [&](const std::string& id) {
                                         handedOver = true;
                                         addToList(id);
                                     });
            } catch (const database::DatabaseError& e) {
                if (e.Kind() != database::ErrorKind::NoPrivilege || handedOver) throw;
            }
            // A role that may not read the history numbers from the stored units as before; the
            // database itself refuses a waiting proposal's ID when the split is committed.
            taken = TakenIds::Stored;
        }
        return NumberInOrder(host, contextNo, cdsnew, sourceUnitId, year, splitCount, taken,
                             addToList);
    } catch (const database::DatabaseError& e) {
        // The arithmetic on the sequences refused a text: a taken ID of the field and year that is
        // not numbered as the numbering reads IDs. It is found without reading the engine's text.
        const UnnumberedId unnumbered =
            e.Kind() == database::ErrorKind::NotNumber
                ? UnnumberedUnit(host, contextNo, sourceUnitId, year(), taken)
                : UnnumberedId{};
        // The user cannot rename a proposal's unit as a stored one: the proposal is named instead.
        if (!unnumbered.proposal.empty())
            throw Refusal("生成新单元编号时，发现待审核的拆分申请 " + unnumbered.proposal +
                          " 中的新单元编号“" + unnumbered.id +
                          "”第 12 至 14 个字符不是三位数字序号，无法接着编号，没有生成新单元。"
                          "请等该申请审核后再拆分，或请管理员处理。");
        throw Worded(e, {FailureSubject::Step::Numbering, unnumbered.id});
    }
}

}  // namespace split
