// Text/number conversions: whole numbers, extended floats and the 15-digit number text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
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
    const DecimalSeparatorScope comma(',');
    EXPECT_EQ(StrToFloat("234,5"), 234.5L);
    EXPECT_EQ(StrToFloat("-1,5E3"), -1500.0L);
    EXPECT_THROW(StrToFloat("234.5"), EConvertError);
    EXPECT_EQ(StrToFloat("234.5", '.'), 234.5L);
}

// The same typed text read as the nearest double, as the read-back compares it with a stored
// float: the doubles written out by the compiler, and the same refusals, without an exception.
TEST_F(ConversionsTest, TypedNumbersReadAsTheNearestDouble) {
    struct Case {
        const char* text;
        char separator;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"70.35", '.', 70.35},
        {"70,35", ',', 70.35},
        {" +70,35\t", ',', 70.35},
        {"-.5", '.', -0.5},
        {"5.", '.', 5.0},
        {"1E-5", '.', 1e-5},
        {"1e+3", '.', 1000.0},
        {"0.1000000000000000055511151231257827", '.', 0.1},
        {"9007199254740993", '.', 9007199254740992.0},
        {"70.35", ',', std::nullopt},
        {"1,5", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"inf", '.', std::nullopt},
        {"0x10", '.', std::nullopt},
        {"1e5000", '.', std::nullopt},
        {"1 5", '.', std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadTypedNumberAsDouble(c.text, c.separator), c.expected) << c.text;
        EXPECT_EQ(ReadTypedNumber(c.text, c.separator).has_value(), c.expected.has_value())
            << c.text;
    }
    // Beyond a double, within an extended number.
    EXPECT_EQ(ReadTypedNumberAsDouble("1e400", '.'), std::nullopt);
    EXPECT_EQ(ReadTypedNumber("1e400", '.'), 1e400L);
    // Longer than any number typed by hand, still read whole.
    const std::string long_text = "1." + std::string(200, '0') + "1";
    EXPECT_EQ(ReadTypedNumberAsDouble(long_text, '.'), 1.0);
    EXPECT_EQ(ReadTypedNumberAsDouble(long_text + "x", '.'), std::nullopt);
}

// ---- FloatToStr ----

// A value and the text FloatToStr gives it.
struct FloatTextCase {
    long double value;
    const char* expected;
};

