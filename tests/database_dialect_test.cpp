// The Oracle dialect of the reserves database: empty literals as NULL, Oracle's arithmetic,
// concatenation and functions, numbers as Oracle reads and writes them, number literals under the
// client's decimal separator, number columns that refuse what Oracle cannot hold.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "database/ClientNumberLiterals.h"
#include "database/DatabaseError.h"
#include "database/OracleDialect.h"
#include "database/OracleExpressions.h"
#include "database/ReservesCatalogue.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "platform/NumberText.h"

namespace {

// One case of the empty literal rewrite. A case with equal fields says that the text must come
// back untouched, which about half of the list relies on.
struct Rewrite {
    const char* input;
    const char* expected;
};
// Printed as the input text: the byte dump gtest would print says nothing.
void PrintTo(const Rewrite& c, std::ostream* os) {
    *os << "\"" << c.input << "\"";
}

class EmptyLiteralsToNullTest : public ::testing::TestWithParam<Rewrite> {};

// The comparison is exact, so the blanks count too. `max''` must become `max NULL` and `a=''and`
// must become `a=NULL and`: without the added blank the word NULL would run into its neighbour and
// form another token.
TEST_P(EmptyLiteralsToNullTest, ReplacesOnlyEmptyTextLiterals) {
    EXPECT_EQ(EmptyLiteralsToNull(GetParam().input), GetParam().expected);
}

// Two adjacent apostrophes are not enough to find an empty literal. In `''''` the first opens, the
// middle two spell one apostrophe and the last closes, so the text stays. Quoted identifiers,
// comments and the blob `x''` also hold the pair without being an empty text. A rewrite by plain
// search would break all of these.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EmptyLiteralsToNullTest,
    ::testing::Values(
        Rewrite{"", ""}, Rewrite{"''", "NULL"}, Rewrite{"values('')", "values(NULL)"},
        Rewrite{"values('','a','')", "values(NULL,'a',NULL)"},
        Rewrite{"values('it''s')", "values('it''s')"},
        Rewrite{"values('''')", "values('''')"},      // one apostrophe
        Rewrite{"values('''''')", "values('''''')"},  // two apostrophes
        Rewrite{"values('''' , '')", "values('''' , NULL)"},
        Rewrite{"values('a''','')", "values('a''',NULL)"},
        Rewrite{"values('克拉''2区块','')", "values('克拉''2区块',NULL)"},
        Rewrite{"where a=''and b=1", "where a=NULL and b=1"},
        Rewrite{"where a=1 or''=b", "where a=1 or NULL=b"},
        Rewrite{"-- ''\nvalues('')", "-- ''\nvalues(NULL)"},
        Rewrite{"values('') -- ''", "values(NULL) -- ''"}, Rewrite{"/* '' */''", "/* '' */NULL"},
        Rewrite{"/* 'it' */'x'", "/* 'it' */'x'"}, Rewrite{"\"id''\"=''", "\"id''\"=NULL"},
        Rewrite{"\"a\"\"''\"", "\"a\"\"''\""},  // doubled quote inside an identifier
        Rewrite{"[a'']=''", "[a'']=NULL"}, Rewrite{"`a''`=''", "`a''`=NULL"},
        Rewrite{"values(x'')", "values(x'')"},  // empty blob, not text
        Rewrite{"values(max'')", "values(max NULL)"}, Rewrite{"a - -''", "a - -NULL"},
        Rewrite{"a/''", "a/NULL"},
        // Unterminated tokens stay as they are.
        Rewrite{"'", "'"}, Rewrite{"values('abc", "values('abc"},
        Rewrite{"values('a'''", "values('a'''"}, Rewrite{"values('')/* ''", "values(NULL)/* ''"},
        Rewrite{"\"unterminated ''", "\"unterminated ''"}, Rewrite{"[x ''", "[x ''"},
        Rewrite{"-- ''", "-- ''"}, Rewrite{"-", "-"}, Rewrite{"/", "/"}, Rewrite{"/*", "/*"}));

