#include "ReadBack.h"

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

}  // namespace

void ReadBackCommit(Tdm_Data& host, std::int32_t contextNo, const SourceSnapshot& snapshot,
                    const MasterValues& master, const std::vector<NewUnitRow>& newUnits,
                    const std::string& pickedUnitId) {
    std::vector<RowTexts> lineage;
    for (const RowTexts& row : RowsOfPacket(snapshot.packet))
        if (pickedUnitId.empty() || row.front() != pickedUnitId) lineage.push_back(row);

    for (const NewUnitRow& unit : newUnits) {
        RowTexts unitRow{unit.unitId};
        unitRow.insert(unitRow.end(), master.begin(), master.end());
        if (!SameRows(Read(host, contextNo, MasterRowQuery(unit.unitId)), {unitRow}))
            Mismatch("新单元" + InQuotes(unit.unitId) + "在AJCL41A中的行");

        // Rows recorded with this unit as their source may exist already; its own row is one.
        std::vector<RowTexts> own;
        for (RowTexts& row : Read(host, contextNo, SourceRowsQuery(unit.unitId, snapshot.year)))
            if (row.front() == unit.unitId) own.push_back(std::move(row));
        const RowTexts written = LineageRow(master, unit);
        if (!SameRows(own, {written}))
            Mismatch("新单元" + InQuotes(unit.unitId) + "在AJCL43GA中的储量记录");
        lineage.push_back(written);
    }

    if (!SameRows(Read(host, contextNo, SourceRowsQuery(snapshot.sourceUnitId, snapshot.year)),
                  lineage))
        Mismatch("源单元" + InQuotes(snapshot.sourceUnitId) + "及从它拆出的单元的储量记录");
}

}  // namespace split
