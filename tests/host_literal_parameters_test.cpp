// Text literals taken out of a statement as parameters: what becomes a placeholder, what value it
// carries, and which statements are left whole.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "database/LiteralParameters.h"
#include "tests/fuzz/TokenwiseLiteralParameters.h"

namespace {

using database::EmptyLiteral;
using database::ParameteriseLiterals;
using database::Placeholder;
using Values = std::vector<std::optional<std::string>>;

struct Case {
    const char* input;
    EmptyLiteral empty;
    const char* shape;
    Values values;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.input;
}

class ParameteriseLiteralsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParameteriseLiteralsTest, BindsEachTextLiteralAndKeepsTheRest) {
    const Case& c = GetParam();
    const auto statement = ParameteriseLiterals(c.input, c.empty, Placeholder::QuestionMark);
    ASSERT_TRUE(statement.has_value());
    EXPECT_EQ(statement->text, c.shape);
    EXPECT_EQ(statement->values, c.values);
}

const auto kNull = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Statements, ParameteriseLiteralsTest,
    ::testing::Values(
        Case{"", EmptyLiteral::Null, "", {}},
        Case{"Select 1 from dual", EmptyLiteral::Text, "Select 1 from dual", {}},
        Case{"values('a','')", EmptyLiteral::Null, "values(?,?)", {"a", kNull}},
        Case{"values('a','')", EmptyLiteral::Text, "values(?,?)", {"a", ""}},
        Case{"values('it''s')", EmptyLiteral::Null, "values(?)", {"it's"}},
        Case{"values('''')", EmptyLiteral::Null, "values(?)", {"'"}},
        Case{"values('''''','x')", EmptyLiteral::Null, "values(?,?)", {"''", "x"}},
        Case{"values('克拉''2区块')", EmptyLiteral::Null, "values(?)", {"克拉'2区块"}},
        // Numbers stay in the text: only quoted texts are bound.
        Case{"values(70.35,'70.35',-1E-5)", EmptyLiteral::Null, "values(70.35,?,-1E-5)", {"70.35"}},
        Case{"where a=''and b='x'", EmptyLiteral::Null, "where a=? and b=?", {kNull, "x"}},
        Case{"where a=1 or''=b", EmptyLiteral::Null, "where a=1 or ?=b", {kNull}},
        Case{"-- 'a'\nvalues('b')", EmptyLiteral::Null, "-- 'a'\nvalues(?)", {"b"}},
        Case{"values('b') -- 'c'", EmptyLiteral::Null, "values(?) -- 'c'", {"b"}},
        Case{"/* 'a' */ values('b')", EmptyLiteral::Null, "/* 'a' */ values(?)", {"b"}},
        Case{"select \"it's\" from t where x='y'",
             EmptyLiteral::Text,
             "select \"it's\" from t where x=?",
             {"y"}},
        Case{"select [a'b], `c'd` from t", EmptyLiteral::Text, "select [a'b], `c'd` from t", {}},
        // A blob literal is no text.
        Case{"values(X'', x'00', '')", EmptyLiteral::Null, "values(X'', x'00', ?)", {kNull}},
        // Oracle's dynamic views keep their $ as part of the name.
        Case{"select * from v$session where a='b'",
             EmptyLiteral::Text,
             "select * from v$session where a=?",
             {"b"}},
        Case{"Select MAX(SUBSTR(TRIM(AJCL41A.JSDY_ID),1,11)||LPAD(SUBSTR(TRIM(AJCL41A.JSDY_ID),"
             "12,3)+'1',3,'0')) as JG from AJCL41A where SUBSTR(AJCL41A.JSDY_ID,7,4) like "
             "'%2007%'",
             EmptyLiteral::Text,
             "Select MAX(SUBSTR(TRIM(AJCL41A.JSDY_ID),1,11)||LPAD(SUBSTR(TRIM(AJCL41A.JSDY_ID),"
             "12,3)+?,3,?)) as JG from AJCL41A where SUBSTR(AJCL41A.JSDY_ID,7,4) like '%2007%'",
             {"1", "0"}},
        Case{"where a like 'x%' and b Glob\n'y*' and c not like 'z' escape '!'",
             EmptyLiteral::Text,
             "where a like 'x%' and b Glob\n'y*' and c not like 'z' escape '!'",
             {}},
        // The escape character stays in the text as the pattern does; a longer or shorter word
        // before a literal does not keep it.
        Case{"where a like 'x!_%' ESCAPE\n'!' and b=escapes 'c' and d=scape 'e'",
             EmptyLiteral::Text,
             "where a like 'x!_%' ESCAPE\n'!' and b=escapes ? and d=scape ?",
             {"c", "e"}},
        Case{"where unlike='x'", EmptyLiteral::Text, "where unlike=?", {"x"}},
        // : and @ make a parameter only with a name right after them.
        Case{"values('a', : x, @ y)", EmptyLiteral::Text, "values(?, : x, @ y)", {"a"}},
        Case{"where a='b' or c=:", EmptyLiteral::Null, "where a=? or c=:", {"b"}},
        Case{"where a=''@", EmptyLiteral::Null, "where a=?@", {kNull}},
        // The literal before LIKE is bound; only the one after it stays.
        Case{"where 'a' like 'b%' and 'c' like",
             EmptyLiteral::Text,
             "where ? like 'b%' and ? like",
             {"a", "c"}}));

