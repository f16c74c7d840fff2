// Quoting and the statement texts: every value one literal, apostrophes doubled, nothing trimmed.
#include <gtest/gtest.h>

#include "split/SqlLiteralQuoting.h"
#include "split/Statements.h"

namespace {

// Pins the exact SQL text the split builds, starting with the quoting its statements rely on.
// SqlLiteralQuoting returns a value as a literal, and AppendSqlLiteral writes the same literal
// onto the end of a statement. The statement builders are then given values with apostrophes in
// them, so a value put in unquoted would show up as a different text. Lists of ids and empty
// values have cases of their own, since there the shape of the statement changes and not just its
// values.
TEST(SqlLiteralQuoting, DoublesApostrophesAndChangesNothingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "''"},
        {"ABCDE_2007_001", "'ABCDE_2007_001'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {" blanks kept ", "' blanks kept '"},
        {"克拉'2区块", "'克拉''2区块'"},
        {"x'); DELETE FROM AJCL43GA; --", "'x''); DELETE FROM AJCL43GA; --'"},
        {"back\\slash %_", "'back\\slash %_'"}};
    for (const auto& [value, literal] : cases) EXPECT_EQ(split::SqlLiteralQuoting(value), literal);
}

TEST(SqlLiteralQuoting, KeepsEveryByteAroundTheApostrophes) {
    using namespace std::string_literals;
    // The s suffix builds strings with their full length; from a plain literal the text would end
    // at the first zero byte. The typographic quotes ’, “ and ” are not the SQL apostrophe and
    // stay single.
    const std::vector<std::pair<std::string, std::string>> cases = {{"'", "''''"},
                                                                    {"'''", "''''''''"},
                                                                    {"'start", "'''start'"},
                                                                    {"end'", "'end'''"},
                                                                    {"a''b'''c", "'a''''b''''''c'"},
                                                                    {"'油'田'", "'''油''田'''"},
                                                                    {"区块’'“'”", "'区块’''“''”'"},
                                                                    {"\0"s, "'\0'"s},
                                                                    {"a\0'\0b'"s, "'a\0''\0b'''"s},
                                                                    {"\0'\0"s, "'\0''\0'"s}};
    for (const auto& [value, literal] : cases) {
        EXPECT_EQ(split::SqlLiteralQuoting(value), literal);
        // Written in place after a statement's text, the text before it stays as it was.
        std::string sql = "x='";
        split::AppendSqlLiteral(sql, value);
        EXPECT_EQ(sql, "x='" + literal);
    }
    // A long value with many apostrophes, so that the literal outgrows any small buffer.
    std::string value;
    std::string literal = "'";
    // Both texts grow side by side: each round adds 7 bytes of UTF-8 to the value and 8 to the
    // literal, which ends at 8002 bytes with its outer apostrophes.
    for (int i = 0; i < 1000; ++i) {
        value += "储量'";
        literal += "储量''";
    }
    literal += "'";
    EXPECT_EQ(split::SqlLiteralQuoting(value), literal);
}

