// A quantity read from a packet's text is the double nearest to the decimal written, the same as
// std::from_chars gives, whichever way the text is converted; text it refuses is refused.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

std::string PacketOf(const std::vector<std::string>& texts) {
    std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"Q\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const std::string& text : texts) xml += "<ROW Q=\"" + text + "\"/>";
    return xml + "</ROWDATA></DATAPACKET>";
}

std::optional<double> Nearest(const std::string& text) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each text read by the scanner and, behind a trailing comment, by the parser.
void ExpectReadAsFromChars(const std::vector<std::string>& texts) {
    const std::string xml = PacketOf(texts);
    for (const std::string& packet : {xml, xml + "<!-- read by the parser -->"}) {
        const Packet read = ReadPacket(packet);
        ASSERT_EQ(read.rows.size(), texts.size());
        for (std::size_t r = 0; r < texts.size(); ++r) {
            const double* value = std::get_if<double>(&read.rows[r][0]);
            ASSERT_TRUE(value) << texts[r];
            EXPECT_TRUE(SameBits(*value, *Nearest(texts[r])))
                << texts[r] << " read as " << *value << ", nearest " << *Nearest(texts[r]);
        }
    }
}

TEST(PacketNumbersTest, EdgeCasesAreReadAsFromCharsReadsThemOrRefused) {
    const std::vector<std::string> cases = {
        "0",
        "-0",
        "0.0",
        "1",
        "-1",
        "0.1",
        "70.35",
        "4.113333333333333",
        "9007199254740992",      // 2^53, the largest whole number every smaller one is exact below
        "9007199254740993",      // halfway between two doubles: to the even one
        "9007199254740995",      // halfway, up to the even one
        "900719925474099.3",     // beyond 2^53 in digits, with a fraction
        "12345678901234567.89",  // 19 digits
        "1234567890123456789",   // 19 digits, whole
        "12345678901234567890",  // 20 digits
        "0.0000000000000000000001",
        "0.00000000000000000000000001",
        "0.0000000000000000000000000001",  // beyond the powers of ten held exactly
        "1.7976931348623157e308",
        "4.9e-324",
        "1e5",
        "1E-5",
        "2.5e+3",
        "1.",
        ".5",
        "-.5",
        "+1",
        "1.2.3",
        "-",
        "",
        "1,5",
        "0x10",
        "inf",
        "nan",
        "00000000000000000001.5",
        "0.30000000000000004",
        "1.0000000000000002",
        "99999999999999999999",
        "1e400",
        "1e-400"};
    for (const std::string& text : cases) {
        const std::string xml = PacketOf({text});
        for (const std::string& packet : {xml, xml + "<!-- read by the parser -->"}) {
            const std::optional<double> nearest = Nearest(text);
            if (!nearest) {
                EXPECT_THROW(ReadPacket(packet), EDatabaseError) << text;
                continue;
            }
            const Packet read = ReadPacket(packet);
            ASSERT_EQ(read.rows.size(), 1u) << text;
            const double* value = std::get_if<double>(&read.rows[0][0]);
            ASSERT_TRUE(value) << text;
            EXPECT_TRUE(SameBits(*value, *nearest)) << text << " read as " << *value;
        }
    }
}

TEST(PacketNumbersTest, ShortestFormsOfRandomQuantitiesReadBackExactly) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> magnitude(-6, 12);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        const double value = std::pow(10.0, magnitude(random)) * (i % 7 == 0 ? -1 : 1);
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        texts.emplace_back(buffer, written.ptr);
    }
    ExpectReadAsFromChars(texts);
}

TEST(PacketNumbersTest, RandomDecimalsOfUpToNineteenDigitsAreTheNearestDouble) {
    std::mt19937_64 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random() % 19);
        std::string text = i % 5 == 0 ? "-" : "";
        std::string number;
        for (int d = 0; d < digits; ++d) number += char('0' + random() % 10);
        const int point = int(random() % (digits + 1));  // digits: no point at all
        if (point > 0 && point < digits) number.insert(std::size_t(point), ".");
        texts.push_back(text + number);
    }
    ExpectReadAsFromChars(texts);
}

TEST(PacketNumbersTest, HalfwayCasesBeyondTwoToTheFiftyThreeAreRoundedToEven) {
    // Whole numbers just above 2^53, 2^54 and 2^60, written with and without a fraction: the odd
    // ones lie halfway (or beyond) between neighbouring doubles.
    std::vector<std::string> texts;
    for (std::uint64_t base :
         {std::uint64_t(1) << 53, std::uint64_t(1) << 54, std::uint64_t(1) << 60}) {
        for (std::uint64_t k = 0; k < 64; ++k) {
            const std::string whole = std::to_string(base + k);
            texts.push_back(whole);
            texts.push_back(whole.substr(0, whole.size() - 3) + "." +
                            whole.substr(whole.size() - 3));
        }
    }
    ExpectReadAsFromChars(texts);
}

