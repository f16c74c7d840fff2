// The rule for a new unit's ID and the rename check: an ID that no one could see or type again,
// one longer than the column holds, and one taken ignoring letter case are refused; stored IDs are
// looked up through the primary key in every letter-case spelling.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "split/Refusal.h"
#include "split/RenameCheck.h"
#include "support/harness/SplitSteps.h"

namespace {

// Tests the two halves of choosing a new unit ID. The table feeds each ID to UnitIdFault as plain
// text, with no database, and looks for fragments of the fault's wording. RenameCheckTest then
// runs CheckRename against stored units, where host.queries keeps the statements sent and
// questions keeps what was asked. These records show how far a check got: an ID that breaks the
// rule, or matches a listed one, is refused before a statement is sent.
struct RuleCase {
    const char* name;
    std::string id;
    // Parts of the fault's words; empty: a sound ID.
    std::vector<std::string> fault;
};

class UnitIdRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UnitIdRuleTest, RefusesWhatNoOneCouldSeeOrTypeAgain) {
    const RuleCase& c = GetParam();
    const std::optional<std::string> fault = split::UnitIdFault(c.id);
    if (c.fault.empty()) {
        // The message after << is evaluated only when the expectation fails, that is when fault
        // holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(fault) << *fault;
        return;
    }
    ASSERT_TRUE(fault);
    for (const std::string& part : c.fault)
        EXPECT_NE(fault->find(part), std::string::npos) << *fault;
    EXPECT_LT(fault->size(), 400u);  // a long paste is not echoed whole
}

// The limit counts UTF-8 bytes, positions count characters from 1. 克拉美丽01 is 4 × 3 + 2 = 14 bytes
// and fits; five Chinese characters make 15 and do not. KLM01_207 has nine characters, so the
// U+200B after it is the 10th. A whole ID plus a blank is also 15 bytes, yet the blank is what
// must be reported. Literals are split after \0, \x1F and \x7F because the escape would swallow
// the digits that follow, and NulInside passes its length, 6, since a C string would end at the
// NUL.
const RuleCase kRuleCases[] = {
    {"Numbered", "KLM01_2007_004", {}},
    {"SmallLetters", "klm01_2007_004", {}},
    {"ChineseFillingTheColumn", "克拉美丽01", {}},
    {"Chinese", "克拉美丽", {}},
    {"AccentedCapitals", "ÉTÉ_2007_01", {}},
    {"Apostrophe", "O'Brien_01", {}},
    {"PlainSpaceInside", "KLM01 2007_04", {}},
    {"Empty", "", {"新单元编号不能为空"}},
    {"OnlyBlanks", "   ", {"只有空白字符", "〈U+0020〉"}},
    {"OnlyIdeographicSpaces", "\u3000\u3000", {"只有空白字符", "〈U+3000〉"}},
    {"TrailingNewline", "KLM01_2007_04\n", {"开头或结尾有空白字符", "〈U+000A〉"}},
    {"TrailingBlank", "KLM01_2007_04 ", {"开头或结尾有空白字符", "KLM01_2007_04〈U+0020〉"}},
    {"TrailingBlankAfterAWholeId",
     "KLM01_2007_004 ",
     {"开头或结尾有空白字符", "KLM01_2007_004〈U+0020〉"}},
    {"AMegabytePasteEndingInANewline",
     std::string(1 << 20, 'K') + "\n",
     {"开头或结尾有空白字符", std::string(40, 'K') + "……"}},
    {"LeadingTab", "\tKLM01_2007_4", {"开头或结尾有空白字符", "〈U+0009〉"}},
    {"LeadingNoBreakSpace", "\u00A0KLM01_2007", {"开头或结尾有空白字符", "〈U+00A0〉"}},
    {"NewlineInside", "KLM01\n2007_04", {"第 6 个字符 U+000A", "控制字符"}},
    {"NulInside", std::string("KLM\0" "01", 6), {"第 4 个字符 U+0000", "控制字符"}},
    {"UnitSeparatorInside", "KLM\x1F" "01", {"第 4 个字符 U+001F", "控制字符"}},
    {"DeleteInside", "KLM01\x7F" "2007", {"第 6 个字符 U+007F", "控制字符"}},
    {"NextLineInside", "KLM01\u0085" "2007", {"第 6 个字符 U+0085", "控制字符"}},
    {"LeadingFormFeed", "\fKLM01_2007", {"开头或结尾有空白字符", "〈U+000C〉"}},
    {"TrailingVerticalTab", "KLM01_2007\v", {"开头或结尾有空白字符", "〈U+000B〉"}},
    {"TrailingCarriageReturn", "KLM01_2007\r", {"开头或结尾有空白字符", "〈U+000D〉"}},
    {"AsciiPunctuation", "K!#$%&()*+,-./", {}},
    {"AsciiSymbols", "K:;<=>?@[\\]^`{", {}},
    {"AsciiTildeAndBar", "K|}~\"_1", {}},
    {"ZeroWidthSpace", "KLM01_207\u200B_4", {"第 10 个字符 U+200B", "不可见的格式字符"}},
    {"RightToLeftOverride", "\u202EKLM01_2007", {"第 1 个字符 U+202E", "不可见的格式字符"}},
    {"ByteOrderMark", "KLM01\uFEFF_07", {"U+FEFF", "不可见的格式字符"}},
    {"NoBreakSpaceInside", "KLM01\u00A02007", {"U+00A0", "与普通空格不同的空白字符"}},
    {"IdeographicSpaceInside", "克\u3000拉", {"U+3000", "与普通空格不同的空白字符"}},
    {"LineSeparator", "KLM01\u20282007", {"U+2028", "换行符"}},
    {"ParagraphSeparator", "KLM01\u20292007", {"U+2029", "分段符"}},
    {"CombiningAccent", "KLM01_E\u0301", {"U+0301", "组合符号"}},
    {"PrivateUse", "KLM01\uE000", {"U+E000", "私用区字符"}},
    {"HangulFiller", "KLM01\u3164", {"U+3164", "不显示的填充字符"}},
    {"BrailleBlank", "KLM01\u2800", {"U+2800", "不显示的填充字符"}},
    {"KelvinSign", "\u212ALM01_2007", {"U+212A", "与普通字母同形的兼容字符"}},
    {"InvalidUtf8", "KLM01\xFF", {"U+FFFD", "替换字符"}},
    {"OneByteTooLong", "KLM01_2007_0045", {"15 个字符（15 字节）", "能存储的 14 字节"}},
    {"FiveChineseCharacters", "克拉美丽气", {"5 个字符（15 字节）"}},
    {"AMegabytePaste", std::string(1 << 20, 'K'), {"1048576 个字符（1048576 字节）"}},
};