// Every short text over the characters that matter to the tokenizer: no crash, and a second pass
// changes nothing (the rewrite leaves no empty literal behind and breaks no token).
TEST(EmptyLiteralsToNullExhaustive, ShortInputsAreStable) {
    // These are the characters that open or close a token: quotes, comment marks, the newline that
    // ends a line comment, brackets, the blob prefix x, a plain letter and a blank. Eleven
    // characters in lengths 1 to 5 make 177,155 texts.
    const std::string alphabet = "'\"-/*\n[]xa ";
    std::string text;
    const int maxLength = 5;
    std::vector<int> digits;
    for (int length = 1; length <= maxLength; ++length) {
        // The text is held as a number in base 11, lowest digit first, each digit an index into
        // the alphabet. All zeros is the first text of this length.
        digits.assign(length, 0);
        for (;;) {
            text.clear();
            for (int d : digits) text += alphabet[d];
            const std::string once = EmptyLiteralsToNull(text);
            // ASSERT ends the whole search at the first bad text, so a broken rewrite reports one
            // input and not thousands.
            ASSERT_EQ(EmptyLiteralsToNull(once), once) << "input: " << text;
            int position = 0;
            // Counts up by one with carry: at length 2, {10, 0} turns into {0, 1}. The test of
            // position comes first, so digits is not read past its end. When the carry runs out of
            // the last digit, position equals length and every text of this length has been seen.
            while (position < length && ++digits[position] == int(alphabet.size())) {
                digits[position++] = 0;
            }
            if (position == length) break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct Evaluation {
    // Placed after SELECT as it stands, so it must be a complete SQLite expression.
    const char* expression;
    std::optional<std::string> expected;  // nullopt: NULL
    // When set, the statement must fail while it runs, and expected is not looked at.
    bool fails = false;
};

// The result must have SQLite's TEXT type and not just print as this text. An expression that
// yields a number therefore needs a TO_CHAR around it, as the ToNumber cases have.
Evaluation Text(const char* expression, const char* expected) {
    return {expression, expected};
}
Evaluation Null(const char* expression) {
    return {expression, std::nullopt};
}
// expected is left as nullopt here merely to fill the field; the fails flag decides which branch
// of the test runs.
Evaluation Error(const char* expression) {
    return {expression, std::nullopt, true};
}

// gtest finds this through the type's namespace and names a failing case by its expression.
std::ostream& operator<<(std::ostream& out, const Evaluation& e) {
    return out << e.expression;
}

// SQLite keeps functions per connection, so each case opens its own database in memory and
// registers them again. No case can see anything another one left behind.
class OracleFunctionsTest : public ::testing::TestWithParam<Evaluation> {
protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs. That is fine for a
        // null handle as well, since sqlite3_close does nothing with it.
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        RegisterOracleFunctions(db_);
    }
    void TearDown() override { sqlite3_close(db_); }
    sqlite3* db_ = nullptr;
};

TEST_P(OracleFunctionsTest, FollowsOraclesRules) {
    const Evaluation& c = GetParam();
    // The expression goes to SQLite without RewriteOracleExpressions, so +, / and || in the cases
    // are SQLite's own operators. A case that needs Oracle's reading of a number has to call
    // ORA_TO_NUMBER itself.
    const std::string sql = std::string("SELECT ") + c.expression;
    sqlite3_stmt* stmt = nullptr;
    // Preparing must succeed for the failing cases too: a bad argument such as the 'x' in
    // LPAD('a','x') is reported when the statement is stepped, not when it is parsed.
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    const int rc = sqlite3_step(stmt);
    if (c.fails) {
        // A text that is no number fails as a type error (SQLITE_CONSTRAINT), the rest as errors.
        EXPECT_TRUE(rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT) << rc;
        EXPECT_STRNE(sqlite3_errmsg(db_), "");
    } else {
        ASSERT_EQ(rc, SQLITE_ROW) << sqlite3_errmsg(db_);
        if (c.expected) {
            // The type is asked before the text because sqlite3_column_text may convert the value,
            // after which the type is no longer defined. Without this check an integer 8 would
            // pass for the text 8.
            EXPECT_EQ(sqlite3_column_type(stmt, 0), SQLITE_TEXT);
            // The pointer belongs to the statement and is good only until it is stepped or
            // finalized, so the text is copied first. A null pointer becomes a marker, since
            // std::string may not be built from one.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            EXPECT_EQ(std::string(text ? text : "<null>"), *c.expected);
        } else {
            // An empty text would have the type TEXT and fail here. Oracle has no empty text apart
            // from NULL, so the functions must return a real NULL.
            EXPECT_EQ(sqlite3_column_type(stmt, 0), SQLITE_NULL);
        }
    }
    // The statement has to go before TearDown: sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(stmt);
}

// The length counts characters, not bytes, and its fraction is dropped (2.9 is 2).
// LPAD('ab',7,'xyz') needs five pad characters, so the pad repeats as xyzxy before ab. Longer text
// keeps its first characters: 1000 at length 3 gives 100, so a three-digit sequence that overflows
// is silently cut. A number is padded from its Oracle text, so 0.5 is .5 and one zero makes it
// 0.5. An absurd length is an error.
INSTANTIATE_TEST_SUITE_P(
    Lpad, OracleFunctionsTest,
    ::testing::Values(Text("LPAD('7',3,'0')", "007"), Text("LPAD(8,3,'0')", "008"),
                      Text("LPAD(8.0,3,'0')", "008"), Text("LPAD('007'+'1',3,'0')", "008"),
                      Text("LPAD(SUBSTR('ABCDE_2007_099',12,3)+'1',3,'0')", "100"),
                      Text("LPAD(1000,3,'0')", "100"),  // longer text is cut, not widened
                      Text("LPAD('abcdef',3)", "abc"), Text("LPAD('ab',5)", "   ab"),
                      Text("LPAD('ab',7,'xyz')", "xyzxyab"), Text("LPAD(1.5,4,'0')", "01.5"),
                      Text("LPAD('a',2.9,'0')", "0a"), Text("LPAD('a','3','0')", "00a"),
                      Text("LPAD('油田',4,'*')", "**油田"), Text("LPAD('克拉美丽',2)", "克拉"),
                      Text("LPAD('a',3,'零')", "零零a"), Text("LPAD('abc',3,'0')", "abc"),
                      Null("LPAD('ab',0,'0')"), Null("LPAD('ab',-1)"), Null("LPAD(NULL,3,'0')"),
                      Null("LPAD('a',NULL)"), Null("LPAD('a',3,NULL)"), Null("LPAD('',3,'0')"),
                      Null("LPAD('a',3,'')"), Text("LPAD(ORA_TO_NUMBER('034')+1,3,'0')", "035"),
                      Text("LPAD(-5.0,4,'0')", "00-5"), Text("LPAD(0.5,3,'0')", "0.5"),
                      Text("LPAD('克拉',5,'零一')", "零一零克拉"),
                      Text("LPAD('abcdefghij克',10)", "abcdefghij"),
                      Text("LPAD('abcdefgh克拉',10,'0')", "abcdefgh克拉"),
                      Text("LPAD(' ',3,'0')", "00 "),
                      Text("LPAD(123456789012345678,20,'0')", "00123456789012345678"),
                      Text("ORA_SUBSTR(LPAD('x',300,'ab'),297)", "abax"), Error("LPAD('a','x')"),
                      Error("LPAD('a',100000000)")));

// With one argument a number takes Oracle's form (1E-5 is .00001) and a text passes through
// unchanged. With two, the first must be a date text: a missing time reads as midnight, format
// letters may be in either case, and quoted parts of the format are copied, so MI"分"SS gives
// 05分09. An unsupported element such as Q or HH is an error and not copied as text.
INSTANTIATE_TEST_SUITE_P(
    ToChar, OracleFunctionsTest,
    ::testing::Values(Text("TO_CHAR(2024)", "2024"), Text("TO_CHAR(-3)", "-3"),
                      Text("TO_CHAR(8.0)", "8"), Text("TO_CHAR(70.35)", "70.35"),
                      Text("TO_CHAR(1E-5)", ".00001"), Text("TO_CHAR('2025'-1)", "2024"),
                      Text("TO_CHAR('abc')", "abc"), Null("TO_CHAR(NULL)"),
                      Text("TO_CHAR('2025-03-07 14:05:09','YYYY')", "2025"),
                      Text("TO_CHAR('2025-03-07 14:05:09','YYYY-MM-DD')", "2025-03-07"),
                      Text("TO_CHAR('2025-03-07 14:05:09','HH24:MI:SS')", "14:05:09"),
                      Text("TO_CHAR('2025-03-07 14:05:09','YYYYMMDDHH24MISS')", "20250307140509"),
                      Text("TO_CHAR('2025-03-07 14:05:09','yyyy/mm/dd hh24')", "2025/03/07 14"),
                      Text("TO_CHAR('2025-03-07 14:05:09','DD.MM.YYYY')", "07.03.2025"),
                      Text("TO_CHAR('2025-03-07T14:05:09.123','MI\"分\"SS')", "05分09"),
                      Text("TO_CHAR('2025-03-07','HH24MI')", "0000"), Null("TO_CHAR(NULL,'YYYY')"),
                      Null("TO_CHAR('2025-03-07',NULL)"), Error("TO_CHAR('not a date','YYYY')"),
                      Error("TO_CHAR('2025-13-07','YYYY')"), Error("TO_CHAR(2025,'YYYY')"),
                      Error("TO_CHAR('2025-03-07','Q')"), Error("TO_CHAR('2025-03-07','HH')")));

// Positions start at 1, and 0 means 1. A negative one counts from the end: in ABCDE, -5 is the
// first character and -6 lies outside, giving NULL. ABCDE_2007_099 has its last three digits at 12
// to 14, while KLM03_2007 has ten characters, so position 12 is NULL there. The final case cuts
// 302 characters at 298 and must return the two last a's and bcd.
INSTANTIATE_TEST_SUITE_P(
    Substr, OracleFunctionsTest,
    ::testing::Values(
        Text("ORA_SUBSTR('ABCDE_2007_099',12,3)", "099"), Text("ORA_SUBSTR('ABCDE',1,11)", "ABCDE"),
        Text("ORA_SUBSTR('ABCDE',0,3)", "ABC"), Text("ORA_SUBSTR('ABCDE',-2)", "DE"),
        Text("ORA_SUBSTR('ABCDE',-5,2)", "AB"), Text("ORA_SUBSTR('ABCDE',2)", "BCDE"),
        Text("ORA_SUBSTR('ABCDE',2.9,1.9)", "B"), Text("ORA_SUBSTR('ABCDE','2','2')", "BC"),
        Text("ORA_SUBSTR(12345,2,2)", "23"), Text("ORA_SUBSTR(0.5,1,2)", ".5"),
        Text("ORA_SUBSTR('克拉美丽',2,2)", "拉美"), Null("ORA_SUBSTR('KLM03_2007',12,3)"),
        Null("ORA_SUBSTR('KLM04',7,4)"), Null("ORA_SUBSTR('ABCDE',-6)"),
        Null("ORA_SUBSTR('ABCDE',2,0)"), Null("ORA_SUBSTR('ABCDE',2,-1)"),
        Null("ORA_SUBSTR('',1,2)"), Null("ORA_SUBSTR(NULL,1)"), Null("ORA_SUBSTR('ABC',NULL)"),
        Error("ORA_SUBSTR('ABC','x')"),
        // Multi-byte characters after a run of ASCII, and the other way round.
        Text("ORA_SUBSTR('abcdefghij克拉',9,3)", "ij克"),
        Text("ORA_SUBSTR('克拉abcdefghij',2,3)", "拉ab"), Text("ORA_SUBSTR('克拉美丽',-2)", "美丽"),
        Null("ORA_SUBSTR('克拉美丽',5)"), Text("ORA_SUBSTR('KLM01_2007_克拉',12,3)", "克拉"),
        // Blanks are characters, not an empty text.
        Text("ORA_SUBSTR('   ',2,1)", " "), Text("ORA_SUBSTR(' a ',-1)", " "),
        // Numbers are read as their Oracle text.
        Text("ORA_SUBSTR(20070001,5,4)", "0001"), Text("ORA_SUBSTR(-123,1,2)", "-1"),
        Text("ORA_SUBSTR(35.0,1)", "35"), Text("ORA_SUBSTR(-0.25,1,3)", "-.2"),
        // A NUL byte stays part of the text.
        Text("hex(ORA_SUBSTR(CAST(x'61006263' AS TEXT),1,3))", "610062"),
        // A result longer than the terminated copy.
        Text("ORA_SUBSTR(ORA_SUBSTR(printf('%.300c','a')||'bcd',2),298)", "aabcd")));

// Trimming takes blanks alone: a tab or an ideographic space stays. A NULL part adds nothing to a
// concatenation, so KLM04, _, NULL, _, 001 gives KLM04__001, and NULL results only when no part
// has text. The hex cases hold a NUL byte, which a comparison of C strings would cut off. The
// 300-character cases reach past any short fixed buffer.
INSTANTIATE_TEST_SUITE_P(
    TrimAndConcat, OracleFunctionsTest,
    ::testing::Values(
        Text("ORA_TRIM('  a b  ')", "a b"), Text("ORA_TRIM(7)", "7"),
        Text("ORA_TRIM('\ta')", "\ta"), Null("ORA_TRIM('   ')"), Null("ORA_TRIM('')"),
        Null("ORA_TRIM(NULL)"), Text("ORA_CONCAT('KLM03_2007',NULL)", "KLM03_2007"),
        Text("ORA_CONCAT('KLM04','_',NULL,'_','001')", "KLM04__001"),
        Text("ORA_CONCAT('a','')", "a"), Text("ORA_CONCAT(1.5,'x',2024)", "1.5x2024"),
        Text("ORA_CONCAT(0.5)", ".5"), Null("ORA_CONCAT(NULL,'')"), Null("ORA_CONCAT()"),
        Text("ORA_TRIM('  克拉 ')", "克拉"), Text("ORA_TRIM(-7)", "-7"),
        Text("ORA_TRIM(2.50)", "2.5"), Text("ORA_TRIM(35.0)", "35"), Text("ORA_TRIM(' 　 ')", "　"),
        Text("hex(ORA_TRIM(CAST(x'2061002062' AS TEXT)))", "61002062"),
        Text("ORA_CONCAT(2007,'克拉',-1,NULL,35.0)", "2007克拉-135"),
        Text("hex(ORA_CONCAT(CAST(x'6100' AS TEXT),'b'))", "610062"),
        Text("ORA_SUBSTR(ORA_CONCAT(printf('%.300c','a'),'b',printf('%.300c','c')),300,3)", "abc"),
        Text("ORA_SUBSTR(ORA_TRIM(ORA_CONCAT(printf('%.300c','a'),'b ')),300)", "ab")));

// The optional second argument does not change the number; it is the stored value the error names.
// 9007199254740993 is one more than a double can hold exactly, so an integer must pass without
// going through one. 7 by 2 must give 3.5, where SQLite's integer division would give 3. NULL and
// empty text stay NULL and are no error, while a word, inf or 1e126 is one.
INSTANTIATE_TEST_SUITE_P(
    ToNumber, OracleFunctionsTest,
    ::testing::Values(
        Text("TO_CHAR(ORA_TO_NUMBER('099')+ORA_TO_NUMBER('1'))", "100"),
        Text("TO_CHAR(ORA_TO_NUMBER(' 1.5E1 '))", "15"),
        Text("TO_CHAR(ORA_TO_NUMBER(7)/ORA_TO_NUMBER(2))", "3.5"),
        Text("TO_CHAR(ORA_TO_NUMBER('-.5'))", "-.5"),
        Text("TO_CHAR(ORA_TO_NUMBER(9007199254740993))", "9007199254740993"),
        Text("TO_CHAR(ORA_TO_NUMBER('000000000000034')+1)", "35"),
        Text("TO_CHAR(ORA_TO_NUMBER('1234567890123456'))", "1234567890123456"),
        Text("TO_CHAR(ORA_TO_NUMBER('  034'))", "34"),
        Text("TO_CHAR(ORA_TO_NUMBER(ORA_SUBSTR('KLM01_2007_099',12,3),'KLM01_2007_099'))", "99"),
        Null("ORA_TO_NUMBER(NULL)"), Null("ORA_TO_NUMBER('')"), Error("ORA_TO_NUMBER('abc')"),
        Error("ORA_TO_NUMBER('05a','KLM06_2007_05a')"), Error("ORA_TO_NUMBER('1e126')"),
        Error("ORA_TO_NUMBER('inf')")));

// ORA_SUBSTR and LPAD against a reading of the text character by character, on every position,
// length and pad of short ASCII, multi-byte and mixed texts: the byte arithmetic taken for ASCII
// must give what counting characters gives.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (char c : text) {
        // In UTF-8 every byte after the first of a character has the form 10xxxxxx, so such a byte
        // joins the character before it: 克 is three bytes and one element. A stray one at the very
        // start becomes an element itself, because back() needs a non-empty vector.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !characters.empty()) {
            characters.back() += c;
        } else {
            characters.emplace_back(1, c);
        }
    }
    return characters;
}