// A connection takes every statement apart into the same buffers, behind a prefix that keeps its
// kinds of shape apart: each statement comes out as it does on its own.
TEST(ParameteriseLiteralsIntoTest, ReusedBuffersGiveWhatAFreshStatementGives) {
    const std::vector<std::string> statements = {
        "Insert into AJCL41A values('KL2_2023_001','F0001','克拉''2','','a')",
        "values(,'x')",
        "values(?, 'a')",  // refused in between: the next statement must not inherit from it
        "where a like 'x%' and b=''",
        "",
        "Update AJCL43GA set DZCL='70.35' where JSDY_ID='KL2_2023_001'"};
    database::ParameterisedStatement reused;
    const std::string prefix = "\x02C";
    for (const std::string& sql : statements) {
        const auto fresh = ParameteriseLiterals(sql, EmptyLiteral::Null, Placeholder::QuestionMark);
        const bool taken = database::ParameteriseLiteralsInto(
            sql, EmptyLiteral::Null, Placeholder::QuestionMark, reused, prefix);
        ASSERT_EQ(taken, fresh.has_value()) << sql;
        if (!taken) continue;
        EXPECT_EQ(reused.text, prefix + fresh->text) << sql;
        EXPECT_EQ(reused.values, fresh->values) << sql;
        ASSERT_EQ(reused.placeholderOffsets.size(), fresh->placeholderOffsets.size()) << sql;
        for (std::size_t i = 0; i < reused.placeholderOffsets.size(); ++i)
            EXPECT_EQ(reused.placeholderOffsets[i], fresh->placeholderOffsets[i] + prefix.size());
    }
}

TEST(ParameteriseLiteralsDollarTest, NumbersThePlaceholdersAndKeepsThemApartFromDigits) {
    const auto statement =
        ParameteriseLiterals("values('a','',x'00')", EmptyLiteral::Null, Placeholder::DollarNumber);
    ASSERT_TRUE(statement.has_value());
    EXPECT_EQ(statement->text, "values($1,$2,x'00')");
    const auto joined =
        ParameteriseLiterals("select 'a'1", EmptyLiteral::Text, Placeholder::DollarNumber);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->text, "select $1 1");
}

class LeftWholeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LeftWholeTest, RefusesAStatementItCannotTakeApartSafely) {
    EXPECT_FALSE(ParameteriseLiterals(GetParam(), EmptyLiteral::Null, Placeholder::QuestionMark)
                     .has_value());
}

INSTANTIATE_TEST_SUITE_P(Statements, LeftWholeTest,
                         ::testing::Values("values('a", "values('a''", "select /* 'a'",
                                           "select \"a from t", "select [a from t",
                                           "values(?, 'a')", "values(?1)", "values(:x, 'a')",
                                           "values(@x)", "values($x)"));

