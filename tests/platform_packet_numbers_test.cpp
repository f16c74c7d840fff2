// A packet's float is read as the double nearest to the decimal written, and written as the
// shortest text that reads back: checked against doubles written out by hand, and against the C
// library's own reading (strtod in the C locale), which shares no code with the packet's.
#include <gtest/gtest.h>

#include <locale.h>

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

#include "platform/Errors.h"
#include "platform/NumberText.h"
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

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The C library's nearest double, read in the C locale.
double Strtod(const std::string& text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, c);
}

// Each text read by the scanner and, behind a trailing comment, by the parser: the doubles given.
void ExpectRead(const std::vector<std::string>& texts, const std::vector<double>& expected) {
    const std::string xml = PacketOf(texts);
    for (const std::string& packet : {xml, xml + "<!-- read by the parser -->"}) {
        const Packet read = ReadPacket(packet);
        ASSERT_EQ(read.rows.size(), texts.size());
        int failures = 0;
        for (std::size_t r = 0; r < texts.size() && failures < 10; ++r) {
            const double* value = std::get_if<double>(&read.rows[r][0]);
            ASSERT_TRUE(value) << texts[r];
            if (!SameBits(*value, expected[r])) {
                ++failures;
                ADD_FAILURE() << texts[r] << " read as " << *value << ", nearest " << expected[r];
            }
        }
    }
}

// Texts whose nearest double the C library gives.
void ExpectReadAsStrtod(const std::vector<std::string>& texts) {
    std::vector<double> expected;
    for (const std::string& text : texts) expected.push_back(Strtod(text));
    ExpectRead(texts, expected);
}

struct ReadCase {
    const char* text;
    std::optional<double> value;  // nothing: the packet is refused
};

TEST(PacketNumbersTest, EdgeCasesAreReadAsTheDoubleWrittenOutOrRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const ReadCase cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"0.0", 0.0},
        {"1", 1.0},
        {"-1", -1.0},
        {"0.1", 0x1.999999999999ap-4},
        {"70.35", 0x1.1966666666666p+6},
        {"9007199254740992", 0x1p53},
        {"9007199254740993", 0x1p53},      // halfway between two doubles: to the even one
        {"9007199254740995", 0x1p53 + 4},  // halfway, up to the even one
        {"1234567890123456789", 0x1.12210f47de981p+60},
        {"0.0000000000000000000000000001", 1e-28},
        {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
        {"4.9e-324", 0x1p-1074},
        {"1e5", 100000.0},
        {"1E-5", 0x1.4f8b588e368f1p-17},
        {"2.5e+3", 2500.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"00000000000000000001.5", 1.5},
        {"0.30000000000000004", 0x1.3333333333334p-2},
        {"inf", inf},
        {"-inf", -inf},
        {"+1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"0x10", std::nullopt},
        {"1e400", std::nullopt},
        {"1e-400", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        if (!c.value) {
            const std::string xml = PacketOf({c.text});
            EXPECT_THROW(ReadPacket(xml), EDatabaseError) << c.text;
            EXPECT_THROW(ReadPacket(xml + "<!-- -->"), EDatabaseError) << c.text;
            continue;
        }
        ExpectRead({c.text}, {*c.value});
    }
    const Packet nan = ReadPacket(PacketOf({"nan"}));
    EXPECT_TRUE(std::isnan(std::get<double>(nan.rows[0][0])));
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
        if (i % 3 == 0) number += "e" + std::to_string(int(random() % 40) - 20);
        texts.push_back(text + number);
    }
    ExpectReadAsStrtod(texts);
}

TEST(PacketNumbersTest, DecimalsAtAndNextToAHalfwayPointAreRoundedToTheirSide) {
    // Whole numbers just above 2^53, 2^54 and 2^60, with and without a fraction: the odd ones lie
    // halfway between neighbouring doubles, or beyond.
    std::vector<std::string> texts = {"1.000000000000000111", "1.000000000000000112",
                                      "1.000000000000000110", "1.000000000000000113"};
    for (std::uint64_t base :
         {std::uint64_t(1) << 53, std::uint64_t(1) << 54, std::uint64_t(1) << 60}) {
        for (std::uint64_t k = 0; k < 64; ++k) {
            const std::string whole = std::to_string(base + k);
            texts.push_back(whole);
            texts.push_back(whole.substr(0, whole.size() - 3) + "." +
                            whole.substr(whole.size() - 3));
        }
    }
    // The exact halfway point between two random doubles, written out in full, and the same moved
    // one unit in its last place either way.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> magnitude(-8, 15);
    for (int i = 0; i < 2000; ++i) {
        const double below = std::pow(10.0, magnitude(random));
        char buffer[1200];
        // Half the gap is a power of two: below + half of it has a finite decimal expansion,
        // which "%.1100f" writes exactly.
        const double half = (std::nextafter(below, 2 * below) - below) / 2;
        std::snprintf(buffer, sizeof buffer, "%.1100Lf",
                      static_cast<long double>(below) + static_cast<long double>(half));
        std::string text(buffer);
        text.erase(text.find_last_not_of('0') + 1);
        texts.push_back(text);
        texts.push_back(text + "1");
    }
    ExpectReadAsStrtod(texts);
}

// ---- Writing ----

std::string Shortest(double value) {
    char text[32];
    return std::string(text, WriteShortestDouble(text, value));
}

TEST(PacketNumbersTest, FloatsAreWrittenAsTheseTexts) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {70.35, "70.35"},
        {-12.5, "-12.5"},
        {100.0, "100"},
        {123000.0, "123000"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1e21, "1e+21"},
        {1e-5, "1e-05"},
        {0.0001, "1e-04"},
        {0.001, "0.001"},
        {1.5e-7, "1.5e-07"},
        {123456789012345.0, "123456789012345"},
        {9007199254740993.0, "9007199254740992"},
        {0x1p-1074, "5e-324"},
        {0x1.fffffffffffffp+1023, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Shortest(value), text) << text;
}

// Significant digits of a number text in either notation: its digits without the zeros before
// the first other digit and after the last.
int SignificantDigits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == 'e') break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return int(digits.size());
}

// Random doubles: the text reads back to the same bits, and no text of fewer significant digits
// does (the C library rounds the value to them).
TEST(PacketNumbersTest, RandomFloatsAreWrittenShortestAndReadBackExactly) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> magnitude(-10, 16);
    int failures = 0;
    std::vector<std::string> texts;
    std::vector<double> values;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        double value = std::pow(10.0, magnitude(random));
        if (i % 3 == 0) value = std::round(value * 100) / 100;  // a figure with two decimals
        if (i % 7 == 0) value = -value;
        const std::string text = Shortest(value);
        const int digits = SignificantDigits(text);
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*e", std::max(digits - 2, 0), value);
        if (!SameBits(Strtod(text), value) || (digits > 1 && SameBits(Strtod(shorter), value))) {
            ++failures;
            ADD_FAILURE() << text << " for " << shorter;
        }
        texts.push_back(text);
        values.push_back(value);
    }
    ExpectRead(texts, values);
}

}  // namespace
}  // namespace platform
