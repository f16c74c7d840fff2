// The record of a split as the commit writes it and reads it back.
#include "SplitRecord.h"

#include "HostQuery.h"
#include "ReadBack.h"
#include "RowTexts.h"
#include "database/SplitHistoryCatalogue.h"
#include "platform/ClientDataSet.h"

namespace split {
namespace {

[[noreturn]] void Mismatch(const std::string& what) {
    throw ReadBackMismatch("写入后读回的拆分记录与写入的不一致（" + what +
                           "）。储量数据库可能已损坏，或有其他程序同时修改了拆分记录。"
                           "请检查数据库后重新打开本窗口。");
}

std::vector<RowTexts> Rows(Tdm_Data& host, std::int32_t contextNo, const std::string& sql) {
    const QString packet = host.RunSQL(contextNo, sql, true);
    if (packet.isEmpty()) Mismatch("数据库没有回答读回的查询");
    return RowsOfPacket(packet.toStdString());
}

bool Same(const std::string& read, const std::string& written) {
    return ComparableText(read) == ComparableText(written);
}

// The record's quantities as the reserve row of the working set shows them.
constexpr std::size_t kFirstQuantityOfSourceRow = 1 + database::kUnitAttributes.size();

void CheckHead(const RowTexts& head, const std::string& recordId,
               const SplitRecordContent& content) {
    const std::vector<std::string> written = {recordId,
                                              std::string(database::kSplitRecord),
                                              "",
                                              "",  // the time is the database's
                                              content.who.osUser,
                                              content.who.hostName,
                                              content.who.sessionRole,
                                              content.who.currentRole,
                                              content.sourceUnitId,
                                              content.year,
                                              content.apportionedUnitId};
    if (head.size() != written.size()) Mismatch("记录的列数");
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i == 3) {
            if (head[i].empty()) Mismatch("记录的时间为空");
            continue;
        }
        if (!Same(head[i], written[i]))
            Mismatch(std::string("记录的 ") + database::kRecordTable.columns[i].name);
    }
}

}  // namespace

std::string WriteSplitRecord(Tdm_Data& host, std::int32_t contextNo,
                             const SplitRecordContent& content,
                             const std::vector<NewUnitRow>& newUnits) {
    platform::ClientDataSet next("next");
    if (!LoadQuery(host, contextNo, history::LastRecordNumberQuery(), next) ||
        next.RecordCount() != 1)
        Mismatch("没有得到新记录的编号");
    const std::string id = history::NextRecordNumber(next.FieldByName("CFJL_ID").AsString());
    if (id.empty()) Mismatch("拆分记录的编号不是整数");

    history::RecordHead head;
    head.id = id;
    head.kind = database::kSplitRecord;
    head.osUser = content.who.osUser;
    head.hostName = content.who.hostName;
    head.sessionRole = content.who.sessionRole;
    head.currentRole = content.who.currentRole;
    head.sourceUnitId = content.sourceUnitId;
    head.year = content.year;
    head.apportionedUnitId = content.apportionedUnitId;
    host.SqlCommand(history::RecordInsert(head));
    host.SqlCommand(history::TotalsInsert(id, database::kSourceTotals, content.sourceValues));
    host.SqlCommand(history::TotalsInsert(id, database::kNewUnitTotals, content.newTotals));
    for (std::size_t i = 0; i < newUnits.size(); ++i)
        host.SqlCommand(history::NewUnitInsert(id, i + 1, newUnits[i].unitId,
                                               i < content.percents.size() ? content.percents[i]
                                                                           : std::string()));
    host.SqlCommand(history::CopyReserveRowsOfNewUnits(id, database::kInsertedRow, id));
    host.SqlCommand(history::CopyUnitRowsOfNewUnits(id, database::kInsertedRow, id));
    if (!content.pickedUnitId.empty())
        host.SqlCommand(
            history::CopyReserveRowsOfUnit(id, database::kDeletedRow, content.pickedUnitId));
    return id;
}

void ReadBackSplitRecord(Tdm_Data& host, std::int32_t contextNo, const std::string& recordId,
                         const SplitRecordContent& content, const SourceSnapshot& snapshot,
                         const MasterValues& master, const std::vector<NewUnitRow>& newUnits) {
    const std::vector<RowTexts> head = Rows(host, contextNo, history::RecordQuery(recordId));
    if (head.size() != 1) Mismatch("记录" + recordId + "应有一行，实有 " + std::to_string(head.size()));
    CheckHead(head.front(), recordId, content);

    const std::vector<RowTexts> units = Rows(host, contextNo, history::NewUnitsQuery(recordId));
    if (units.size() != newUnits.size()) Mismatch("新单元的个数");
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::string percent = i < content.percents.size() ? content.percents[i] : "";
        if (units[i].size() != 4 || !Same(units[i][0], recordId) ||
            !Same(units[i][1], std::to_string(i + 1)) || units[i][2] != newUnits[i].unitId ||
            !Same(units[i][3], percent))
            Mismatch("新单元“" + newUnits[i].unitId + "”及其占百分量");
    }

    const std::vector<RowTexts> totals = Rows(host, contextNo, history::TotalsQuery(recordId));
    std::vector<RowTexts> expectedTotals;
    for (const auto& [kind, values] :
         {std::pair{database::kSourceTotals, &content.sourceValues},
          std::pair{database::kNewUnitTotals, &content.newTotals}}) {
        RowTexts row = {recordId, std::string(kind)};
        row.insert(row.end(), values->begin(), values->end());
        expectedTotals.push_back(std::move(row));
    }
    if (!SameRows(totals, expectedTotals)) Mismatch("储量合计");

    std::vector<RowTexts> inserted, insertedUnits;
    for (const NewUnitRow& unit : newUnits) {
        RowTexts row = {unit.unitId, master[0], snapshot.year};
        row.insert(row.end(), unit.quantities.begin(), unit.quantities.end());
        row.push_back(content.sourceUnitId);
        inserted.push_back(std::move(row));
        RowTexts unitRow = {unit.unitId};
        unitRow.insert(unitRow.end(), master.begin(), master.end());
        insertedUnits.push_back(std::move(unitRow));
    }
    if (!SameRows(Rows(host, contextNo,
                       history::CopiedReserveRowsQuery(recordId, database::kInsertedRow)),
                  std::move(inserted)))
        Mismatch("新单元的储量行的副本");
    if (!SameRows(Rows(host, contextNo,
                       history::CopiedUnitRowsQuery(recordId, database::kInsertedRow)),
                  std::move(insertedUnits)))
        Mismatch("新单元在AJCL41A中的行的副本");

    // The deleted rows as the working set loaded them (checked unchanged in this transaction):
    // the unit and the nine quantities of each.
    std::vector<RowTexts> deleted;
    if (!content.pickedUnitId.empty())
        for (const RowTexts& row : RowsOfPacket(snapshot.packet))
            if (row.front() == content.pickedUnitId) {
                RowTexts kept = {row.front()};
                kept.insert(kept.end(), row.begin() + kFirstQuantityOfSourceRow, row.end());
                deleted.push_back(std::move(kept));
            }
    std::vector<RowTexts> copies;
    for (const RowTexts& row :
         Rows(host, contextNo, history::CopiedReserveRowsQuery(recordId, database::kDeletedRow))) {
        RowTexts kept = {row.front()};
        kept.insert(kept.end(), row.begin() + 3, row.begin() + 3 + database::kQuantityCount);
        copies.push_back(std::move(kept));
    }
    if (!SameRows(std::move(copies), std::move(deleted))) Mismatch("删除的储量行的副本");
}

}  // namespace split
