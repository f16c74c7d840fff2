// The chain's check reads the seals, the records and every row of every record in one batch,
// then recomputes each seal in number order.
#include "history/VerifyHistory.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

#include "database/FailureSentences.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "database/SqlLiteralQuoting.h"
#include "history/QueryRows.h"

namespace history {
namespace {

const std::string kNoAnswer =
    database::UnansweredQuery("检查拆分记录", database::NoAnswerWords::TryAgain);

// A record number as the database gave it, for ordering; a text that is no number sorts last.
long long NumberOf(const std::string& text) {
    // The whole text must be a number: "12" gives 12, while "12a" stops at the "a" and, like empty
    // text, falls through to INT64_MAX.
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : INT64_MAX;
}

// Raises where RecordSealProblem and ChainHead return empty text: a check of the whole chain must
// not end without a verdict when there are no seals to check.
database::SealDialect DialectOf(Tdm_Data& host) {
    const std::optional<database::SealDialect> dialect = host.Database().HistorySealDialect();
    if (!dialect)
        throw std::runtime_error(
            "储量数据库不为拆分记录封存（早先建立的数据库）。请数据库的管理员用 kelvane-host --db "
            "数据库 --upgrade-db 升级后再检查。");
    return *dialect;
}

}  // namespace

ChainCheck VerifyHistory(Tdm_Data& host, std::int32_t contextNo,
                         const std::optional<std::string>& head) {
    const database::SealDialect dialect = DialectOf(host);
    QueryReader reader(host, contextNo, kNoAnswer);
    // The answers come back in the order asked, so the indexes below must follow the order of this
    // list.
    const std::vector<QueryRows> answers = reader.LoadTogether(
        {"Select CFJL_ID, FCZ from " + std::string(database::kSealTable),
         "Select CFJL_ID, JLLX from AJCL49A",
         database::RecordRowTextsQuery(dialect, "", "1 = 1", host.Database().TakesProposals())});
    const QueryRows& seals = answers[0];
    const QueryRows& records = answers[1];
    const QueryRows& rows = answers[2];

    // The maps are keyed by number, not by text: as text "10" would come before "9", and each seal
    // depends on the one before it.
    std::map<long long, std::string> sealOf;
    for (std::size_t i = 0; i < seals.Size(); ++i)
        sealOf[NumberOf(seals.Text(i, "CFJL_ID"))] = seals.Text(i, "FCZ");
    std::map<long long, std::string> kindOf;
    for (std::size_t i = 0; i < records.Size(); ++i)
        kindOf[NumberOf(records.Text(i, "CFJL_ID"))] = records.Text(i, "JLLX");
    std::map<long long, std::vector<database::RecordRowText>> rowsOf;
    for (std::size_t i = 0; i < rows.Size(); ++i)
        rowsOf[NumberOf(rows.Text(i, "CFJL_ID"))].push_back(
            {rows.Text(i, "BM"), rows.Text(i, "HWB")});

    ChainCheck check;
    // With no seals at all this is 0, so on a file manual records numbered from 1 up count as
    // waiting, not as faults.
    const long long newestSealed = sealOf.empty() ? 0 : sealOf.rbegin()->first;
    std::string previous;
    for (const auto& [number, kind] : kindOf) {
        const std::string name = "拆分记录 " + std::to_string(number);
        const auto sealed = sealOf.find(number);
        // With seals up to 7 on a file, an unsealed manual record 8 is pending, but an unsealed
        // record 6 is a problem whatever its kind. A pending record leaves previous and the count
        // as they were.
        if (sealed == sealOf.end()) {
            // A file's manual changes wait for the plug-in's next write to be sealed.
            if (number > newestSealed && kind == database::kManualRecord &&
                dialect == database::SealDialect::Sqlite) {
                check.pending.push_back(std::to_string(number));
                continue;
            }
            check.problem = name + "没有封存值：它不是由数据库写入拆分记录时封存的（可能是后来插入的）";
            return check;
        }
        // The first record is sealed over empty text. A record without rows gets an empty list
        // from rowsOf, so it is still checked and not passed over.
        const std::string expected =
            database::RecordSeal(previous, database::CanonicalRecordText(rowsOf[number]));
        if (expected != sealed->second) {
            check.problem = name + "的内容与它的封存值不符：记录封存后被改动过，或它之前的记录的封存值被改动过（存储的封存值 " +
                            sealed->second + "，按现在的内容算得 " + expected + "）";
            return check;
        }
        previous = sealed->second;
        ++check.records;
    }
    // Catches what the loop above cannot: with records 1 to 3, deleting 2 already shows at 3,
    // whose seal was built on 2's, but deleting 3 leaves 1 and 2 matching and only 3's seal
    // behind.
    for (const auto& [number, seal] : sealOf)
        if (!kindOf.count(number)) {
            check.problem = "封存值 " + seal + " 所属的拆分记录 " + std::to_string(number) + " 已不存在（被删除过）";
            return check;
        }
    check.head = previous;
    // Looks through every seal, not just the newest, because records may have been added since the
    // head was printed. A history rewritten with all its seals recomputed passes the loops above
    // and is found only here.
    if (head && std::none_of(sealOf.begin(), sealOf.end(),
                             [&](const auto& entry) { return entry.second == *head; })) {
        check.problem = "拆分记录中没有封存值为 " + *head + " 的记录：打印报告时的链头已不在，拆分记录在那之后被改写过";
        return check;
    }
    // The only place whole becomes true; every earlier return leaves it false with problem filled.
    check.whole = true;
    return check;
}

std::string RecordSealProblem(Tdm_Data& host, std::int32_t contextNo,
                              const std::string& recordId) {
    const std::optional<database::SealDialect> dialect = host.Database().HistorySealDialect();
    if (!dialect) return {};
    const std::string seals = database::kSealTable;
    const std::string id = database::SqlLiteralQuoting(recordId);
    QueryReader reader(host, contextNo, kNoAnswer);
    // The seal before is the highest number below this one, so gaps do no harm: with seals 3 and
    // 5, record 5 is checked over 3. That earlier seal is taken as stored, not recomputed.
    const std::vector<QueryRows> answers = reader.LoadTogether(
        {"Select FCZ from " + seals + " where CFJL_ID=" + id,
         "Select FCZ from " + seals + " where CFJL_ID=(select max(CFJL_ID) from " + seals +
             " where CFJL_ID<" + id + ")",
         database::RecordRowTextsQuery(*dialect, "", "CFJL_ID = " + id,
                                        host.Database().TakesProposals())});
    if (answers[0].Empty()) return "它没有封存值（不是由数据库封存的记录）";
    std::vector<database::RecordRowText> rows;
    for (std::size_t i = 0; i < answers[2].Size(); ++i)
        rows.push_back({answers[2].Text(i, "BM"), answers[2].Text(i, "HWB")});
    // No earlier seal means empty text, the same start VerifyHistory uses for the first record.
    const std::string previous = answers[1].Empty() ? std::string() : answers[1].Text(0, "FCZ");
    if (database::RecordSeal(previous, database::CanonicalRecordText(std::move(rows))) !=
        answers[0].Text(0, "FCZ"))
        return "它的内容与封存值不符，封存后被改动过";
    return {};
}

// Reads the newest stored seal without recomputing anything. On an empty seal table max gives
// NULL, which equals no CFJL_ID, so no row comes back and the head is empty text.
std::string ChainHead(Tdm_Data& host, std::int32_t contextNo) {
    if (!host.Database().HistorySealDialect()) return {};
    QueryReader reader(host, contextNo, kNoAnswer);
    const QueryRows seals = reader.Load(
        "Select FCZ from " + std::string(database::kSealTable) + " where CFJL_ID = (select "
        "max(CFJL_ID) from " + std::string(database::kSealTable) + ")");
    return seals.Empty() ? std::string() : seals.Text(0, "FCZ");
}

}  // namespace history