// Joins the half-open range from..to. There is no bounds check, so callers keep to within the
// size; both models clip it first.
std::string Joined(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += characters[i];
    return text;
}

std::optional<std::string> SubstrByCharacters(const std::string& text, int position,
                                              std::optional<int> length) {
    const std::vector<std::string> characters = Characters(text);
    const int count = static_cast<int>(characters.size());
    // NULL and empty are the same to Oracle, so an empty text and a length below 1 give nullopt
    // and not an empty string.
    if (count == 0 || (length && *length < 1)) return std::nullopt;
    // Turns Oracle's position into an index from 0. For five characters, position 2 is 1, position
    // 0 is 0, -2 is 3, and -6 is -1, which the next line rejects together with positions past the
    // end.
    const int first = position > 0 ? position - 1 : position == 0 ? 0 : count + position;
    if (first < 0 || first >= count) return std::nullopt;
    // A length beyond the end is clipped: ABCDE from 4 for 11 has first 3 and last min(5, 14),
    // which gives DE.
    const int last = length ? std::min(count, first + *length) : count;
    return Joined(characters, first, last);
}

std::optional<std::string> LpadByCharacters(const std::string& text, int length,
                                            const std::string& pad) {
    // The length must be checked before the cast below: -1 as std::size_t would be a huge number,
    // and the padding loop would not end in practice.
    if (text.empty() || pad.empty() || length < 1) return std::nullopt;
    const std::vector<std::string> characters = Characters(text);
    const auto wanted = static_cast<std::size_t>(length);
    if (characters.size() >= wanted) return Joined(characters, 0, wanted);
    const std::vector<std::string> padding = Characters(pad);
    std::string result;
    // The subtraction cannot wrap, since texts of the wanted length or longer have already
    // returned. The modulo repeats the pad from its start: ab to 7 with xyz takes elements 0, 1,
    // 2, 0, 1.
    for (std::size_t i = 0; i < wanted - characters.size(); ++i)
        result += padding[i % padding.size()];
    return result + text;
}

