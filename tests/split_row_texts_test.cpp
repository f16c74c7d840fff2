// Rows read back from the database compared with what a split wrote: numbers by value, texts as
// they are, rows in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/XmlPacket.h"
#include "split/RowTexts.h"
#include "support/DecimalSeparatorScope.h"

namespace {

// Checks that the split's comparison helpers agree with each other and with the platform's own
// conversions. The reference is the route by text: FieldText turns a value into its field text,
// and two texts match when they are equal or when ComparableText gives both the same form.
// SameValue and SameCell must reach the same verdict directly, from a value and from a cell of
// loaded rows, over a fixed table, random numbers and a decimal comma. The route's own ends are
// tied down as well, FieldText to what ClientDataSet shows and QuantityNumber to what StrToFloat
// reads.
struct Comparable {
    const char* text;
    const char* expected;
};

class ComparableTextTest : public ::testing::TestWithParam<Comparable> {};

TEST_P(ComparableTextTest, ReadsNumbersByValueAndLeavesOtherTextAlone) {
    EXPECT_EQ(split::ComparableText(GetParam().text), GetParam().expected);
}

// Different spellings of one number come down to one form: "70.350" loses its last zero, " 12 "
// its blanks, and ".5" gains a zero in front. "e5", "1-4" and "-" contain parts of a number
// without being one, so they have to come back unchanged.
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
    // Order and spelling both differ here: the rows are swapped, "1" meets "1.0" and "70.35" meets
    // "70.350".
    EXPECT_TRUE(split::SameRows(written, {{"A_2024_002", "1.0"}, {"A_2024_001", "70.350"}}));
    // The ids and the number of rows agree, so 70.36 against 70.35 alone has to break the match.
    EXPECT_FALSE(split::SameRows(written, {{"A_2024_002", "1"}, {"A_2024_001", "70.36"}}));
    // A missing row is a difference, even though the row that is there has its match.
    EXPECT_FALSE(split::SameRows(written, {{"A_2024_001", "70.35"}}));
}

struct ValueAndText {
    // Becomes the end of the test's name through the generator below the table, so it has to be
    // unique and hold only what GoogleTest allows in a name: letters, digits and underscores.
    const char* name;
    platform::Value value;
    const char* text;
    // The one verdict that SameValue, the comparison of texts and SameCell are all held to.
    bool same;
};

// The parameterized tests run under the name Values/SameValueTest, apart from the plain TEST cases
// that use the same suite name further down. Test names must still differ between the two, as both
// macros build a class name from suite and test name.
class SameValueTest : public ::testing::TestWithParam<ValueAndText> {};

// Judged as the rows' texts are: the value's field text form and the text, equal as they stand or
// as ComparableText reads them.
TEST_P(SameValueTest, AgreesWithTheComparisonOfTexts) {
    const ValueAndText& c = GetParam();
    EXPECT_EQ(split::SameValue(c.value, c.text), c.same);
    const std::string stored = split::FieldText(c.value);
    EXPECT_EQ(stored == c.text || split::ComparableText(stored) == split::ComparableText(c.text),
              c.same);
}

// The value as a loaded packet holds it is judged the same way.
TEST_P(SameValueTest, HeldInPacketRowsAgreesWithTheValue) {
    const ValueAndText& c = GetParam();
    platform::PacketRows rows(2);
    // A row and a column stand in front of the cell that is tested, so a SameCell that ignored its
    // indexes would read another text.
    rows.AddRow({std::string("first"), std::string("row")});
    rows.AddRow({std::string("A"), c.value});
    EXPECT_EQ(split::SameCell(rows, 1, 1, c.text), c.same);
}

