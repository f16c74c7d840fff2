#pragma once
// The statements of a split, in Oracle SQL. Every value stands in them as a quoted literal.
#include <array>
#include <string>
#include <string_view>

namespace split {

// The nine reserve quantities, in the order of every statement and of the share computation.
inline constexpr std::array<const char*, 9> kReserveColumns = {
    "NXYDZCLTJ", "NXYDZCLZL",   "GQDZCL",      "NXYJSKCCLTJ", "NXYJSKCCLZL",
    "TRQJSKCCL", "NXYJJKCCLTJ", "NXYJJKCCLZL", "TRQJJKCCL"};

// The five unit attributes: AJCL41A columns 2 to 6.
inline constexpr std::array<const char*, 5> kAttributeColumns = {"YQT_ID", "QKMC", "JSDYJK",
                                                                 "JSDYCW", "YQLX"};

// The nine master-row values a new unit takes over: AJCL41A columns 2 to 10.
inline constexpr std::array<const char*, 9> kMasterColumns = {
    "YQT_ID", "QKMC", "JSDYJK", "JSDYCW", "YQLX", "CLLY", "FXND", "SBND", "CLLX"};

// Source selection.
std::string PreviousYearQuery();
std::string YearsQuery(std::string_view sourceUnitId);
std::string FieldNodeQuery(std::string_view sourceUnitId);
std::string UnitNodeQuery(std::string_view sourceUnitId);

// Numbering: the greatest stored sequence of the field and year plus the counter, and the
// fallback when no stored unit qualifies.
std::string NumberingQuery(std::string_view sourceUnitId, std::string_view year,
                           std::string_view counter);
std::string FallbackQuery(std::string_view sourceUnitId, std::string_view year,
                          std::string_view counter);

// Working set: the source unit's reserve rows and those of units split from it earlier.
std::string SourceRowsQuery(std::string_view sourceUnitId);

// Commit.
std::string MasterRowQuery(std::string_view sourceUnitId);
std::string UnitInsert(std::string_view newUnitId, const std::array<std::string, 9>& masterValues);
std::string ReservesInsert(std::string_view unitId, std::string_view fieldId, std::string_view year,
                           const std::array<std::string, 9>& quantities,
                           std::string_view sourceUnitId);
std::string ReservesDelete(std::string_view pickedUnitId);

}  // namespace split
