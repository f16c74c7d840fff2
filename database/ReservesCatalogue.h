#pragma once
// The columns a split reads and writes, once: the ten columns of a calculation unit (AJCL41A), in
// the table's order, and the nine reserve quantities of a unit's year (AJCL43GA), in the order of
// every statement and of the share computation. Statements, working set, shares, dialog, demo
// data and demo host all read these tables; a tenth quantity is one more line here.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace database {

enum class ColumnRole {
    UnitId,         // JSDY_ID
    UnitAttribute,  // shown in the dialog and copied to every new unit
    FurtherColumn,  // copied from the source unit's row, not shown; no caption of ours
    ReserveQuantity,
};

struct CatalogueColumn {
    const char* name;
    const char* caption;
    ColumnRole role;
};

// AJCL41A, by position: the unit insert gives its values in this order.
inline constexpr std::array<CatalogueColumn, 10> kUnitColumns = {{
    {"JSDY_ID", "计算单元ID", ColumnRole::UnitId},
    {"YQT_ID", "油气田ID", ColumnRole::UnitAttribute},
    {"QKMC", "区块名称", ColumnRole::UnitAttribute},
    {"JSDYJK", "计算单元井块", ColumnRole::UnitAttribute},
    {"JSDYCW", "计算单元层位", ColumnRole::UnitAttribute},
    {"YQLX", "油气类型", ColumnRole::UnitAttribute},
    {"CLLY", "", ColumnRole::FurtherColumn},
    {"FXND", "", ColumnRole::FurtherColumn},
    {"SBND", "", ColumnRole::FurtherColumn},
    {"CLLX", "", ColumnRole::FurtherColumn},
}};

// The reserve quantities of AJCL43GA: condensate by volume and weight and natural gas, each as
// geological, technically recoverable and economically recoverable reserves.
inline constexpr std::array<CatalogueColumn, 9> kReserveQuantities = {{
    {"NXYDZCLTJ", "凝析油地质储量（体积）", ColumnRole::ReserveQuantity},
    {"NXYDZCLZL", "凝析油地质储量（重量）", ColumnRole::ReserveQuantity},
    {"GQDZCL", "天然气地质储量", ColumnRole::ReserveQuantity},
    {"NXYJSKCCLTJ", "凝析油技术可采储量（体积）", ColumnRole::ReserveQuantity},
    {"NXYJSKCCLZL", "凝析油技术可采储量（重量）", ColumnRole::ReserveQuantity},
    {"TRQJSKCCL", "天然气技术可采储量", ColumnRole::ReserveQuantity},
    {"NXYJJKCCLTJ", "凝析油经济可采储量（体积）", ColumnRole::ReserveQuantity},
    {"NXYJJKCCLZL", "凝析油经济可采储量（重量）", ColumnRole::ReserveQuantity},
    {"TRQJJKCCL", "天然气经济可采储量", ColumnRole::ReserveQuantity},
}};
inline constexpr std::size_t kQuantityCount = kReserveQuantities.size();

// The unit attributes: AJCL41A columns 2 to 6.
inline constexpr std::span<const CatalogueColumn> kUnitAttributes{kUnitColumns.data() + 1, 5};
// What a new unit takes over from the source unit's row: every AJCL41A column but the ID.
inline constexpr std::span<const CatalogueColumn> kMasterColumns{kUnitColumns.data() + 1,
                                                                 kUnitColumns.size() - 1};
inline constexpr std::size_t kMasterCount = kUnitColumns.size() - 1;

// The caption of a catalogue column, or nullptr for a column the catalogue does not hold.
constexpr const char* CaptionOf(std::string_view name) {
    for (const CatalogueColumn& column : kUnitColumns)
        if (name == column.name) return column.caption;
    for (const CatalogueColumn& column : kReserveQuantities)
        if (name == column.name) return column.caption;
    return nullptr;
}

}  // namespace database
