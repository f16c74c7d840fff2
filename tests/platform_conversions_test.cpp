// Text/number conversions: whole numbers, extended floats and the 15-digit number text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "support/DecimalSeparatorScope.h"

namespace platform {
namespace {

// Every test runs with the point as separator and restores it afterwards.
class ConversionsTest : public ::testing::Test {
protected:
    DecimalSeparatorScope separator{'.'};
};

// ---- StrToInt ----

TEST_F(ConversionsTest, StrToIntAcceptsWholeNumbers) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"30", 30},
        {"-25", -25},
        {"+7", 7},
        {"  42  ", 42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
    }
}

TEST_F(ConversionsTest, StrToIntRejectsEverythingElse) {
    const char* cases[] = {"",    " ",          "abc",         "12.5",
                           "12%", "2147483648", "-2147483649", "1 2",
                           "+",   "-",          "1e3",         "99999999999999999999",
                           "０"};
    for (const char* text : cases) {
        EXPECT_THROW(StrToInt(text), EConvertError) << "“" << text << "”";
    }
}

TEST_F(ConversionsTest, StrToIntMessageNamesTheText) {
    try {
        StrToInt("12.5");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "“12.5”不是有效的整数值。");
    }
}

// ---- StrToFloat ----

TEST_F(ConversionsTest, StrToFloatReadsExactExtendedValues) {
    struct Case {
        const char* text;
        long double expected;
    };
    const Case cases[] = {
        {"234.5", 234.5L},
        {"0.1", 0.1L},
        {"-8", -8.0L},
        {"+8", 8.0L},
        {"5.", 5.0L},
        {".5", 0.5L},
        {" 12.50 ", 12.5L},
        {"3E15", 3e15L},
        {"1e-5", 1e-5L},
        {"1.5E+15", 1.5e15L},
        {"0.123456789012345678", 0.123456789012345678L},
        {"0", 0.0L},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToFloat(c.text), c.expected) << c.text;
    }
}

TEST_F(ConversionsTest, StrToFloatRejectsBadText) {
    const char* cases[] = {"",    " ",   "abc", "1.2.3", ".",   "-",   "E5",  "1E",
                           "1E+", "inf", "nan", "0x10",  "1,5", "1 5", "12%", "1e99999"};
    for (const char* text : cases) {
        EXPECT_THROW(StrToFloat(text), EConvertError) << "“" << text << "”";
    }
}

TEST_F(ConversionsTest, StrToFloatMessageNamesTheText) {
    try {
        StrToFloat("abc");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "“abc”不是有效的浮点数值。");
    }
}

TEST_F(ConversionsTest, StrToFloatUsesTheDecimalSeparator) {
    SetDecimalSeparator(',');
    EXPECT_EQ(StrToFloat("234,5"), 234.5L);
    EXPECT_EQ(StrToFloat("-1,5E3"), -1500.0L);
    EXPECT_THROW(StrToFloat("234.5"), EConvertError);
    EXPECT_EQ(StrToFloat("234.5", '.'), 234.5L);
}

// ---- FloatToStr ----

TEST_F(ConversionsTest, FloatToStrGivesTheNumberText) {
    struct Case {
        long double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.0L, "1"},
        {-2.0L, "-2"},
        {70.35L, "70.35"},
        {12.5L, "12.5"},
        {100.0L, "100"},
        {0.5L, "0.5"},
        {-0.5L, "-0.5"},
        {0.0001L, "0.0001"},
        {0.00012345L, "0.00012345"},
        {0.00009999L, "9.999E-5"},
        {-0.00009999L, "-9.999E-5"},
        {1e-5L, "1E-5"},
        {1.23456789012346e-7L, "1.23456789012346E-7"},
        {999999999999999.0L, "999999999999999"},
        {-999999999999999.0L, "-999999999999999"},
        {1e15L, "1E15"},
        {1.5e15L, "1.5E15"},
        {-1.5e15L, "-1.5E15"},
        {123456789012345678.0L, "1.23456789012346E17"},
        {1e100L, "1E100"},
        {1e-4000L, "1E-4000"},
        // Rounding to 15 digits carries into the next power of ten.
        {9999999999999999.0L, "1E16"},
        {0.99999999999999999L, "1"},
        {0.00009999999999999999L, "0.0001"},
        {0.0000999999999999999L, "9.99999999999999E-5"},
        {1.0L / 3.0L, "0.333333333333333"},
        {2.0L / 3.0L, "0.666666666666667"},
        {123456.789L, "123456.789"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.expected);
    }
}

TEST_F(ConversionsTest, FloatToStrNamesNonFiniteValues) {
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::infinity()), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity()), "-INF");
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN()), "NAN");
}

TEST_F(ConversionsTest, FloatToStrUsesTheDecimalSeparator) {
    EXPECT_EQ(FloatToStr(70.35L, ','), "70,35");
    EXPECT_EQ(FloatToStr(1.5e15L, ','), "1,5E15");
    SetDecimalSeparator(',');
    EXPECT_EQ(FloatToStr(-0.25L), "-0,25");
    EXPECT_EQ(FloatToStr(StrToFloat("18,51")), "18,51");
}

// The share computation: fraction = percent / 100 rounded once to double, times the old value
// in extended precision, then the number text.
TEST_F(ConversionsTest, ShareProductsGiveTheExpectedTexts) {
    struct Case {
        const char* percent;
        const char* oldValue;
        const char* expected;
    };
    const Case cases[] = {
        {"30", "234.5", "70.35"},
        {"100", "12.50", "12.5"},
        {"100", "0.123456789012345678", "0.123456789012346"},
        {"10", "0.0001", "1E-5"},
        {"25", "0.0004", "0.0001"},
        {"50", "3E15", "1.5E15"},
        {"150", "12.34", "18.51"},
        {"-25", "8", "-2"},
        {"0", "56.7", "0"},
    };
    for (const Case& c : cases) {
        const double fraction =
            static_cast<double>(static_cast<long double>(StrToInt(c.percent)) / 100);
        const long double product = static_cast<long double>(fraction) * StrToFloat(c.oldValue);
        EXPECT_EQ(FloatToStr(product), c.expected) << c.percent << "% of " << c.oldValue;
    }
}

TEST_F(ConversionsTest, NumberTextReadsBackToTheSameText) {
    const long double values[] = {70.35L, 1e-5L, 1.5e15L, -2.0L, 0.123456789012346L, 18.51L};
    for (char separator : {'.', ','}) {
        SetDecimalSeparator(separator);
        for (long double value : values) {
            const std::string text = FloatToStr(value);
            EXPECT_EQ(FloatToStr(StrToFloat(text)), text) << separator;
        }
    }
}

TEST(DecimalSeparatorTest, ComesFromTheLocaleOrAnOverride) {
    const char initial = DecimalSeparator();
    EXPECT_TRUE(initial == '.' || initial == ',') << initial;
    SetDecimalSeparator(',');
    EXPECT_EQ(DecimalSeparator(), ',');
    SetDecimalSeparator(initial);
    EXPECT_EQ(DecimalSeparator(), initial);
}

}  // namespace
}  // namespace platform
