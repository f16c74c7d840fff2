#pragma once
// A unit's lineage written out: as a table for a terminal, and as CSV for a spreadsheet (UTF-8
// with a byte-order mark, so that spreadsheet programs read the Chinese). Both are made from the
// same rows, so the window and the command line save the same file.
#include <string>
#include <vector>

#include "history/Lineage.h"

namespace history {

// The lineage as rows of cells, its header first: per split one row per new unit, then the row
// apportioned and the new units' totals, the latter marked when they differ.
std::vector<std::vector<std::string>> LineageRows(const Lineage& lineage);

// The rows as CSV: a byte-order mark, each cell written by platform::CsvCell (quoted where it holds
// a comma, a quote or a line break; a text a spreadsheet would run shown as text), lines ended by
// CR LF.
std::string LineageCsv(const Lineage& lineage);

// The lineage as text for a terminal: a heading, a note when the database keeps no records, and
// for the splits it came from and those made of it a table each.
std::string LineageTable(const Lineage& lineage);

}  // namespace history