// Null matches the empty text but not "0", so a value that is absent stays distinct from zero.
// Floats are judged at 15 significant digits: 70.3500000000000014 loses its tail and equals 70.35,
// while 70.3500000000001 has exactly 15 digits, keeps its final 1 and differs.
INSTANTIATE_TEST_SUITE_P(
    Values, SameValueTest,
    ::testing::Values(ValueAndText{"TextAsItStands", std::string("A_2024_001"), "A_2024_001", true},
                      ValueAndText{"OtherText", std::string("A_2024_001"), "A_2024_002", false},
                      ValueAndText{"NumberTextWrittenOtherwise", std::string("70.35"), "70.350",
                                   true},
                      ValueAndText{"Float", 70.35, "70.35", true},
                      ValueAndText{"FloatWrittenOtherwise", 70.35, "70.350", true},
                      ValueAndText{"OtherFloat", 70.35, "70.36", false},
                      ValueAndText{"SmallFloat", 1e-5, "1E-5", true},
                      // Not the number 0.3 reads as, but the same 15 significant digits.
                      ValueAndText{"FloatOffInTheLastBits", 0.1 + 0.2, "0.3", true},
                      ValueAndText{"FloatInScientificForm", 70.35, "7.035E1", true},
                      ValueAndText{"FloatWithMoreThan15Digits", 70.35, "70.3500000000000014", true},
                      ValueAndText{"FloatOffInThe16thDigit", 70.35, "70.3500000000001", false},
                      ValueAndText{"NegativeZero", 0.0, "-0", true},
                      ValueAndText{"LargeFloat", 1.5e15, "1.5E15", true},
                      ValueAndText{"FloatAndText", 70.35, "abc", false},
                      ValueAndText{"FloatAndEmptyText", 70.35, "", false},
                      ValueAndText{"Null", platform::Value(), "", true},
                      ValueAndText{"NullAndZero", platform::Value(), "0", false},
                      ValueAndText{"Whole", std::int64_t{12}, "12", true},
                      ValueAndText{"WholeWrittenAsFloat", std::int64_t{12}, "12.0", true},
                      ValueAndText{"OtherWhole", std::int64_t{12}, "13", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Floats and plain number texts drawn at random, the text the float's own or one a step off in
// its last digits: judged as the comparison of texts judges them.
TEST(SameValueTest, AgreesWithTheComparisonOfTextsOnRandomNumbers) {
    // The fixed seed brings the same numbers on a rerun, so a failing pair can be met again.
    std::mt19937_64 random(7);
    for (int i = 0; i < 5000; ++i) {
        // A whole number of at most 14 digits divided by 10^0 to 10^15, so the decimal point falls
        // anywhere and small results come out in exponent form.
        const double number =
            double(random() % 100000000000000ULL) / std::pow(10.0, double(random() % 16));
        // Every third value is the next double above the number, while the text is still written
        // from the number itself.
        const double value = i % 3 == 0 ? std::nextafter(number, 1e300) : number;
        std::string text = platform::FloatToStr(number);
        // Raises the last digit, so "70.35" becomes "70.36"; in "1E-5" it is the exponent that
        // changes. A final 9 is left alone because the character after it is not a digit.
        if (i % 5 == 0 && !text.empty() && text.back() < '9') ++text.back();
        const std::string stored = split::FieldText(value);
        const bool same =
            stored == text || split::ComparableText(stored) == split::ComparableText(text);
        // Equal and unequal pairs both occur, so the test demands the verdict of the texts and not
        // a fixed answer.
        EXPECT_EQ(split::SameValue(value, text), same) << text;
        platform::PacketRows rows(1);
        rows.AddRow({value});
        EXPECT_EQ(split::SameCell(rows, 0, 0, text), same) << text;
    }
}

// Under a decimal comma the working set writes "70,35"; a text with a point still reads as the
// same number, as ComparableText reads it.
TEST(SameValueTest, ReadsTheUsersDecimalSeparator) {
    const DecimalSeparatorScope comma(',');
    for (const char* text : {"70,35", "70.35", "7,035E1", "70,350"}) {
        EXPECT_TRUE(split::SameValue(70.35, text)) << text;
        platform::PacketRows rows(1);
        rows.AddRow({70.35});
        EXPECT_TRUE(split::SameCell(rows, 0, 0, text)) << text;
        const std::string stored = split::FieldText(70.35);
        EXPECT_TRUE(stored == text || split::ComparableText(stored) == split::ComparableText(text))
            << text;
    }
    // One step in the last digit must still count as a difference when the separator is a comma.
    EXPECT_FALSE(split::SameValue(70.35, "70,36"));
    platform::PacketRows rows(1);
    rows.AddRow({70.35});
    EXPECT_FALSE(split::SameCell(rows, 0, 0, "70,36"));
}

// FieldText is the client dataset's text form of each kind of value.
TEST(FieldTextTest, IsWhatTheClientDatasetShows) {
    platform::Packet packet;
    packet.fields = {{"T", platform::FieldType::String, 10},
                     {"I", platform::FieldType::Int64},
                     {"F", platform::FieldType::Float},
                     {"N", platform::FieldType::Float}};
    // One value for each field in order; the float carries bits beyond 15 digits and the last
    // field is null.
    packet.rows = {{std::string("克拉2区块"), std::int64_t{-7}, 0.1 + 0.2, platform::Value()}};
    // Copied before the packet is moved into the dataset, since its rows can't be relied on after
    // the move.
    const std::vector<platform::Value> values = packet.rows.front();
    platform::ClientDataSet rows("rows");
    rows.LoadPacket(std::move(packet));
    for (int i = 0; i < rows.FieldCount(); ++i)
        EXPECT_EQ(split::FieldText(values[static_cast<std::size_t>(i)]), rows.Fields(i).AsString())
            << rows.Fields(i).FieldName();
}

// A quantity's text is read as the conversion reads it, to the last bit of the long double: the
// review's totals are sums of these.
TEST(QuantityNumberTest, IsWhatTheConversionReads) {
    // Besides plain numbers, the list holds signs, leading zeros, blanks, a point with no digits
    // on one side, exponents, and whole numbers of 19 and 20 digits that are too large for a
    // signed 64-bit integer.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1",
                                      "70.35",
                                      "0.1",
                                      "-0.3",
                                      "00012.50",
                                      "9999999999999999999",
                                      "0.0000000000000000001",
                                      "123456789.012345",
                                      "12345678901234567890",
                                      "1E-5",
                                      "5.",
                                      ".5",
                                      " 7 ",
                                      "+3",
                                      "1.7976931348623157E308"};
    std::mt19937_64 random(11);
    for (int i = 0; i < 2000; ++i) {
        // The shift leaves 53 random bits, which a double holds exactly; the scale of 2^-90 to
        // 2^-11 then keeps the results below 2^42.
        const double number = std::ldexp(double(random() >> 11), int(random() % 80) - 90);
        texts.push_back(platform::FloatToStr(i % 2 ? -number : number));
    }
    for (const char separator : {'.', ','}) {
        const DecimalSeparatorScope scope(separator);
        // Taken by value, so that putting in the comma changes this copy and not the list.
        for (std::string text : texts) {
            if (separator == ',') std::replace(text.begin(), text.end(), '.', ',');
            const long double expected = platform::StrToFloat(text);
            const long double read = split::QuantityNumber(text);
            // On x86 an extended long double has 10 bytes of value and the rest of its storage is
            // padding, which may differ. Comparing bytes also tells -0 from 0, which == would not.
            EXPECT_EQ(std::memcmp(&read, &expected, 10), 0) << text;
        }
    }
    // An empty quantity counts as zero, but a lone sign or a second point raises an error instead
    // of giving the part that could be read.
    EXPECT_EQ(split::QuantityNumber(""), 0.0L);
    EXPECT_THROW(split::QuantityNumber("-"), platform::EConvertError);
    EXPECT_THROW(split::QuantityNumber("1.2.3"), platform::EConvertError);
}

}  // namespace
