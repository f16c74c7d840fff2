// Whole numbers from text in the 32-bit and the 64-bit range: one syntax, each range to its edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Conversions.h"
#include "platform/Errors.h"

namespace {

using platform::StrToInt;
using platform::StrToInt64;

// Feeds literal texts to StrToInt and StrToInt64 and compares the value, the thrown type or the
// message, with no state shared between the tests. Each edge value has a partner one step beyond
// it that must throw, so a wrapped or clamped result would fail.
TEST(WholeNumbers, EachRangeReachesItsEdges) {
    EXPECT_EQ(StrToInt("2147483647"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // Blanks and tabs around the number, a plus sign and leading zeros are accepted; 0042 is read
    // in base ten, not as octal 34.
    EXPECT_EQ(StrToInt64(" \t+0042 "), 42);
    EXPECT_EQ(StrToInt64("2147483648"), 2147483648LL);
}

TEST(WholeNumbers, BeyondTheRangeOrOutsideTheSyntaxIsRefused) {
    for (const char* text : {"2147483648", "-2147483649", "99999999999"})
        EXPECT_THROW(StrToInt(text), platform::EConvertError) << text;
    for (const char* text : {"9223372036854775808", "-9223372036854775809", "100000000000000000000",
                             "", " ", "+", "1.0", "1e3", "12a", "--1", "0x10", "1 2"})
        EXPECT_THROW(StrToInt64(text), platform::EConvertError) << text;
}

TEST(WholeNumbers, TheMessageNamesTheTextInQuotes) {
    try {
        StrToInt64("12.5");
        // Reached only when nothing was thrown, so silent acceptance fails too.
        ADD_FAILURE();
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "“12.5”不是有效的整数值。");
    }
}

}  // namespace
