#pragma once
// The demo host's --report: a period's splits and undos per field, as a table, CSV or the PDF a
// reviewer signs, none needing a display.
#include <iosfwd>
#include <string>

#include "history/PeriodReport.h"

// Prints the period's report of the database at databasePath: a table, or CSV with csv.
int PrintPeriodReport(const std::string& databasePath, const history::Period& period, bool csv,
                      std::ostream& out);

// Saves it as a PDF file at pdfPath, whole or not at all. Needs a GUI application object (the
// offscreen platform will do), no display.
int SavePeriodReport(const std::string& databasePath, const history::Period& period,
                     const std::string& pdfPath, std::ostream& out);