// Unlike OracleFunctionsTest this fixture is not parameterised: one connection serves the
// thousands of combinations a test runs through, and a new one for each would cost far more than
// the queries.
class OracleFunctionsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        RegisterOracleFunctions(db_);
    }
    void TearDown() override { sqlite3_close(db_); }

    // The one value of sql with ?1 bound to text; nullopt for NULL.
    std::optional<std::string> Value(const std::string& sql, const std::string& text) {
        sqlite3_stmt* stmt = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        // The byte count is given, so the text need not end at a NUL, and SQLITE_TRANSIENT makes
        // SQLite take its own copy. An empty std::string still has a non-null data pointer, so it
        // is bound as an empty text; a null pointer would bind NULL.
        sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sqlite3_errmsg(db_);
        std::optional<std::string> value;
        if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            // Read as bytes with their count so that a NUL inside would survive. SQLite returns a
            // null pointer for a value of no bytes, hence the fallback on the next line. The count
            // must be asked after the bytes, as fetching them may convert the value.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
            value = std::string(bytes ? bytes : "", sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return value;
    }

    sqlite3* db_ = nullptr;
};

// Short and longer ASCII, blanks, multi-byte characters alone, and both kinds mixed with either
// one first, because a shortcut for ASCII is most likely to go wrong where the two meet. The
// longest text has 17 characters; the ranges in the tests below depend on that.
const std::vector<std::string> kModelTexts = {"",
                                              "A",
                                              "ABCDE",
                                              "abcdefghij",
                                              "   ",
                                              " a ",
                                              "克拉美丽",
                                              "ab克拉cd",
                                              "abcdefgh克",
                                              "KLM01_2007_001",
                                              "KLM01_2007_克拉",
                                              "克",
                                              "零 ",
                                              "abcdefghijklmnopq"};

TEST_F(OracleFunctionsModelTest, SubstrCountsCharactersOnEveryPositionAndLength) {
    for (const std::string& text : kModelTexts) {
        // From -8, before the start of the shorter texts, to 18, one past the end of the longest.
        // The lengths go from -1 to 18 for the same reason, so both edges of the range and the
        // refused lengths are covered.
        for (int position = -8; position <= 18; ++position) {
            const std::string p = std::to_string(position);
            // The form without a length runs to the end of the text and is checked apart from the
            // inner loop; the model takes nullopt for it.
            EXPECT_EQ(Value("SELECT ORA_SUBSTR(?1," + p + ")", text),
                      SubstrByCharacters(text, position, std::nullopt))
                << text << " from " << position;
            for (int length = -1; length <= 18; ++length) {
                EXPECT_EQ(
                    Value("SELECT ORA_SUBSTR(?1," + p + "," + std::to_string(length) + ")", text),
                    SubstrByCharacters(text, position, length))
                    << text << " from " << position << " for " << length;
            }
        }
    }
}

TEST_F(OracleFunctionsModelTest, LpadCountsCharactersOnEveryLengthAndPad) {
    for (const std::string& text : kModelTexts) {
        // One byte, several bytes, multi-byte characters and a mixture, so that the pad is also
        // cut in the middle of a repeat. The pad stands in the SQL between apostrophes and must
        // not contain one.
        for (const char* pad : {" ", "0", "ab", "零一", "a零"}) {
            // 0 must give NULL, and 20 is more than the longest text has, so every non-empty text
            // is both cut or kept and padded.
            for (int length = 0; length <= 20; ++length) {
                EXPECT_EQ(
                    Value("SELECT LPAD(?1," + std::to_string(length) + ",'" + pad + "')", text),
                    LpadByCharacters(text, length, pad))
                    << text << " to " << length << " with " << pad;
            }
        }
    }
}