// gtest appends this name to the test's, so a new row needs a unique name of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Table, UnitIdRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaseFoldedIdTest, IdsThatDifferOnlyInLetterCaseFoldAlike) {
    EXPECT_EQ(split::CaseFoldedId("KLM01_2007_004"), split::CaseFoldedId("klm01_2007_004"));
    EXPECT_EQ(split::CaseFoldedId("ÉTÉ_01"), split::CaseFoldedId("été_01"));
    EXPECT_EQ(split::CaseFoldedId("克拉美丽01"), "克拉美丽01");
    EXPECT_NE(split::CaseFoldedId("KLM01_2007_004"), split::CaseFoldedId("KLM01_2007_005"));
    // Only letters fold: the characters beside Z and z stay apart.
    EXPECT_EQ(split::CaseFoldedId("AZaz09@[`{_"), "azaz09@[`{_");
    // The Kelvin sign lower-cases to a plain k, so it has to fold with K and k although the rule
    // refuses it in a new ID.
    EXPECT_EQ(split::CaseFoldedId("KLM\u212A"), split::CaseFoldedId("klmk"));
}

class RenameCheckTest : public SplitStepsTest {
protected:
    // Besides source, stores a unit of fourteen letters in alternating case, for the most
    // spellings the column allows, and one with capitals outside ASCII.
    void SetUp() override {
        SplitStepsTest::SetUp();
        db.AddField("ABCDE", "测试气田");
        db.AddUnit(source, "ABCDE");
        db.AddUnit("AbCdEfGhIjKlMn", "ABCDE");
        db.AddUnit("ÉTÉ_2007_01", "ABCDE");
    }

    // The check as the dialog runs it, the question answered with answerYes.
    bool Check(const std::string& newId, const std::vector<std::string>& listed = {}) {
        return split::CheckRename(host, ContextNo(), newId, listed, source,
                                  [this](const std::string& question) {
                                      questions.push_back(question);
                                      return answerYes;
                                  });
    }

