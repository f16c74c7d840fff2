// The Oracle dialect of the reserves database: empty literals as NULL, LPAD and TO_CHAR.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "database/OracleDialect.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "database/sqlite/SqliteReservesDatabase.h"

namespace {

// Checks the Oracle-style rewrite and SQL functions through tables of inputs and expected results.
// The rewrite cases are plain text in and text out, backed by a search over short strings that
// looks only for stability under a second pass. The function cases instead run as SELECT
// statements on an in-memory SQLite connection that has the Oracle functions registered. Each such
// case expects a text, a NULL or a run-time error. The number formatting is also called directly,
// without SQL.
struct Rewrite {
    const char* input;
    const char* expected;
};

class EmptyLiteralsToNullTest : public ::testing::TestWithParam<Rewrite> {};

TEST_P(EmptyLiteralsToNullTest, ReplacesOnlyEmptyTextLiterals) {
    EXPECT_EQ(EmptyLiteralsToNull(GetParam().input), GetParam().expected);
}

// A blank is added only on a side where NULL would join a word: max'' becomes "max NULL", a=''and
// gains one after it, and -'' gains none. Inside a literal '' is an escaped apostrophe, so in
// 'a''','' only the last pair is replaced.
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
    // The x turns a following quote into a blob literal, a is an ordinary word letter, and the
    // newline ends a line comment.
    const std::string alphabet = "'\"-/*\n[]xa ";
    std::string text;
    // With 11 characters, length 5 alone gives 161051 texts, and each further length multiplies
    // that by 11.
    const int maxLength = 5;
    std::vector<int> digits;
    for (int length = 1; length <= maxLength; ++length) {
        // The digits index the alphabet and count in base 11 with the lowest place first, starting
        // from all zeros.
        digits.assign(length, 0);
        for (;;) {
            text.clear();
            for (int d : digits) text += alphabet[d];
            const std::string once = EmptyLiteralsToNull(text);
            ASSERT_EQ(EmptyLiteralsToNull(once), once) << "input: " << text;
            int position = 0;
            // Adds one and carries: {10,0} wraps its first digit to 0 and becomes {0,1}. The
            // length test comes first, so the carry never indexes past the last digit.
            while (position < length && ++digits[position] == int(alphabet.size())) {
                digits[position++] = 0;
            }
            // The carry ran off the end, so every text of this length has been tried.
            if (position == length) break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct Evaluation {
    const char* expression;
    std::optional<std::string> expected;  // nullopt: NULL
    // Tells an expected error from an expected NULL, since both leave the expected text empty.
    bool fails = false;
};

Evaluation Text(const char* expression, const char* expected) {
    return {expression, expected};
}
Evaluation Null(const char* expression) {
    return {expression, std::nullopt};
}
Evaluation Error(const char* expression) {
    return {expression, std::nullopt, true};
}

// GoogleTest finds this by argument-dependent lookup and names a failing case by its SQL
// expression.
std::ostream& operator<<(std::ostream& out, const Evaluation& e) {
    return out << e.expression;
}

class OracleFunctionsTest : public ::testing::TestWithParam<Evaluation> {
protected:
    // SQLite registers functions per connection, so each case's new database needs them again.
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        RegisterOracleFunctions(db_);
    }
    void TearDown() override { sqlite3_close(db_); }
    // Stays null until opened; TearDown runs even when SetUp fails, and sqlite3_close ignores a
    // null handle.
    sqlite3* db_ = nullptr;
};

TEST_P(OracleFunctionsTest, FollowsOraclesRules) {
    const Evaluation& c = GetParam();
    const std::string sql = std::string("SELECT ") + c.expression;
    sqlite3_stmt* stmt = nullptr;
    // Preparing must succeed for error cases too: their failure is expected from the step, when
    // the function runs.
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    const int rc = sqlite3_step(stmt);
    if (c.fails) {
        EXPECT_EQ(rc, SQLITE_ERROR);
        EXPECT_STRNE(sqlite3_errmsg(db_), "");
    } else {
        ASSERT_EQ(rc, SQLITE_ROW) << sqlite3_errmsg(db_);
        if (c.expected) {
            // The type is read before the text, because SQLite leaves it undefined after a
            // conversion.
            EXPECT_EQ(sqlite3_column_type(stmt, 0), SQLITE_TEXT);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // A failed type check above does not stop the test, so a null pointer must not reach
            // std::string.
            EXPECT_EQ(std::string(text ? text : "<null>"), *c.expected);
        } else {
            EXPECT_EQ(sqlite3_column_type(stmt, 0), SQLITE_NULL);
        }
    }
    // sqlite3_close refuses a connection with an unfinalized statement, so this precedes TearDown.
    sqlite3_finalize(stmt);
}

// Lengths count characters, not bytes: '油田' padded to 4 takes two stars. A fractional length is
// cut, so 2.9 gives "0a", and a longer pad repeats from its start, as in xyzxy before ab. A length
// of zero or less gives NULL, but one that is no number, or is huge, is an error.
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
                      Null("LPAD('a',3,'')"), Error("LPAD('a','x')"),
                      Error("LPAD('a',100000000)")));

// Format elements match in either case, quoted text is copied, and a date without a time reads as
// midnight. Fractional seconds are dropped. A number or an impossible month with a format is an
// error, not NULL.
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

TEST(NumberText, WritesIntegersInDecimalAndRealsShortest) {
    EXPECT_EQ(NumberText(0.0), "0");
    EXPECT_EQ(NumberText(-0.0), "0");
    EXPECT_EQ(NumberText(123456789012.0), "123456789012");
    // The sum is not the double nearest 0.3, so 17 digits are needed to read back the same value.
    EXPECT_EQ(NumberText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(NumberText(70.35), "70.35");
}

}  // namespace