TEST(PacketNumbersTest, DecimalsNextToAHalfwayPointAreRoundedToTheirSide) {
    // Nineteen significant digits can come closer to the point halfway between two doubles than
    // any wider format tells apart from it: 1.000000000000000112 lies just above 1 + 2^-53.
    std::vector<std::string> texts = {"1.000000000000000111", "1.000000000000000112",
                                      "1.000000000000000110", "1.000000000000000113"};
    if constexpr (std::numeric_limits<long double>::digits >= 64) {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> magnitude(-8, 15);
        for (int i = 0; i < 2000; ++i) {
            const double below = std::pow(10.0, magnitude(random));
            const long double halfway =
                (static_cast<long double>(below) +
                 static_cast<long double>(std::nextafter(below, 2 * below))) /
                2;
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.18Lf", halfway);
            std::string text(buffer);
            // Nineteen significant digits, the last one moved by -2..2.
            std::size_t digits = 0, at = 0;
            for (; at < text.size() && digits < 19; ++at)
                if (text[at] != '.' && (digits > 0 || text[at] != '0')) ++digits;
            text.resize(at);
            if (text.find('.') == std::string::npos || digits < 19) continue;
            const int move = int(random() % 5) - 2;
            const char last = char(text.back() + move);
            if (last < '0' || last > '9') continue;
            text.back() = last;
            texts.push_back(text);
        }
    }
    ExpectReadAsFromChars(texts);
}

// ---- Writing ----
// The packets' float texts are what std::to_chars writes; WriteShortestDouble takes a quicker way
// for short decimals and must land on the same bytes.

std::string ToChars(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Shortest(double value) {
    char text[32];
    return std::string(text, WriteShortestDouble(text, value));
}

TEST(PacketNumbersTest, ShortestTextOfEdgeCasesIsWhatToCharsWrites) {
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            0.2,
                            0.3,
                            0.1 + 0.2,
                            70.35,
                            -12.5,
                            100.0,
                            1000.0,
                            10000.0,
                            100000.0,
                            1200.0,
                            123000.0,
                            1e14,
                            9e14,
                            999999999999999.0,
                            1e15,
                            1e16,
                            1e21,
                            1e22,
                            1e23,
                            1e-5,
                            1e-6,
                            1e-7,
                            1.5e-7,
                            1e-8,
                            0.0001,
                            0.00012,
                            0.001234,
                            123456789012345.0,
                            12345678901234.5,
                            1.23456789012345,
                            0.123456789012345,
                            1234567890123456.0,
                            12.34 * 7 / 3,
                            5e-324,
                            1e-300,
                            1e300,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            9007199254740993.0,
                            0.30000000000000004,
                            2.5e-7,
                            9.999999999999999e14,
                            0.5,
                            0.05,
                            4.35,
                            1.005,
                            2.675};
    for (double value : cases) {
        EXPECT_EQ(Shortest(value), ToChars(value)) << ToChars(value);
        EXPECT_EQ(Shortest(std::nextafter(value, 1e308)), ToChars(std::nextafter(value, 1e308)));
        EXPECT_EQ(Shortest(std::nextafter(value, -1e308)), ToChars(std::nextafter(value, -1e308)));
    }
    EXPECT_EQ(Shortest(std::nan("")), ToChars(std::nan("")));
}

TEST(PacketNumbersTest, ShortestTextOfRandomDecimalsIsWhatToCharsWrites) {
    // Decimals of 1 to 17 digits at every scale the quicker way covers and beyond, their
    // neighbouring doubles, whole numbers with trailing zeros, and doubles of any bits.
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int> digitCount(1, 17);
    std::uniform_int_distribution<int> scale(-12, 24);
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        const int digits = digitCount(random);
        std::uint64_t mantissa = random() % 100000000000000000ULL;
        for (int d = digits; d < 17; ++d) mantissa /= 10;
        char text[48];
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(mantissa),
                      -scale(random));
        double value = 0;
        std::from_chars(text, text + std::strlen(text), value);
        if (i % 2) value = -value;
        if (i % 7 == 0) value = std::nextafter(value, i % 3 ? 1e308 : -1e308);
        if (i % 11 == 0) {
            std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        }
        if (Shortest(value) != ToChars(value)) {
            ++mismatches;
            ADD_FAILURE() << text << ": " << Shortest(value) << " instead of " << ToChars(value);
        }
    }
    for (std::uint64_t whole = 1; whole < 1000000000000000ULL; whole *= 10) {
        for (std::uint64_t lead : {1ULL, 7ULL, 12ULL, 999ULL}) {
            const double value = double(lead * whole);
            EXPECT_EQ(Shortest(value), ToChars(value)) << ToChars(value);
        }
    }
}

}  // namespace
}  // namespace platform