TEST_F(OracleFunctionsModelTest, ViewOfAnUntrustedSchemaMayCallThem) {
    // With trusted_schema off, SQLite lets a view call an application's function only if it was
    // registered as innocuous; without that flag the query on the view fails. The view takes the
    // first eleven characters, KLM01_2007_, and adds 009 plus 1 padded to three digits, 010.
    ASSERT_EQ(sqlite3_exec(db_,
                           "PRAGMA trusted_schema = OFF; CREATE VIEW ids AS SELECT "
                           "ORA_CONCAT(ORA_SUBSTR(ORA_TRIM(' KLM01_2007_009 '),1,11),"
                           "LPAD(ORA_TO_NUMBER('009')+1,3,'0')) AS id",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
    // The condition merely gives the ?1 that Value binds a place in the query; a text equals
    // itself, so the row stays.
    EXPECT_EQ(Value("SELECT id FROM ids WHERE ?1 = ?1", ""), "KLM01_2007_010");
}

// A text that holds numbers only is read like the number text it spells, on every length up to
// and past the digits a double holds exactly.
TEST(ReadOracleNumber, PlainDigitsReadAsTheIntegerTheySpell) {
    std::string digits;
    for (int n = 1; n <= 18; ++n) {
        // Builds 1, 12, 123 and so on to 18 digits, with a 0 as the tenth. Doubles hold every
        // integer exactly up to 2^53, a number of 16 digits, so the last lengths check the
        // rounding as well.
        digits += static_cast<char>('0' + n % 10);
        const database::OracleNumber number = database::ReadOracleNumber(digits);
        EXPECT_EQ(number.status, database::OracleNumber::Status::Number) << digits;
        EXPECT_EQ(number.value, std::stod(digits)) << digits;
        // A leading zero makes the text one longer but must leave the value as it was.
        EXPECT_EQ(database::ReadOracleNumber("0" + digits).value, std::stod(digits)) << digits;
    }
}

// The error names the stored value the text came from, and is a type error of SQLite's, so the
// database error's kind is NotNumber.
TEST(OraToNumber, FailureNamesTheStoredValue) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Without extended codes sqlite3_step returns the plain SQLITE_CONSTRAINT, and the exact code
    // below could not be checked. OracleFunctionsTest leaves them off and therefore expects the
    // plain one.
    sqlite3_extended_result_codes(db, 1);
    RegisterOracleFunctions(db);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ORA_TO_NUMBER('abc', 'KLM02_2007_abc') + 1", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_CONSTRAINT_DATATYPE);
    // The whole message is compared, so a change of its wording has to be made here too. It names
    // both the part that was read, abc, and the stored value from the second argument, without
    // which the user could not find the row.
    EXPECT_STREQ(sqlite3_errmsg(db),
                 "无效数字（ORA-01722）：“KLM02_2007_abc”中的“abc”不是数字，无法参与算术运算");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(NumberText, WritesIntegersInDecimalAndOtherValuesInShortestRoundTripForm) {
    // Zero loses its sign, so -0.0 is written like 0.0. A fraction gets the fewest digits that
    // read back as the same double: 0.1 + 0.2 is not 0.3 and must not be shown as such.
    EXPECT_EQ(platform::WholeOrShortestText(0.0), "0");
    EXPECT_EQ(platform::WholeOrShortestText(-0.0), "0");
    EXPECT_EQ(platform::WholeOrShortestText(123456789012.0), "123456789012");
    EXPECT_EQ(platform::WholeOrShortestText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(platform::WholeOrShortestText(70.35), "70.35");
    // Not Oracle's TO_CHAR text: packets and read-back values keep this form.
    EXPECT_EQ(platform::WholeOrShortestText(0.5), "0.5");
    EXPECT_EQ(platform::WholeOrShortestText(1e-5), "1e-05");
    // A whole number is written in plain digits only up to some size: twelve digits still are,
    // 1e20 takes an exponent.
    EXPECT_EQ(platform::WholeOrShortestText(1e20), "1e+20");
}

struct NumberTextCase {
    double value;
    const char* oracle;
};

class OracleNumberTextTest : public ::testing::TestWithParam<NumberTextCase> {};

TEST_P(OracleNumberTextTest, WritesWhatToCharWrites) {
    EXPECT_EQ(database::OracleNumberText(GetParam().value), GetParam().oracle);
}

std::ostream& operator<<(std::ostream& out, const NumberTextCase& c) {
    return out << c.oracle;
}

// No zero stands before the decimal point, and the exponent form appears only for very large or
// small values. 9007199254740993.0 already becomes ...992 when the literal is read, as doubles
// step by 2 there. 2^60 is written with its shortest digits, 1152921504606847, and filled up with
// zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, OracleNumberTextTest,
    ::testing::Values(NumberTextCase{0.0, "0"}, NumberTextCase{-0.0, "0"},
                      NumberTextCase{2024.0, "2024"}, NumberTextCase{-3.0, "-3"},
                      NumberTextCase{0.5, ".5"}, NumberTextCase{-0.5, "-.5"},
                      NumberTextCase{1e-5, ".00001"}, NumberTextCase{70.35, "70.35"},
                      NumberTextCase{100.0, "100"}, NumberTextCase{1.5, "1.5"},
                      NumberTextCase{0.1 + 0.2, ".30000000000000004"},
                      NumberTextCase{1e20, "100000000000000000000"},
                      NumberTextCase{9007199254740993.0, "9007199254740992"},
                      NumberTextCase{1152921504606846976.0, "1152921504606847000"},
                      NumberTextCase{1.5e70, "1.5E+70"}, NumberTextCase{-1e-70, "-1E-70"},
                      NumberTextCase{1e125, "1E+125"}, NumberTextCase{35.0, "35"},
                      NumberTextCase{-1e15, "-1000000000000000"},
                      NumberTextCase{9007199254740991.0, "9007199254740991"},
                      NumberTextCase{4503599627370497.0, "4503599627370497"},
                      NumberTextCase{9007199254740992.0, "9007199254740992"}));

// ---------------------------------------------------------------------------------------------

struct NumberReading {
    const char* text;
    // The decimal separator to accept. The other one is then no part of a number: 70.35 under a
    // comma is refused, and so is 1,000 under a point.
    char mark;
    database::OracleNumber::Status status;
    double value = 0;
};

constexpr auto kNumber = database::OracleNumber::Status::Number;
constexpr auto kNotNumber = database::OracleNumber::Status::NotNumber;
constexpr auto kOutOfRange = database::OracleNumber::Status::OutOfRange;

std::ostream& operator<<(std::ostream& out, const NumberReading& c) {
    return out << "\"" << c.text << "\" with '" << c.mark << "'";
}

class ReadOracleNumberTest : public ::testing::TestWithParam<NumberReading> {};

TEST_P(ReadOracleNumberTest, FollowsTheTextToNumberRule) {
    const database::OracleNumber number =
        database::ReadOracleNumber(GetParam().text, GetParam().mark);
    EXPECT_EQ(number.status, GetParam().status);
    // The value means something only for a number; for the other two results the test makes no
    // claim about it.
    if (GetParam().status == kNumber) {
        EXPECT_EQ(number.value, GetParam().value);
    }
}

// Blanks around a number are allowed, a tab or newline is not. The range goes by value and not by
// the written exponent: 10e125 and 0.001e129 both equal 1e126 and are out, 9.9e125 is in. A value
// too small, 1e-400, is simply 0. 9999999999999999 reads as 1e16 because the nearest double is
// that.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadOracleNumberTest,
    ::testing::Values(
        NumberReading{"099", '.', kNumber, 99}, NumberReading{"1", '.', kNumber, 1},
        NumberReading{" 05", '.', kNumber, 5}, NumberReading{"5  ", '.', kNumber, 5},
        NumberReading{"+7", '.', kNumber, 7}, NumberReading{"-7", '.', kNumber, -7},
        NumberReading{"1.5", '.', kNumber, 1.5}, NumberReading{".5", '.', kNumber, 0.5},
        NumberReading{"5.", '.', kNumber, 5}, NumberReading{"-.5", '.', kNumber, -0.5},
        NumberReading{"1e3", '.', kNumber, 1000}, NumberReading{"1.5E-3", '.', kNumber, 0.0015},
        NumberReading{"2E+2", '.', kNumber, 200}, NumberReading{"1e-400", '.', kNumber, 0},
        NumberReading{"9.9e125", '.', kNumber, 9.9e125}, NumberReading{"-0", '.', kNumber, 0},
        NumberReading{"70,35", ',', kNumber, 70.35}, NumberReading{",5", ',', kNumber, 0.5},
        NumberReading{"034", ',', kNumber, 34}, NumberReading{"0", '.', kNumber, 0},
        NumberReading{"000000000000000", '.', kNumber, 0},
        NumberReading{"999999999999999", '.', kNumber, 999999999999999},
        NumberReading{"9999999999999999", '.', kNumber, 1e16},
        NumberReading{"0000000000000001234", '.', kNumber, 1234},
        NumberReading{"12345678901234567890", '.', kNumber, 12345678901234567890.0},
        NumberReading{"abc", '.', kNotNumber}, NumberReading{"05a", '.', kNotNumber},
        NumberReading{"12a", '.', kNotNumber}, NumberReading{"", '.', kNotNumber},
        NumberReading{"  ", '.', kNotNumber}, NumberReading{".", '.', kNotNumber},
        NumberReading{"+", '.', kNotNumber}, NumberReading{"1e", '.', kNotNumber},
        NumberReading{"1e+", '.', kNotNumber}, NumberReading{"1 2", '.', kNotNumber},
        NumberReading{"\t5", '.', kNotNumber}, NumberReading{"5\n", '.', kNotNumber},
        NumberReading{"1,000", '.', kNotNumber}, NumberReading{"70.35", ',', kNotNumber},
        NumberReading{"inf", '.', kNotNumber}, NumberReading{"nan", '.', kNotNumber},
        NumberReading{"0x1F", '.', kNotNumber}, NumberReading{"--5", '.', kNotNumber},
        NumberReading{"1e126", '.', kOutOfRange}, NumberReading{"-1e999", '.', kOutOfRange},
        NumberReading{"10e125", '.', kOutOfRange}, NumberReading{"0.001e129", '.', kOutOfRange}));

// ---------------------------------------------------------------------------------------------

struct ExpressionRewrite {
    const char* input;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const ExpressionRewrite& c) {
    return out << c.input;
}

class RewriteOracleExpressionsTest : public ::testing::TestWithParam<ExpressionRewrite> {};

TEST_P(RewriteOracleExpressionsTest, TurnsArithmeticAndConcatenationIntoCalls) {
    const std::string once = database::RewriteOracleExpressions(GetParam().input);
    EXPECT_EQ(once, GetParam().expected);
    // The second pass must recognise the calls the first one wrote. Otherwise ORA_TO_NUMBER(a) + 1
    // would be wrapped once more each time a statement passes through.
    EXPECT_EQ(database::RewriteOracleExpressions(once), once) << "a second pass changed it";
}

// The second argument of ORA_TO_NUMBER is the column inside nested calls or parentheses, which the
// error then names: t.ID for SUBSTR(TRIM(t.ID),12,3). A bare column needs none, and f(a, b) has no
// single one. A number beside + stays bare, but 7/2 wraps both sides to avoid integer division. A
// chain of || becomes one ORA_CONCAT, with comments kept in place. Unfinished input must not be
// lost.
INSTANTIATE_TEST_SUITE_P(
    Statements, RewriteOracleExpressionsTest,
    ::testing::Values(
        ExpressionRewrite{"", ""},
        ExpressionRewrite{"Select * from AJCL41A where JSDY_ID='a+b'",
                          "Select * from AJCL41A where JSDY_ID='a+b'"},
        ExpressionRewrite{
            "SUBSTR(TRIM(t.ID),12,3)+'1'",
            "ORA_TO_NUMBER(ORA_SUBSTR(ORA_TRIM(t.ID),12,3), t.ID)+ORA_TO_NUMBER('1')"},
        ExpressionRewrite{"to_char(to_char(sysdate,'YYYY')-1)",
                          "to_char(ORA_TO_NUMBER(to_char(sysdate,'YYYY'), sysdate)-1)"},
        ExpressionRewrite{"a + 1", "ORA_TO_NUMBER(a) + 1"}, ExpressionRewrite{"x = -1", "x = -1"},
        ExpressionRewrite{"- '5'", "- ORA_TO_NUMBER('5')"},
        ExpressionRewrite{"7/2", "ORA_TO_NUMBER(7)/ORA_TO_NUMBER(2)"},
        ExpressionRewrite{"a*b - c", "ORA_TO_NUMBER(a)*ORA_TO_NUMBER(b) - ORA_TO_NUMBER(c)"},
        ExpressionRewrite{"'a'||b||'c'", "ORA_CONCAT('a',b,'c')"},
        ExpressionRewrite{"a /* x */ || -- y\n b", "ORA_CONCAT(a /* x */ , -- y\n b)"},
        // || binds as + does, left to right, below * and /.
        ExpressionRewrite{"1+2||'x'", "ORA_CONCAT(1+2,'x')"},
        ExpressionRewrite{"'x'||2*3", "ORA_CONCAT('x',2*3)"},
        ExpressionRewrite{"a||b+1", "ORA_TO_NUMBER(ORA_CONCAT(a,b))+1"},
        ExpressionRewrite{"LPAD(SUBSTR(a,1,2)||'b',3)",
                          "LPAD(ORA_CONCAT(ORA_SUBSTR(a,1,2),'b'),3)"},
        ExpressionRewrite{"(a)+(b)", "ORA_TO_NUMBER((a), a)+ORA_TO_NUMBER((b), b)"},
        ExpressionRewrite{"f(a, b) + 1", "ORA_TO_NUMBER(f(a, b)) + 1"},
        ExpressionRewrite{"CASE WHEN a=1 THEN b ELSE c END || 'x'",
                          "ORA_CONCAT(CASE WHEN a=1 THEN b ELSE c END , 'x')"},
        ExpressionRewrite{"count(*), t.*, a.b", "count(*), t.*, a.b"},
        ExpressionRewrite{"select distinct * from t", "select distinct * from t"},
        ExpressionRewrite{"1e-5+x", "1e-5+ORA_TO_NUMBER(x)"},
        ExpressionRewrite{"\"a+b\" + 'c||d'", "ORA_TO_NUMBER(\"a+b\") + ORA_TO_NUMBER('c||d')"},
        ExpressionRewrite{"t.SUBSTR(a)", "t.SUBSTR(a)"}, ExpressionRewrite{"a + ", "a + "},
        ExpressionRewrite{"'abc", "'abc"},
        ExpressionRewrite{"(a + b", "(ORA_TO_NUMBER(a) + ORA_TO_NUMBER(b)"}));

// Every short text over the characters that matter to the rewrite: no crash, and a second pass
// changes nothing.
TEST(RewriteOracleExpressionsExhaustive, ShortInputsAreStable) {
    // Ten characters in lengths 1 to 5 make 111,110 texts. There is no closing parenthesis, so
    // each opened one stays open to the end of the text.
    const std::string alphabet = "'(-+|/*a1 ";
    std::string text;
    std::vector<int> digits;
    for (int length = 1; length <= 5; ++length) {
        digits.assign(length, 0);
        for (;;) {
            text.clear();
            for (int d : digits) text += alphabet[d];
            const std::string once = database::RewriteOracleExpressions(text);
            ASSERT_EQ(database::RewriteOracleExpressions(once), once) << "input: " << text;
            int position = 0;
            while (position < length && ++digits[position] == int(alphabet.size())) {
                digits[position++] = 0;
            }
            if (position == length) break;
        }
    }
}

TEST(RewriteOracleExpressions, DeepNestingIsCopiedWithoutExhaustingTheStack) {
    const std::string deep = std::string(100000, '(') + "a+1" + std::string(100000, ')');
    // Equal size means that a+1 was copied and not rewritten, since wrapping its operand would
    // lengthen the text. Beyond some depth the rewrite gives up instead of recursing 100,000
    // levels.
    EXPECT_EQ(database::RewriteOracleExpressions(deep).size(), deep.size());
    const std::string signs = std::string(100000, '-') + "1";
    // The result is dropped on purpose: that the call returns is all that is checked.
    database::RewriteOracleExpressions(std::string(50000, '-') + " " + signs);
}

TEST(RewriteOracleExpressions, LongChainsAreCopiedWithoutExhaustingTheStack) {
    std::string sum = "a", joined = "'a'", mixed = "a";
    for (int i = 0; i < 100000; ++i) {
        sum += "+a";
        joined += "||'a'";
        // Even steps add +a and odd ones ||a, so the operators alternate and no run of one kind
        // can be gathered into a single call.
        mixed += i % 2 ? "||a" : "+a";
    }
    for (const std::string& chain : {sum, joined, mixed}) {
        const std::string statement = "Select " + chain + " from dual";
        // A chain too long is left alone as a whole. A statement rewritten up to some point and
        // copied from there would mix both forms.
        EXPECT_EQ(database::RewriteOracleExpressions(statement), statement);
    }
    // A chain of the length statements have is still rewritten.
    std::string ten = "a";
    for (int i = 0; i < 9; ++i) ten += "+a";
    // In the rewritten sum every a stands inside ORA_TO_NUMBER(a) and is followed by a
    // parenthesis. A single a+ left over would show an operand that was missed.
    EXPECT_EQ(database::RewriteOracleExpressions(ten).find("a+"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

struct LiteralCase {
    const char* input;
    char separator;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const LiteralCase& c) {
    return out << c.input << " with '" << c.separator << "'";
}

class ClientNumberLiteralsTest : public ::testing::TestWithParam<LiteralCase> {};

// Stands in for the database's table definitions: T has two text columns and two number columns,
// the flag marking the numbers. The order matters, because an Insert without a column list matches
// its values by position. Any other table gets an empty list, which leaves its statements as they
// are.
const database::TableColumnsLookup kColumnsOfT = [](std::string_view table) {
    std::vector<database::TableColumn> result;
    if (table == "T" || table == "t") {
        result = {{"ID", false}, {"NOTE", false}, {"Q", true}, {"R", true}};
    }
    return result;
};

TEST_P(ClientNumberLiteralsTest, ReadsLiteralsOfNumberColumnsWithTheClientsSeparator) {
    EXPECT_EQ(database::ClientNumberLiterals(GetParam().input, GetParam().separator, kColumnsOfT),
              GetParam().expected);
}

// The same statements with their literals taken out as parameters, as the engines prepare them
// once per shape: each value is read as its literal was, and written back in gives the statement.
TEST_P(ClientNumberLiteralsTest, ReadsTheValuesOfAShapeAsItsLiterals) {
    auto shape = database::ParameteriseLiterals(GetParam().input, database::EmptyLiteral::Null);
    if (!shape) {
        // Some statements have no shape, and then nothing is read with the client's separator. The
        // text path must agree by leaving the input unchanged.
        EXPECT_EQ(std::string(GetParam().input), GetParam().expected) << "no shape, yet changed";
        return;
    }
    const std::vector<std::string> columns = database::NumberColumnsOfValues(*shape, kColumnsOfT);
    // Columns and values are parallel lists, one entry per value, and are read by the same index;
    // a different length would pair values with the wrong columns.
    ASSERT_EQ(columns.size(), shape->values.size());
    // Both ways must agree on whether some value is refused. ReadNumberColumnValues also changes
    // the values in place, 70,35 to 70.35 under a comma, so it has to run before they are written
    // back below.
    EXPECT_EQ(
        database::ReadNumberColumnValues(shape->values, columns, GetParam().separator).has_value(),
        database::LiteralForNumberColumnThatIsNoNumber(GetParam().input, GetParam().separator,
                                                       kColumnsOfT)
            .has_value());
    std::string written;
    std::size_t from = 0;
    // Puts each value back where its placeholder stands. The placeholder is one character long,
    // hence the plus 1, and the offsets must ascend. The values are quoted without doubling
    // apostrophes, and value() throws for a NULL, so a new case may have neither an apostrophe
    // inside a literal nor an empty one.
    for (std::size_t k = 0; k < shape->placeholderOffsets.size(); ++k) {
        written += shape->text.substr(from, shape->placeholderOffsets[k] - from);
        written += "'" + shape->values[k].value() + "'";
        from = shape->placeholderOffsets[k] + 1;
    }
    written += shape->text.substr(from);
    EXPECT_EQ(written, GetParam().expected);
}

// The separator is changed just where a literal is the whole value of a number column: not inside
// f('1,5'), not in a where clause, not in a text column. The blanks of ' 2,5 ' stay. A text such
// as 1,5,5 that is no number even with a comma is left as written, so that a later error shows
// what the client sent.
const LiteralCase kLiteralCases[] = {
    LiteralCase{"Insert into T(ID,Q) values('70,35','70,35')", ',',
                "Insert into T(ID,Q) values('70,35','70.35')"},
    LiteralCase{"Insert into T values('a','b,c','-1,5E3',' 2,5 ')", ',',
                "Insert into T values('a','b,c','-1.5E3',' 2.5 ')"},
    LiteralCase{"insert into \"T\"(\"Q\", R) values ('1,5', '70.35')", ',',
                "insert into \"T\"(\"Q\", R) values ('1.5', '70.35')"},
    LiteralCase{"Insert into T(Q) values('1,5'),('2,5')", ',',
                "Insert into T(Q) values('1.5'),('2.5')"},
    LiteralCase{"Insert into T(Q,R) values('1,5,5','abc,')", ',',
                "Insert into T(Q,R) values('1,5,5','abc,')"},
    LiteralCase{"Insert into T(Q) values(f('1,5'))", ',', "Insert into T(Q) values(f('1,5'))"},
    LiteralCase{"Update T set Q='1,5', NOTE='1,5' where ID='1,5'", ',',
                "Update T set Q='1.5', NOTE='1,5' where ID='1,5'"},
    LiteralCase{"Insert into T(Q) values('1,5')", '.', "Insert into T(Q) values('1,5')"},
    LiteralCase{"Insert into U(Q) values('1,5')", ',', "Insert into U(Q) values('1,5')"},
    LiteralCase{"Delete from T where Q='1,5'", ',', "Delete from T where Q='1,5'"},
    LiteralCase{"Insert into T(Q) values('1,5'", ',', "Insert into T(Q) values('1,5'"}};

INSTANTIATE_TEST_SUITE_P(Statements, ClientNumberLiteralsTest, ::testing::ValuesIn(kLiteralCases));

// A value that no number column may take is named with its column, whichever way the statement
// goes: as text, or as a shape with its values.
TEST(NumberColumnValuesTest, NameTheFirstValueThatIsNoNumberAsTheLiteralsDo) {
    struct Case {
        const char* sql;
        char separator;
        // The first refused value, or nullopt when none is. In the second case R='x' is no number
        // either, but Q comes first and is the one named.
        std::optional<std::pair<std::string, std::string>> refused;  // column, text
    };
    // NaN, Infinity and 0x10 are refused in number columns but pass in text columns and in a where
    // clause. An empty literal is a NULL here and is accepted.
    const Case cases[] = {
        {"Insert into T(ID,Q,R) values('abc','1,5','NaN')", ',', {{"R", "NaN"}}},
        {"Update T set Q='Infinity', R='x' where ID='1'", '.', {{"Q", "Infinity"}}},
        {"Insert into T(Q,R) values('0x10','1e5')", '.', {{"Q", "0x10"}}},
        {"Insert into T(Q,R) values('1e5','-2,5')", ',', std::nullopt},
        {"Insert into T(Q,R) values('1,5','')", '.', std::nullopt},
        {"Insert into T(ID,NOTE) values('NaN','Infinity')", '.', std::nullopt},
        {"Delete from T where Q='NaN'", '.', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto literal =
            database::LiteralForNumberColumnThatIsNoNumber(c.sql, c.separator, kColumnsOfT);
        auto shape = database::ParameteriseLiterals(c.sql, database::EmptyLiteral::Null);
        ASSERT_TRUE(shape.has_value());
        const auto value = database::ReadNumberColumnValues(
            shape->values, database::NumberColumnsOfValues(*shape, kColumnsOfT), c.separator);
        // Both results are held to the same expectation, so the text path and the shape path
        // cannot drift apart in what they report.
        for (const auto& found : {literal, value}) {
            ASSERT_EQ(found.has_value(), c.refused.has_value());
            if (!found) continue;
            EXPECT_EQ(found->column, c.refused->first);
            EXPECT_EQ(found->text, c.refused->second);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The reserves database refuses what Oracle's NUMBER cannot hold and reads what the client wrote.

class NumberColumnsTest : public ::testing::Test {
protected:
    // Each test has its own folder and begins without a database file. The database is a local of
    // the test body and is closed before the fixture removes the folder.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("reserves.db").toStdString();
    }
    // The quantity is put in as given, and callers add the apostrophes themselves. That way both a
    // text '1e126' and a bare number 1e300 can be tried.
    static std::string Insert(const std::string& quantity) {
        return "Insert into AJCL43GA(JSDY_ID,NXYDZCLTJ) values('A'," + quantity + ")";
    }
    static std::string StoredQuantity(SqliteReservesDatabase& db) {
        sqlite3_stmt* stmt = nullptr;
        // quote() returns the value as SQL text, so a number stored as text would show its
        // apostrophes and a NULL would read NULL. Only the first row is read, so a test may store
        // just one.
        sqlite3_prepare_v2(db.Handle(), "SELECT quote(NXYDZCLTJ) FROM AJCL43GA", -1, &stmt,
                           nullptr);
        std::string value = sqlite3_step(stmt) == SQLITE_ROW
                                ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                                : "<no row>";
        sqlite3_finalize(stmt);
        return value;
    }
    QTemporaryDir folder_;
    std::string path_;
};

TEST_F(NumberColumnsTest, RefusesMagnitudesOracleCannotHold) {
    SqliteReservesDatabase db(path_, ReservesDatabase::OpenMode::CreateEmpty);
    // 1e999 overflows a double to infinity, while 1e126 and 1e300 fit a double and are too large
    // only for Oracle's NUMBER. Both kinds must be refused, with either sign, as text and as a
    // bare number.
    for (const char* value : {"'1e999'", "'-1e999'", "'1e126'", "1e300", "-1e126"}) {
        EXPECT_THROW(db.Execute(Insert(value)), database::DatabaseError) << value;
    }
    // A refused insert must leave no row behind, not even one with a NULL quantity. The next
    // insert, just under the limit, shows that the check does not refuse too much.
    EXPECT_EQ(StoredQuantity(db), "<no row>");
    db.Execute(Insert("'9.99e125'"));
    EXPECT_EQ(StoredQuantity(db), "9.99e+125");
}

TEST_F(NumberColumnsTest, EveryNumberColumnCarriesTheRangeCheck) {
    SqliteReservesDatabase db(path_, ReservesDatabase::OpenMode::CreateEmpty);
    // Goes through the catalogue, so a quantity added there is checked without a change here. The
    // two columns of AJCL43OA below are listed by hand.
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities) {
        const std::string sql =
            std::string("Insert into AJCL43GA(JSDY_ID,") + quantity.name + ") values('A','1e999')";
        EXPECT_THROW(db.Execute(sql), database::DatabaseError) << quantity.name;
    }
    for (const char* column : {"YYDZCL", "TRQDZCL"}) {
        const std::string sql =
            std::string("Insert into AJCL43OA(YQT_ID,") + column + ") values('A','1e999')";
        EXPECT_THROW(db.Execute(sql), database::DatabaseError) << column;
    }
}

// A file made before the number columns had their check opens and is written as before.
TEST_F(NumberColumnsTest, DatabaseWithoutTheRangeCheckStillOpens) {
    { SqliteReservesDatabase create(path_, ReservesDatabase::OpenMode::CreateEmpty); }
    // The block above has closed the new database, so this plain connection can replace the table
    // by one without the checks.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    std::string table = "CREATE TABLE AJCL43GA(JSDY_ID TEXT, YQT_ID TEXT, TJND TEXT";
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities) {
        table += std::string(", ") + quantity.name + " REAL";
    }
    table += ", BDQ_ID TEXT) STRICT";
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE AJCL43GA", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, table.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Dropping the table dropped its indexes with it, so both are made again and the file differs
    // from a new one in the missing checks alone.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE INDEX AJCL43GA_JSDY_ID ON AJCL43GA(JSDY_ID);"
                           "CREATE INDEX AJCL43GA_BDQ_ID ON AJCL43GA(BDQ_ID)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    SqliteReservesDatabase db(path_, ReservesDatabase::OpenMode::Existing);
    // The REAL column of a STRICT table turns the text into a number, so it reads back as 70.35
    // without apostrophes.
    db.Execute(Insert("'70.35'"));
    EXPECT_EQ(StoredQuantity(db), "70.35");
}

}  // namespace
