// The lineage as rows, CSV and a terminal table.
#include "history/LineageText.h"

#include <algorithm>

#include "platform/Conversions.h"
#include "platform/TerminalColumns.h"

namespace history {
namespace {

using Row = std::vector<std::string>;

// A quantity as the window shows it: 15 significant digits under the user's decimal separator.
std::string NumberText(const std::optional<double>& value) {
    return value ? platform::FloatToStr(*value) : std::string();
}

std::string State(const LineageSplit& split) {
    if (!split.recorded) return "无记录";
    if (split.Undone()) return "已撤销（撤销记录 " + split.undoRecordId + "，" + split.undoneWhen + "）";
    return "有记录";
}

std::string Roles(const LineageSplit& split) {
    if (split.sessionRole.empty() && split.currentRole.empty()) return {};
    if (split.sessionRole == split.currentRole) return split.sessionRole;
    return split.sessionRole + "/" + split.currentRole;
}

Row Header() {
    Row header = {"关系", "记录号", "状态", "时间", "操作系统用户", "主机", "数据库角色",
                  "源单元", "统计年度", "行", "计算单元", "占百分量%"};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header.push_back(quantity.caption);
    header.push_back("合计比较");
    return header;
}

void AppendSplit(std::vector<Row>& rows, const std::string& relation, const LineageSplit& split) {
    const Row common = {relation,         split.recordId, State(split),      split.when,
                        split.osUser,     split.hostName, Roles(split),      split.sourceUnitId,
                        split.year};
    auto row = [&](const std::string& kind, const std::string& unit, const std::string& percent,
                   const QuantityNumbers& quantities, const std::string& comparison) {
        Row cells = common;
        cells.push_back(kind);
        cells.push_back(unit);
        cells.push_back(percent);
        for (const std::optional<double>& value : quantities) cells.push_back(NumberText(value));
        cells.push_back(comparison);
        rows.push_back(std::move(cells));
    };
    for (const LineageUnit& unit : split.newUnits)
        row("新单元", unit.unitId, unit.percent ? std::to_string(*unit.percent) : "",
            unit.quantities, "");
    if (split.sourceTotals)
        row("源单元被拆分的行", split.apportionedUnitId, "", *split.sourceTotals, "");
    const std::string comparison = !split.sourceTotals    ? "源单元的值无记录"
                                   : split.TotalsDiffer() ? "有差异"
                                                          : "一致";
    row("新单元合计", "", "", split.newTotals, comparison);
}

std::string CsvCell(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Rows in columns two blanks apart, the header underlined.
std::string Aligned(const std::vector<Row>& rows) {
    std::vector<int> widths;
    for (const Row& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], platform::TerminalColumns(row[i]));
    }
    std::string text;
    for (const Row& row : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line.append(std::size_t(widths[i] - platform::TerminalColumns(row[i]) + 2), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

// One split as a block: its head in a line, then its units and totals in columns.
std::string SplitBlock(const LineageSplit& split) {
    std::string head = split.recorded ? "拆分记录 " + split.recordId : std::string("无记录的拆分");
    head += "：源单元 " + split.sourceUnitId + "，统计年度 " + split.year;
    if (split.recorded) {
        head += "，" + split.when + "，" + split.osUser + "@" + split.hostName;
        if (!Roles(split).empty()) head += "（数据库角色 " + Roles(split) + "）";
    }
    if (split.Undone()) head += "，" + State(split);
    std::vector<Row> rows;
    Row header = {"行", "计算单元", "占百分量%"};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header.push_back(quantity.caption);
    rows.push_back(header);
    for (const LineageUnit& unit : split.newUnits) {
        Row row = {"新单元", unit.unitId, unit.percent ? std::to_string(*unit.percent) : ""};
        for (const auto& value : unit.quantities) row.push_back(NumberText(value));
        rows.push_back(std::move(row));
    }
    if (split.sourceTotals) {
        Row row = {"源单元被拆分的行", split.apportionedUnitId, ""};
        for (const auto& value : *split.sourceTotals) row.push_back(NumberText(value));
        rows.push_back(std::move(row));
    }
    Row totals = {"新单元合计", "", ""};
    for (const auto& value : split.newTotals) totals.push_back(NumberText(value));
    rows.push_back(std::move(totals));
    std::string comparison = !split.sourceTotals    ? "合计：源单元的值无记录，无法比较"
                             : split.TotalsDiffer() ? "合计：新单元合计与源单元不一致（有差异）"
                                                    : "合计：新单元合计与源单元一致";
    return "  " + head + "\n" + Aligned(rows) + "  " + comparison + "\n";
}

}  // namespace

std::vector<std::vector<std::string>> LineageRows(const Lineage& lineage) {
    std::vector<Row> rows = {Header()};
    for (const LineageSplit& split : lineage.cameFrom) AppendSplit(rows, "来源", split);
    for (const LineageSplit& split : lineage.madeOf) AppendSplit(rows, "拆出", split);
    return rows;
}

std::string LineageCsv(const Lineage& lineage) {
    std::string csv = "\xEF\xBB\xBF";
    for (const Row& row : LineageRows(lineage)) {
        for (std::size_t i = 0; i < row.size(); ++i) csv += (i ? "," : "") + CsvCell(row[i]);
        csv += "\r\n";
    }
    return csv;
}

std::string LineageTable(const Lineage& lineage) {
    std::string text = "计算单元 " + lineage.unitId + " 的拆分沿革\n";
    if (!lineage.keepsHistory)
        text += "（本数据库不保存拆分记录，以下拆分均由 BDQ_ID 推得，标为“无记录”；"
                "可用 kelvane-host --db 数据库 --upgrade-db 添加拆分记录表。）\n";
    text += "\n由以下拆分而来（由近及远）：\n";
    if (lineage.cameFrom.empty()) text += "  （无）\n";
    for (const LineageSplit& split : lineage.cameFrom) text += SplitBlock(split) + "\n";
    text += "\n由它拆出：\n";
    if (lineage.madeOf.empty()) text += "  （无）\n";
    for (const LineageSplit& split : lineage.madeOf) text += SplitBlock(split) + "\n";
    return text;
}

}  // namespace history