    // Drops Check's result, so "(accepted)" means only that no Refusal was thrown; a declined
    // question would read the same. A DatabaseError is not caught and fails the test.
    std::string Refusal(const std::string& newId, const std::vector<std::string>& listed = {}) {
        try {
            Check(newId, listed);
        } catch (const split::Refusal& e) {
            return e.what();
        }
        return "(accepted)";
    }
};

TEST_F(RenameCheckTest, AStoredIdInAnotherLetterCaseIsRefusedNamingIt) {
    EXPECT_EQ(Refusal("abcde_2007_005"),
              "新单元“abcde_2007_005”与储量数据库中已有的计算单元“ABCDE_2007_005”只有字母大小写"
              "不同，未修改。请换一个编号。");
    EXPECT_EQ(Refusal("été_2007_01"),
              "新单元“été_2007_01”与储量数据库中已有的计算单元“ÉTÉ_2007_01”只有字母大小写不同，"
              "未修改。请换一个编号。");
    EXPECT_EQ(Refusal("ABCDE_2007_005"),
              "新单元“ABCDE_2007_005”已存在于储量数据库中，未修改。请换一个编号。");
}

TEST_F(RenameCheckTest, EveryLetterCaseSpellingIsLookedUpByThePrimaryKey) {
    // Fourteen letters: 2^14 spellings, 128 to a statement.
    EXPECT_NE(Refusal("abcdefghijklmn").find("“AbCdEfGhIjKlMn”只有字母大小写不同"),
              std::string::npos);
    host.queries.clear();
    EXPECT_NE(Refusal("ABCDEFGHIJKLMn").find("“AbCdEfGhIjKlMn”"), std::string::npos);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(host.queries.empty());
    // rfind from position 0 can match only at the start, so this is a prefix test. The bare
    // JSDY_ID in the condition lets the primary key serve the lookup; a case function around it
    // would not.
    for (const std::string& sql : host.queries)
        EXPECT_EQ(sql.rfind("Select JSDY_ID, NULL as SQJL_ID from AJCL41A where JSDY_ID in (", 0),
                  0u)
            << sql;
    // A spelling without letters is one lookup.
    host.queries.clear();
    EXPECT_EQ(Refusal("12345_2007_006"), "(accepted)");
    EXPECT_EQ(host.queries.size(), 1u);
}

TEST_F(RenameCheckTest, AListedIdInAnotherLetterCaseIsRefused) {
    // The match is the second entry, so the refusal must name the ID that collided and not simply
    // the first listed.
    EXPECT_EQ(Refusal("abcde_2007_007", {"ABCDE_2007_006", "ABCDE_2007_007"}),
              "新单元“abcde_2007_007”与列表中的“ABCDE_2007_007”只有字母大小写不同，未修改。"
              "请换一个编号。");
    EXPECT_TRUE(host.queries.empty());
}

TEST_F(RenameCheckTest, ARuleBreakingIdIsRefusedBeforeAnyLookup) {
    // With its blank this ID is 14 characters and 14 bytes, as long as the source's and within the
    // column, so only the blank can cause the refusal.
    EXPECT_EQ(Refusal("ABCDE_2007_07 "),
              "新单元编号“ABCDE_2007_07〈U+0020〉”的开头或结尾有空白字符，看不出来也难以再次输入，"
              "未修改。请重新输入编号。");
    EXPECT_TRUE(host.queries.empty());
}

TEST_F(RenameCheckTest, ALengthOtherThanTheSourcesIsAskedFirst) {
    answerYes = false;
    EXPECT_FALSE(Check("ABCDE_2007_07"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("“ABCDE_2007_07”有 13 个字符，与源单元“ABCDE_2007_005”的编号（14 "
                                "个字符）长短不同"),
              std::string::npos)
        << questions[0];
    answerYes = true;
    // Six characters but 14 bytes, the source's byte length: the question must compare characters,
    // or it would not be asked here.
    EXPECT_TRUE(Check("克拉美丽01"));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(Check("ABCDE_2007_077"));
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(RenameCheckTest, ADatabaseFailureIsWordedForTheNewId) {
    host.answer = [](const std::string&) -> std::optional<QString> {
        throw database::DatabaseError(database::ErrorKind::Busy, 5, "database is locked");
    };
    try {
        Check("ABCDE_2007_077");
        ADD_FAILURE() << "no failure";
    } catch (const database::DatabaseError& e) {
        // Adding the step and the new ID to the words must not change the kind.
        EXPECT_EQ(e.Kind(), database::ErrorKind::Busy);
        EXPECT_NE(std::string(e.what()).find("读取计算单元“ABCDE_2007_077”的数据时"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