// Random statements built from the pieces that decide what may be bound: quotes, doubled quotes,
// blobs, comments, quoted names, LIKE/GLOB/ESCAPE after comments and line breaks, numbers with
// dots and exponents, parameters of the statement's own, multi-byte text.
class RandomStatements {
public:
    std::string Next() {
        std::string sql;
        for (int k = length_(random_); k > 0; --k)
            sql += chance_(random_) == 0 ? kRare[pickRare_(random_)] : kPieces[pick_(random_)];
        return sql;
    }
    std::mt19937& Random() { return random_; }

private:
    static inline const std::vector<std::string> kPieces = {
        "'a'",    "''",         "'it''s'",
        "''''",   "'克拉'",     "x'00'",
        "X''",    "x",          "X",
        "ax",     "1x",         "like",
        "LIKE",   "Like",       "glob",
        "GLOB",   "escape",     "unlike",
        "likely", "not",        "a.like",
        "1.like", "1.x",        "1.",
        ".5",     "1.5",        "1e5",
        "1e+5",   "1e-",        "0x1F",
        ".",      "12",         "v$session",
        ":",      ":1",         "@",
        "@x'0'",  "-- c 'd'\n", "--'\n",
        "*/",     "/* 'c' */",  "/**/",
        "\"a\"",  "\"it's\"",   "\"a\"\"b\"",
        "`c'd`",  "[a'b]",      "]",
        "(",      ")",          ",",
        "=",      "<>",         "||",
        "|",      "-",          "/",
        "*",      "+",          ";",
        "\n",     " ",          "  ",
        "\t",     "\r\n",       "é",
        "区块",   "_",          "AJCL41A.JSDY_ID",
        "values", "where",      "select",
        "\x01",   "\x02"};
    // Each of these leaves the statement whole, or may: drawn rarely, so that most statements
    // come apart.
    static inline const std::vector<std::string> kRare = {"'",  "\"",   "`",  "[",  "/*",  "--",
                                                          "?",  "?1",   "$",  "$x", "1.$", ":x",
                                                          "@y", ":x''", "x'", ":$"};
    std::mt19937 random_{20261222};
    std::uniform_int_distribution<std::size_t> pick_{0, kPieces.size() - 1};
    std::uniform_int_distribution<std::size_t> pickRare_{0, kRare.size() - 1};
    std::uniform_int_distribution<int> length_{0, 24};
    std::uniform_int_distribution<int> chance_{0, 59};
};

// The scanner must give the token-by-token reading's answer on every random statement, in each
// mode, into a reused buffer.
TEST(ParameteriseLiteralsRandomTest, GivesTheTokenwiseAnswerOnRandomStatements) {
    RandomStatements statements;
    int takenApart = 0;
    database::ParameterisedStatement reused, expected;
    const std::string prefix = "\x02Q";
    for (int n = 0; n < 40000; ++n) {
        const std::string sql = statements.Next();
        for (const EmptyLiteral empty : {EmptyLiteral::Null, EmptyLiteral::Text}) {
            for (const Placeholder placeholder :
                 {Placeholder::QuestionMark, Placeholder::DollarNumber}) {
                const bool want = tokenwise::Parameterise(sql, empty, placeholder, expected);
                const bool got =
                    database::ParameteriseLiteralsInto(sql, empty, placeholder, reused, prefix);
                ASSERT_EQ(got, want) << sql;
                if (!want) continue;
                ++takenApart;
                ASSERT_EQ(reused.text, prefix + expected.text) << sql;
                ASSERT_EQ(reused.values, expected.values) << sql;
                ASSERT_EQ(reused.placeholderOffsets.size(), expected.placeholderOffsets.size());
                for (std::size_t i = 0; i < expected.placeholderOffsets.size(); ++i)
                    ASSERT_EQ(reused.placeholderOffsets[i],
                              expected.placeholderOffsets[i] + prefix.size())
                        << sql;
            }
        }
    }
    EXPECT_GT(takenApart, 40000);  // the comparison covered statements that came apart
}

