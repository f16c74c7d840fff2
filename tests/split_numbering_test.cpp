// New-unit numbering on its own: new units continue the greatest stored sequence of the field and
// year, start at 001 where nothing qualifies, and stop where the host gives no answer.
#include <gtest/gtest.h>

#include <optional>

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
