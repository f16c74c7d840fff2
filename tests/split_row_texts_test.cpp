// Rows read back from the database compared with what a split wrote: numbers by value, texts as
// they are, rows in any order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split/RowTexts.h"

namespace {

struct Comparable {
    const char* text;
    const char* expected;
};

class ComparableTextTest : public ::testing::TestWithParam<Comparable> {};

TEST_P(ComparableTextTest, ReadsNumbersByValueAndLeavesOtherTextAlone) {
    EXPECT_EQ(split::ComparableText(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ComparableTextTest,
                         ::testing::Values(Comparable{"", ""}, Comparable{"70.35", "70.35"},
                                           Comparable{"70.350", "70.35"}, Comparable{"-3", "-3"},
                                           Comparable{" 12 ", "12"}, Comparable{"1E-5", "1E-5"},
                                           Comparable{".5", "0.5"},
                                           Comparable{"F04U9_2000_005", "F04U9_2000_005"},
                                           Comparable{"e5", "e5"},
                                           Comparable{"克拉2区块", "克拉2区块"},
                                           Comparable{"1-4", "1-4"}, Comparable{"-", "-"}));

TEST(SameRowsTest, MatchesRowsInAnyOrderWithNumbersWrittenDifferently) {
    const std::vector<split::RowTexts> written = {{"A_2024_001", "70.35"}, {"A_2024_002", "1"}};
    EXPECT_TRUE(split::SameRows(written, {{"A_2024_002", "1.0"}, {"A_2024_001", "70.350"}}));
    EXPECT_FALSE(split::SameRows(written, {{"A_2024_002", "1"}, {"A_2024_001", "70.36"}}));
    EXPECT_FALSE(split::SameRows(written, {{"A_2024_001", "70.35"}}));
}

}  // namespace