// A statement of a frame's shape is recognised by the text between its literals alone, and gives
// the values a full reading gives; any other text is not taken for it.
TEST(ShapeFrameTest, RecognisesTheStatementsOfItsShapeAndNoOthers) {
    const std::string first = "Insert into AJCL41A values('KL2_2023_001','F0001','克拉''2','','a')";
    const auto taken = ParameteriseLiterals(first, EmptyLiteral::Null, Placeholder::QuestionMark);
    ASSERT_TRUE(taken.has_value());
    const database::ShapeFrame frame(first, *taken);
    const std::vector<std::string> same = {
        first, "Insert into AJCL41A values('KL2_2023_002','F''0002','','''','克拉区块')",
        "Insert into AJCL41A values('','','','','')",
        "Insert into AJCL41A values('a,b','c'')d','e''f''g',' ','x''')"};
    for (const std::string& sql : same) {
        Values values;
        ASSERT_TRUE(frame.ValuesOf(sql, EmptyLiteral::Null, values)) << sql;
        EXPECT_EQ(values,
                  ParameteriseLiterals(sql, EmptyLiteral::Null, Placeholder::QuestionMark)->values)
            << sql;
    }
    const std::vector<std::string> other = {
        "Insert into AJCL41A values('KL2_2023_002','F0002','克拉','','a') ",
        "Insert into AJCL41A values('KL2_2023_002', 'F0002','克拉','','a')",
        "Insert into AJCL41A values('KL2_2023_002','F0002','克拉','')",
        "Insert into AJCL41A values('KL2_2023_002','F0002','克拉','','a','b')",
        "Insert into AJCL41A values('KL2_2023_002','F0002','克拉','',a)",
        "Insert into AJCL41A values('KL2_2023_002','F0002','克拉','','a)",
        "Insert into AJCL41B values('KL2_2023_002','F0002','克拉','','a')",
        "Insert into AJCL41A values('KL2_2023_002','F0002','克拉','','a'",
        "",
        "Insert into AJCL41A values("};
    for (const std::string& sql : other) {
        Values values;
        EXPECT_FALSE(frame.ValuesOf(sql, EmptyLiteral::Null, values)) << sql;
    }
    // A frame without literals recognises its own text only.
    const std::string plain = "Select count(*) from AJCL41A";
    const database::ShapeFrame whole(
        plain, *ParameteriseLiterals(plain, EmptyLiteral::Text, Placeholder::QuestionMark));
    Values values;
    EXPECT_TRUE(whole.ValuesOf(plain, EmptyLiteral::Text, values));
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(whole.ValuesOf(plain + " ", EmptyLiteral::Text, values));
    EXPECT_FALSE(database::ShapeFrame().ValuesOf("", EmptyLiteral::Text, values));
}

// On random statements: each one's literals replaced by others gives a statement the frame
// recognises, with the shape and values of a full reading; a statement changed by one byte
// anywhere, when the frame still takes it, has that very shape and those values too.
TEST(ShapeFrameTest, AgreesWithAFullReadingOnRandomStatements) {
    RandomStatements statements;
    const std::vector<std::string> literals = {"''",     "'a'",    "'it''s'", "''''",
                                               "'克拉'", "'x''y'", "' '",     "'a''''b'",
                                               "'--'",   "'/*'",   "'?'",     "'like'"};
    std::uniform_int_distribution<std::size_t> pickLiteral(0, literals.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int recognised = 0, changedAndTaken = 0;
    for (int n = 0; n < 20000; ++n) {
        const std::string sql = statements.Next();
        for (const EmptyLiteral empty : {EmptyLiteral::Null, EmptyLiteral::Text}) {
            const auto taken = ParameteriseLiterals(sql, empty, Placeholder::QuestionMark);
            if (!taken) continue;
            const database::ShapeFrame frame(sql, *taken);
            std::string other;
            std::size_t from = 0;
            for (const auto& [begin, end] : taken->literalSpans) {
                other.append(sql, from, begin - from);
                other += literals[pickLiteral(statements.Random())];
                from = end;
            }
            other.append(sql, from);
            Values values;
            ASSERT_TRUE(frame.ValuesOf(other, empty, values)) << sql << " / " << other;
            const auto full = ParameteriseLiterals(other, empty, Placeholder::QuestionMark);
            ASSERT_TRUE(full.has_value()) << other;
            ASSERT_EQ(full->text, taken->text) << sql << " / " << other;
            ASSERT_EQ(values, full->values) << other;
            ++recognised;

            if (sql.empty()) continue;
            std::string changed = sql;
            std::uniform_int_distribution<std::size_t> at(0, sql.size() - 1);
            changed[at(statements.Random())] = static_cast<char>(byte(statements.Random()));
            if (!frame.ValuesOf(changed, empty, values)) continue;
            const auto changedFull =
                ParameteriseLiterals(changed, empty, Placeholder::QuestionMark);
            ASSERT_TRUE(changedFull.has_value()) << changed;
            ASSERT_EQ(changedFull->text, taken->text) << sql << " / " << changed;
            ASSERT_EQ(values, changedFull->values) << changed;
            ++changedAndTaken;
        }
    }
    EXPECT_GT(recognised, 20000);
    EXPECT_GT(changedAndTaken, 1000);  // changes inside literals keep the shape
}

}  // namespace
