// New-unit numbering on its own: new units continue the greatest stored sequence of the field and
// year, start at 001 where nothing qualifies, and stop where the host gives no answer.
#include <gtest/gtest.h>

#include <optional>

#include "database/DatabaseError.h"

#include "support/harness/SplitSteps.h"

namespace {

using Ids = std::vector<std::string>;

class NumberingTest : public SplitStepsTest {
protected:
    void SetUp() override {
        SplitStepsTest::SetUp();
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_001", "ABCDE");
        db.AddUnit(source, "ABCDE");
        db.AddUnit("ABCDE_2006_009", "ABCDE");  // another year: not counted for 2007
        db.AddField("FGHIJ", "另一气田");
        db.AddUnit("FGHIJ_2007_012", "FGHIJ");  // another field: not counted for ABCDE
    }
    // Besides one per new unit, one numbering query with counter 0 first asks for the greatest
    // stored ID, so that a count past sequence 999 is refused before anything is listed.
    int NumberingQueries() { return Sent("Select MAX("); }
    // The failure of numbering over a stored ID whose sequence is no number, as the user reads it.
    std::string NumberingFailure(int count, const std::string& year) {
        try {
            Number(count, year);
        } catch (const database::DatabaseError& e) {
            EXPECT_EQ(e.Kind(), database::ErrorKind::NotNumber);
            return e.what();
        }
        ADD_FAILURE() << "the numbering went through";
        return {};
    }
    int FallbackQueries() { return Sent("Select TRIM(SUBSTR("); }
    int Sent(const std::string& start) {
        int count = 0;
        for (const std::string& sql : host.queries) count += sql.rfind(start, 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(NumberingTest, ContinuesTheGreatestStoredSequenceOfTheFieldAndYear) {
    bool ok = false;
    EXPECT_EQ(Number(3, "2007", &ok), (Ids{"ABCDE_2007_006", "ABCDE_2007_007", "ABCDE_2007_008"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(NumberingQueries(), 1 + 3);
    EXPECT_EQ(FallbackQueries(), 0);
}

TEST_F(NumberingTest, StartsAtOneForAYearWithoutStoredUnits) {
    EXPECT_EQ(Number(2, "2024"), (Ids{"ABCDE_2024_001", "ABCDE_2024_002"}));
    EXPECT_EQ(NumberingQueries(), 1 + 2);
    EXPECT_EQ(FallbackQueries(), 2);
}

TEST_F(NumberingTest, StartsAtOneForAFieldWithoutOtherReserves) {
    db.AddField("KLMNO", "无其他储量的气田", /*inAjcl43oa=*/false);
    db.AddUnit("KLMNO_2007_004", "KLMNO");
    source = "KLMNO_2007_004";
    EXPECT_EQ(Number(2, "2007"), (Ids{"KLMNO_2007_001", "KLMNO_2007_002"}));
    EXPECT_EQ(FallbackQueries(), 2);
}

TEST_F(NumberingTest, NumbersNothingForACountOfZero) {
    bool ok = false;
    EXPECT_TRUE(Number(0, "2007", &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(host.queries.empty());
}

TEST_F(NumberingTest, ReadsOnlyAndReservesNothing) {
    const std::string before = db.Dump();
    Number(3, "2007");
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(db.Dump(), before);
    // Nothing is held between two presses: the same numbers come again.
    EXPECT_EQ(Number(1, "2007"), (Ids{"ABCDE_2007_006"}));
}

TEST_F(NumberingTest, AsksForTheYearForEveryStatement) {
    int asked = 0;
    Ids ids;
    split::NumberNewUnits(
        host, ContextNo(), cdsnew, source,
        [&asked] {
            ++asked;
            return std::string("2024");
        },
        2, [&ids](const std::string& id) { ids.push_back(id); });
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(asked, 1 + 4);  // the room check, then a numbering and a fallback query per unit
}

TEST_F(NumberingTest, AStoredIdWithoutANumberedSequenceIsNamedWithWhatToDo) {
    db.AddUnit("ABCDE_2007_05a", "ABCDE");
    const std::string message = NumberingFailure(2, "2007");
    EXPECT_EQ(message.rfind("生成新单元编号时，发现该油气田已存储的计算单元“ABCDE_2007_05a”的编号"
                            "第 12 至 14 个字符不是三位数字序号，无法接着编号，没有生成新单元。"
                            "请把这个已存储单元改为“油气田代码_统计年度_三位序号”格式的编号，"
                            "或请管理员处理。",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find("储量值"), std::string::npos) << message;
}

TEST_F(NumberingTest, AnUnnumberedIdOfAnotherYearOrFieldIsNotBlamed) {
    // Blanks around and a sign are numbers to the arithmetic; "05a" of 2007 is the one refused.
    db.AddUnit("ABCDE_2007_ 07", "ABCDE");
    db.AddUnit("ABCDE_2006_0x1", "ABCDE");
    db.AddUnit("FGHIJ_2007_xyz", "FGHIJ");
    db.AddUnit("ABCDE_2007_克1", "ABCDE");
    const std::string message = NumberingFailure(1, "2007");
    EXPECT_NE(message.find("“ABCDE_2007_克1”"), std::string::npos) << message;
    EXPECT_EQ(message.find("0x1"), std::string::npos) << message;
    EXPECT_EQ(message.find("xyz"), std::string::npos) << message;
}

struct NoAnswerCase {
    const char* name;
    const char* silentStatement;  // the start of the statement the host answers with empty text
    int silentAt;                 // which of those statements, 1-based
    const char* year;
    Ids listed;
};

class NumberingNoAnswerTest : public NumberingTest,
                              public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(NumberingNoAnswerTest, StopsAndKeepsTheUnitsNumberedBefore) {
    const NoAnswerCase& c = GetParam();
    int seen = 0;
    host.answer = [&](const std::string& sql) -> std::optional<QString> {
        if (sql.rfind(c.silentStatement, 0) == 0 && ++seen == c.silentAt) return QString();
        return std::nullopt;
    };
    bool ok = true;
    EXPECT_EQ(Number(3, c.year, &ok), c.listed);
    EXPECT_FALSE(ok);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberingNoAnswerTest,
    ::testing::Values(
        NoAnswerCase{"RoomCheckQuery", "Select MAX(", 1, "2007", {}},
        NoAnswerCase{"FirstNumberingQuery", "Select MAX(", 2, "2007", {}},
        NoAnswerCase{"SecondNumberingQuery", "Select MAX(", 3, "2007", {"ABCDE_2007_006"}},
        NoAnswerCase{"SecondFallbackQuery", "Select TRIM(SUBSTR(", 2, "2024", {"ABCDE_2024_001"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
