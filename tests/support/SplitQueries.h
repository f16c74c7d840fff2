// Every query a split sends about one source unit, worded by the split engine's own statement
// builders, for the tests that run them all on an engine: each named, and all in one list.
#pragma once

#include <string>
#include <vector>

#include "split/Statements.h"

// The years are those of the test databases: the source unit's reserves are of 2007 only, 2008 has
// no stored unit of its field (numbering falls back), 2025 no reserve row of the source.
struct SplitQueries {
    explicit SplitQueries(const std::string& source)
        : previousYear(split::PreviousYearQuery()),
          years(split::YearsQuery(source)),
          fieldNode(split::FieldNodeQuery(source)),
          unitNode(split::UnitNodeQuery(source)),
          numberingOne(split::NumberingQuery(source, "2007", "1")),
          numberingTwelve(split::NumberingQuery(source, "2007", "12")),
          numberingWithoutUnits(split::NumberingQuery(source, "2008", "1")),
          fallback(split::FallbackQuery(source, "2008", "1")),
          sourceRows(split::SourceRowsQuery(source, "2007")),
          sourceRowsOfAnotherYear(split::SourceRowsQuery(source, "2025")),
          masterRow(split::MasterRowQuery(source)),
          readBackCount(
              split::UnitsReserveRowCountQuery(std::vector<std::string>{source}, "2007", source)),
          allReserves("Select * from AJCL43GA") {}

    // Opening the dialog.
    std::string previousYear, years, fieldNode, unitNode;
    // Numbering one and twelve new units in the source's year, one in a year without units, and
    // the fallback there.
    std::string numberingOne, numberingTwelve, numberingWithoutUnits, fallback;
    // The working set of the source's year and of a year without its rows.
    std::string sourceRows, sourceRowsOfAnotherYear;
    // The commit: the master row and the read-back count of what it wrote; and the whole reserves
    // table.
    std::string masterRow, readBackCount, allReserves;

    std::vector<std::string> All() const {
        return {previousYear,
                years,
                fieldNode,
                unitNode,
                numberingOne,
                numberingTwelve,
                numberingWithoutUnits,
                fallback,
                sourceRows,
                sourceRowsOfAnotherYear,
                masterRow,
                readBackCount,
                allReserves};
    }
};
