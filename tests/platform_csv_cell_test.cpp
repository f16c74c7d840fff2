// A CSV cell as a spreadsheet program reads it: texts it would run as formulas or show in another
// reading order are written as visible text, numbers stay numbers, separators are quoted.
#include <string>

#include <gtest/gtest.h>

#include "platform/CsvCell.h"

namespace {

// One input and the exact text expected for it; a new rule is covered by adding a row to the list
// below.
struct CellCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    std::string cell;
    // The apostrophe goes in before the quoting, so it stands inside the quotes: =SUM(A1,B1)
    // becomes "'=SUM(A1,B1)".
    std::string written;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellCase; a failure then shows the case's name.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvCellTest : public ::testing::TestWithParam<CellCase> {};

// Compares the whole text, so a needless apostrophe or quote fails as surely as a lacking one.
TEST_P(CsvCellTest, WritesTheCellSoThatASpreadsheetShowsItAsWritten) {
    EXPECT_EQ(platform::CsvCell(GetParam().cell), GetParam().written);
}

// A leading sign alone doesn't decide: -2.5 is a number throughout and stays, while -2+3 and a
// lone - get the apostrophe. An override before =1+2 turns into [U+202E], so the cell begins with
// a bracket and needs none.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvCellTest,
    ::testing::Values(
        CellCase{"PlainUnitId", "ABCDE_2007_005", "ABCDE_2007_005"},
        CellCase{"ChineseText", "新单元合计", "新单元合计"}, CellCase{"Empty", "", ""},
        CellCase{"FormulaByEquals", "=1+2", "'=1+2"},
        CellCase{"FormulaByPlus", "+SUM(1+1)", "'+SUM(1+1)"},
        CellCase{"FormulaByAt", "@A1", "'@A1"}, CellCase{"FormulaByMinus", "-2+3", "'-2+3"},
        CellCase{"LeadingTab", "\t=1", "'\t=1"},
        CellCase{"LeadingCarriageReturn", "\r=1", "\"'\r=1\""},
        CellCase{"FormulaWithACommaIsQuotedAfterThePrefix", "=SUM(A1,B1)", "\"'=SUM(A1,B1)\""},
        CellCase{"EqualsInsideIsText", "A=1", "A=1"},
        CellCase{"NegativeNumberStaysANumber", "-2.5", "-2.5"},
        CellCase{"SignedNumberStaysANumber", "+7", "+7"},
        CellCase{"NumberWithExponentStaysANumber", "-1.5e+20", "-1.5e+20"},
        CellCase{"WholeNumber", "900.25", "900.25"}, CellCase{"LoneMinusIsText", "-", "'-"},
        CellCase{"MinusPointIsText", "-.", "'-."}, CellCase{"CommaQuoted", "a,b", "\"a,b\""},
        CellCase{"QuoteDoubled", "say \"x\"", "\"say \"\"x\"\"\""},
        CellCase{"LineBreakQuoted", "a\nb", "\"a\nb\""},
        CellCase{"RightToLeftOverrideMadeVisible", "ABC\u202Etxt.exe", "ABC[U+202E]txt.exe"},
        CellCase{"IsolatesMadeVisible", "\u2066A\u2069", "[U+2066]A[U+2069]"},
        CellCase{"MarksMadeVisible", "\u200EA\u200F\u061C", "[U+200E]A[U+200F][U+061C]"},
        CellCase{"OverrideHidingAFormula", "\u202E=1+2", "[U+202E]=1+2"},
        CellCase{"OtherPunctuationOfTheSameBlockStays", "A\u2014B\u2030", "A\u2014B\u2030"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