TEST(Statements, EmbedEveryValueAsOneQuotedLiteral) {
    // The database does the arithmetic: for a highest id of ABCDE_2007_006, characters 12 to 14
    // give 006, adding '3' gives 9, and LPAD makes it 009 behind the first 11 characters. The
    // source id is quoted whole and cut by SUBSTR afterwards, so an apostrophe in it can't be
    // split from its double.
    EXPECT_EQ(split::NumberingQuery("AB'CD_2007_001", "2007", "3"),
              "Select MAX(SUBSTR(TRIM(AJCL41A.JSDY_ID),1,11)||LPAD(SUBSTR(TRIM(AJCL41A.JSDY_ID),12,"
              "3)+'3',3,'0')) as JG from AJCL41A, AJCL43OA where AJCL43OA.YQT_ID=AJCL41A.YQT_ID "
              "and AJCL41A.YQT_ID=SUBSTR('AB''CD_2007_001',1,5) and SUBSTR(AJCL41A.JSDY_ID,7,4) "
              "like '%2007%'");
    // Builds an id without reading a table: the first five characters of the source, the year and
    // the number padded from 12 to 012.
    EXPECT_EQ(split::FallbackQuery("ABCDE_2007_001", "", "12"),
              "Select TRIM(SUBSTR('ABCDE_2007_001',1,5))||'_'||TRIM('')||'_'||LPAD('12',3,'0') as "
              "JG from dual");
    // The insert names no columns, so these nine values must stand in the table's order behind the
    // unit's id.
    const std::array<std::string, 9> master = {"ABCDE", "O'x", "", "", "", "", "", "", ""};
    EXPECT_EQ(split::UnitInsert("N'1", master),
              "Insert into AJCL41A values('N''1','ABCDE','O''x','','','','','','','')");
    // Quantities are texts here and are quoted like the rest; the empty third one stays in its
    // place as '' so the later ones don't move.
    const split::QuantityValues quantities = {"1", "2.5", "", "4", "5", "6", "7", "8", "9'"};
    EXPECT_EQ(split::ReservesInsert("N'1", "ABCDE", "2007", quantities, "S_1"),
              "Insert into AJCL43GA(JSDY_ID,YQT_ID,TJND,NXYDZCLTJ,NXYDZCLZL,GQDZCL,NXYJSKCCLTJ,"
              "NXYJSKCCLZL,TRQJSKCCL,NXYJJKCCLTJ,NXYJJKCCLZL,TRQJJKCCL,BDQ_ID) values('N''1',"
              "'ABCDE','2007','1','2.5','','4','5','6','7','8','9''','S_1')");
    // An empty id is still written as a literal, so the delete keeps its condition.
    EXPECT_EQ(split::ReservesDelete(""), "Delete from AJCL43GA where JSDY_ID=''");
    // The source's own rows and the rows that name it in BDQ_ID are both asked for.
    const std::string rows = split::SourceRowsQuery("A'B", "2007");
    EXPECT_NE(rows.find("AJCL43GA.JSDY_ID='A''B' or AJCL43GA.BDQ_ID='A''B'"), std::string::npos);
}

TEST(Statements, TheReserveRowCountOfNewUnitsQuotesEveryIdTheYearAndTheSource) {
    const std::vector<std::string> ids = {"N'1", "N_2"};
    // N counts all reserve rows of the units and M just those of this year and source, so the two
    // are equal when no other row exists. Without any rows N is 0 but M is null, as SUM over
    // nothing is.
    EXPECT_EQ(split::UnitsReserveRowCountQuery(ids, "2007", "S'1"),
              "Select COUNT(*) as N, SUM(case when TJND='2007' and BDQ_ID='S''1' then 1 else 0 "
              "end) as M from AJCL43GA where JSDY_ID in ('N''1','N_2')");
    // An empty year becomes "is null", because in SQL an equality with null is never true.
    EXPECT_EQ(split::UnitsReserveRowCountQuery(ids, "", "S"),
              "Select COUNT(*) as N, SUM(case when TJND is null and BDQ_ID='S' then 1 else 0 end) "
              "as M from AJCL43GA where JSDY_ID in ('N''1','N_2')");
}

TEST(Statements, IdListsHoldEachIdOnceInTheGivenOrder) {
    const std::vector<std::string> three = {"N_1", "N'2", "N_3"};
    EXPECT_EQ(split::UnitRowsQuery(three),
              "Select * from AJCL41A where JSDY_ID in ('N_1','N''2','N_3')");
    EXPECT_NE(split::UnitsReserveRowsQuery(three).find("AJCL43GA.JSDY_ID in ('N_1','N''2','N_3')"),
              std::string::npos);
    EXPECT_NE(split::UnitsReserveRowCountQuery(three, "2007", "S")
                  .find("JSDY_ID in ('N_1','N''2','N_3')"),
              std::string::npos);
    // The nine values go to YQT_ID, QKMC, JSDYJK, JSDYCW, YQLX, CLLY, FXND, SBND and CLLX in that
    // order. The empty second one is therefore tested as "QKMC is null", and SAME is 1 only for a
    // row that agrees in all nine.
    const split::MasterValues master = {"F'1", "", "b", "c", "d", "e", "2006", "2007", "g"};
    EXPECT_EQ(split::UnitRowsCheckQuery(three, master),
              "Select JSDY_ID, case when YQT_ID='F''1' and QKMC is null and JSDYJK='b' and "
              "JSDYCW='c' and YQLX='d' and CLLY='e' and FXND='2006' and SBND='2007' and CLLX='g' "
              "then 1 else 0 end as SAME from AJCL41A where JSDY_ID in ('N_1','N''2','N_3')");
    // A single id makes a list without a comma.
    const std::vector<std::string> one = {"N_9"};
    EXPECT_EQ(split::UnitRowsQuery(one), "Select * from AJCL41A where JSDY_ID in ('N_9')");
}

}  // namespace
