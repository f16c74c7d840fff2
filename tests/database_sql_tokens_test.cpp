// The tokens a statement is read into: names and one-character signs, and every longer kind
// (literals, blobs, numbers, quoted names, operators), with blanks and comments between them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "database/SqlTokens.h"

namespace {

using database::TokenKind;
using Tokens = std::vector<std::pair<TokenKind, std::string>>;

// A statement and the tokens expected from it, each as its kind and its exact text.
struct Case {
    std::string sql;
    Tokens tokens;
};

// GoogleTest prints a failing parameter through this; without it the output would be the bytes of
// the object. It has to stand in the namespace of Case to be found.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.sql;
}

// Token positions are byte offsets with end one past the last byte: in "x,xy" the token from 2 to
// 4 is "xy". Cutting the text out of sql checks both offsets along with the kind.
Tokens Read(const std::string& sql) {
    Tokens tokens;
    for (const database::SqlToken& token : database::TokenizeSql(sql))
        tokens.emplace_back(token.kind, sql.substr(token.begin, token.end - token.begin));
    return tokens;
}

class SqlTokensTest : public ::testing::TestWithParam<Case> {};

// Comparing whole lists also catches a missing, extra or misplaced token, such as a comment read
// as one.
TEST_P(SqlTokensTest, ReadsEachTokenWithItsKind) {
    EXPECT_EQ(Read(GetParam().sql), GetParam().tokens);
}

constexpr TokenKind kName = TokenKind::Name;
constexpr TokenKind kSign = TokenKind::Punctuation;

// Some borders worth knowing: <= is still Punctuation while || has its own kind; a number keeps
// letters that touch it, as in 1.5e-3x; bytes above ASCII belong to names; doubled quotes stay
// inside their token; a -- comment ends at the newline, so $v is read. An open quote or comment
// gives one Unterminated token that reaches to the end.
INSTANTIATE_TEST_SUITE_P(
    Statements, SqlTokensTest,
    ::testing::Values(Case{"select x,xy, X'0A' from t",
                           {{kName, "select"},
                            {kName, "x"},
                            {kSign, ","},
                            {kName, "xy"},
                            {kSign, ","},
                            {TokenKind::Blob, "X'0A'"},
                            {kName, "from"},
                            {kName, "t"}}},
                      Case{"a<=1 and b||'it''s'",
                           {{kName, "a"},
                            {kSign, "<="},
                            {TokenKind::Number, "1"},
                            {kName, "and"},
                            {kName, "b"},
                            {TokenKind::Concatenation, "||"},
                            {TokenKind::Text, "'it''s'"}}},
                      Case{"f(-- note\n$v) /* c */ [q r];",
                           {{kName, "f"},
                            {kSign, "("},
                            {kName, "$v"},
                            {kSign, ")"},
                            {TokenKind::QuotedName, "[q r]"},
                            {kSign, ";"}}},
                      Case{"1.5e-3x .5 \"a\"\"b\"",
                           {{TokenKind::Number, "1.5e-3x"},
                            {TokenKind::Number, ".5"},
                            {TokenKind::QuotedName, "\"a\"\"b\""}}},
                      Case{"\xC3\xA9=?", {{kName, "\xC3\xA9"}, {kSign, "="}, {kSign, "?"}}},
                      Case{"  x", {{kName, "x"}}}, Case{"x'", {{TokenKind::Unterminated, "x'"}}},
                      Case{"a='open",
                           {{kName, "a"}, {kSign, "="}, {TokenKind::Unterminated, "'open"}}},
                      Case{"a /* open", {{kName, "a"}, {TokenKind::Unterminated, "/* open"}}},
                      Case{" \t\n", {}}));

}  // namespace