TEST_F(ConversionsTest, FloatToStrGivesTheNumberText) {
    const FloatTextCase cases[] = {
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
    for (const FloatTextCase& c : cases) {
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
    const DecimalSeparatorScope comma(',');
    EXPECT_EQ(FloatToStr(-0.25L), "-0,25");
    EXPECT_EQ(FloatToStr(StrToFloat("18,51")), "18,51");
}

// ---- FloatToStr against the rule it follows ----

// The expected number text by another way of rounding: the C library's "%.14Le", which rounds
// the value correctly to 15 significant digits, laid out by the notation rules.
std::string ExpectedNumberText(long double value, char separator) {
    if (value == 0) return "0";
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.14Le", std::fabs(value));
    std::string digits = formatted[0] + std::string(formatted + 2, 14);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int exponent = std::atoi(formatted + 17);
    const std::string sign = value < 0 ? "-" : "";
    if (exponent < -4 || exponent > 14) {
        const std::string fraction = digits.size() > 1 ? separator + digits.substr(1) : "";
        return sign + digits[0] + fraction + "E" + std::to_string(exponent);
    }
    if (exponent < 0) return sign + "0" + separator + std::string(-exponent - 1, '0') + digits;
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + separator + digits.substr(whole);
}

// Significant digits of the shortest text that reads back as value (std::to_chars).
int ShortestDigits(double value) {
    char text[64];
    char* end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific)
            .ptr;
    const char* e = std::find(text, end, 'e');
    return int(e - text) - (e - text > 1 ? 1 : 0);
}

// Checks every value with both separators; names the first few that differ.
void ExpectTheRoundedText(const std::vector<long double>& values, const char* kind) {
    int failures = 0;
    for (long double value : values) {
        for (char separator : {'.', ','}) {
            const std::string expected = ExpectedNumberText(value, separator);
            const std::string shown = FloatToStr(value, separator);
            if (shown == expected) continue;
            char exact[64];
            std::snprintf(exact, sizeof exact, "%.21Lg", value);
            ADD_FAILURE() << kind << " " << exact << ": “" << shown << "” instead of “" << expected
                          << "”";
            if (++failures == 10) return;
        }
    }
}

// Value and its finite neighbours, ±1 and ±2 steps of a double, with both signs.
void AddWithNeighbours(std::vector<long double>& values, double value) {
    const double up = std::nextafter(value, INFINITY);
    const double down = std::nextafter(value, -INFINITY);
    for (double v :
         {value, up, down, std::nextafter(up, INFINITY), std::nextafter(down, -INFINITY)}) {
        if (std::isinf(v)) continue;
        values.push_back(v);
        values.push_back(-v);
    }
}

TEST_F(ConversionsTest, FloatToStrRoundsEdgeDoublesTo15Digits) {
    std::vector<long double> values;
    // Powers of ten on both sides of every boundary: fixed from 0.0001, scientific from 1E15.
    for (int n = -30; n <= 30; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", n);
        AddWithNeighbours(values, std::strtod(text, nullptr));
    }
    const double edges[] = {
        // Where the notation changes.
        1e-5, 9.9999e-5, 9.99999999999999e-5, 9.999999999999995e-5, 9.9999999999999999e-5, 0.0001,
        0.00010000000000000001, 0.000100000000000001, 1e14, 99999999999999.9, 99999999999999.99,
        999999999999999.0, 999999999999999.4, 999999999999999.5, 999999999999999.6,
        9.99999999999999e14, 9.999999999999994e14, 9.999999999999996e14, 1e15, 1.000000000000001e15,
        1.5e15,
        // 15 and 16 significant digits, and carries into the next power of ten.
        123456789012345.0, 1234567890123456.0, 0.123456789012345, 0.1234567890123456,
        0.1234567890123455, 1.23456789012345e-7, 1.234567890123456e-7, 0.999999999999999,
        0.9999999999999999, 9.99999999999999, 9.999999999999999, 99.9999999999999,
        99.99999999999999, 0.99999999999999949, 0.99999999999999951, 5e-5, 0.5, 2.5, 70.35, 18.51,
        12.5, 0.30000000000000004, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 123456.789,
        // Tiny and huge magnitudes.
        DBL_TRUE_MIN, DBL_MIN, 1e-300, 1.5e-200, DBL_MAX, 1e300, 1.7976931348623157e308,
        // Just inside and just outside the digits the short cut handles.
        1e-7, 1.5e-7, 9.99999999999999e-8, 9.9999e-8, 1.00000000000001e-7, 1.2345e-7, 1e-6, 1e-8,
        987654321.12, 1e9 + 0.01, 4503599627370496.0, 4503599627370495.5, 9007199254740993.0,
        9007199254740992.0};
    for (double edge : edges) AddWithNeighbours(values, edge);
    ExpectTheRoundedText(values, "edge");
}

TEST_F(ConversionsTest, FloatToStrRoundsRandomDoublesTo15Digits) {
    std::mt19937_64 random(20241222);
    std::vector<long double> values;
    // Random bit patterns from about 1E-9 to 1E17: mostly 16 and 17 digits.
    const std::uint64_t low = std::bit_cast<std::uint64_t>(1e-9);
    const std::uint64_t high = std::bit_cast<std::uint64_t>(1e17);
    std::uniform_int_distribution<std::uint64_t> bits(low, high);
    for (int i = 0; i < 100000; ++i) {
        const double value = std::bit_cast<double>(bits(random));
        values.push_back(i % 2 ? -value : value);
    }
    // Short decimals k / 10^n and k × 10^n, 1 to 15 digits, and their neighbours.
    const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uniform_int_distribution<int> digitCount(1, 15);
    std::uniform_int_distribution<int> power(0, 22);
    for (int i = 0; i < 40000; ++i) {
        const int count = digitCount(random);
        std::uniform_int_distribution<std::uint64_t> whole(1, std::uint64_t(tens[count]) - 1);
        const double k = double(whole(random));
        const double ten = tens[power(random)];
        if (i % 4 == 3)
            values.push_back(k * ten);
        else if (i % 4 == 2)
            AddWithNeighbours(values, k / ten);
        else
            values.push_back(i % 2 ? -k / ten : k / ten);
    }
    // Reserve figures: 0.01 to 1E9 with 2 to 4 decimals, as read from their text.
    std::uniform_real_distribution<double> magnitude(-2, 9);
    std::uniform_int_distribution<int> decimals(2, 4);
    for (int i = 0; i < 100000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals(random),
                      std::pow(10.0, magnitude(random)));
        values.push_back(std::strtod(text, nullptr));
    }
    // The sample holds short decimals (at most 15 digits) and long ones alike.
    const auto shortOnes = std::count_if(values.begin(), values.end(), [](long double v) {
        return std::fabs(v) >= 1e-7 && std::fabs(v) < 1e15 && ShortestDigits(double(v)) <= 15;
    });
    EXPECT_GT(shortOnes, 100000);
    EXPECT_GT(std::ptrdiff_t(values.size()) - shortOnes, 100000);
    ExpectTheRoundedText(values, "random");
}

// Extended values that no double holds are rounded as they stand, not as their nearest double.
TEST_F(ConversionsTest, FloatToStrRoundsTrueExtendedValuesThemselves) {
    const FloatTextCase cases[] = {
        // Just above and below the halfway point between two 15-digit decimals, whose nearest
        // double lies on the other side.
        {0.12345678901234550001L, "0.123456789012346"},
        {0.12345678901234549999L, "0.123456789012345"},
        {-0.12345678901234550001L, "-0.123456789012346"},
        {999999999999999.5001L, "1E15"},
        {999999999999999.4999L, "999999999999999"},
        {0.5L + 0x1p-60L, "0.5"},
        {0.1L, "0.1"},
        {70.35L, "70.35"},
        {1.0L / 3.0L, "0.333333333333333"},
        {1e-4000L, "1E-4000"},
        {1e4000L, "1E4000"},
    };
    std::vector<long double> values;
    for (const FloatTextCase& c : cases) {
        ASSERT_NE(static_cast<long double>(static_cast<double>(c.value)), c.value);
        EXPECT_EQ(FloatToStr(c.value, '.'), c.expected);
        values.push_back(c.value);
    }
    // And share products: a double fraction times an extended old value.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> percent(1, 100);
    std::uniform_int_distribution<int> hundredths(1, 10000000);
    for (int i = 0; i < 20000; ++i) {
        const double fraction =
            static_cast<double>(static_cast<long double>(percent(random)) / 100);
        values.push_back(static_cast<long double>(fraction) * (hundredths(random) / 100.0L));
    }
    ExpectTheRoundedText(values, "extended");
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
        const DecimalSeparatorScope scope(separator);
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
