// Rows handed to the packet writer as cells (views of the producer's own texts) are written
// exactly as the same rows handed over as values: the same bytes, or the same refusal and no row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

using namespace std::string_literals;

// The cell a producer would build for the value, made here without PacketCell::Of.
PacketCell CellFor(const Value& value) {
    // The case numbers are positions of the alternatives in Value, so this switch depends on their
    // order: text, 64-bit integer, double. Reordering them would make std::get throw
    // std::bad_variant_access. Index 0, the null, falls to the default and becomes an empty cell.
    // A text cell views the string inside the given value, so that value has to outlive the cell.
    switch (value.index()) {
        case 1:
            return PacketCell::Text(std::get<std::string>(value));
        case 2:
            return PacketCell::Whole(std::get<std::int64_t>(value));
        case 3:
            return PacketCell::Real(std::get<double>(value));
        default:
            return PacketCell();
    }
}

// What one run of the writer produced, kept as plain text so that two runs can be compared with
// ==. Comparing text also tells apart values that == on doubles would not: -0 and 0 differ here,
// and a NaN equals itself.
struct Written {
    std::string packet;
    std::vector<std::string> refusals;  // one per row, empty for a row that was written
};

// Each row is followed by a row of nulls, so that a refused row's absence shows in the text.
Written WriteAsValues(const std::vector<FieldDef>& fields,
                      const std::vector<std::vector<Value>>& rows) {
    PacketWriter writer(fields);
    Written written;
    // Default-constructed Values are nulls, and there is one per field, so this row has the right
    // length even when the row under test does not.
    const std::vector<Value> nulls(fields.size());
    for (const auto& row : rows) {
        std::string refusal;
        try {
            // Only EDatabaseError counts as a refusal; any other exception leaves the helper and
            // fails the test. The same writer goes on after a refusal, so the rows that follow
            // also check that a refused row did not disturb it.
            writer.AddRow(row);
        } catch (const EDatabaseError& e) {
            refusal = e.what();
        }
        written.refusals.push_back(refusal);
        // Added outside the try block because a row of nulls is expected to be accepted. One
        // written row therefore gives two ROW elements, and one refused row gives one.
        writer.AddRow(nulls);
    }
    written.packet = writer.Finish();
    return written;
}

// Mirrors WriteAsValues step by step, with the same separating null rows and the same recording of
// refusals. The tests compare the two results directly, so a change to the row pattern of one
// helper has to be made in the other.
Written WriteAsCells(const std::vector<FieldDef>& fields,
                     const std::vector<std::vector<Value>>& rows) {
    PacketWriter writer(fields);
    Written written;
    const std::vector<PacketCell> nulls(fields.size());
    for (const auto& row : rows) {
        std::vector<PacketCell> cells;
        // The cells view strings held by rows, which the caller keeps alive for the whole call.
        // Looping by reference matters: a copied Value would die at the end of each pass and leave
        // its cell pointing at freed text.
        for (const Value& value : row) cells.push_back(CellFor(value));
        std::string refusal;
        try {
            writer.AddRowOfCells(cells);
        } catch (const EDatabaseError& e) {
            refusal = e.what();
        }
        written.refusals.push_back(refusal);
        writer.AddRowOfCells(nulls);
    }
    written.packet = writer.Finish();
    return written;
}

// One value put into a field of one type, with its expected outcome. The two last members together
// tell three outcomes apart: written set means an attribute, refusal set means no row, and neither
// set means a null, where the row is present but the attribute is missing.
struct CellCase {
    const char* label;
    FieldType type;
    Value value;
    // What the field's attribute holds, or nullopt for a null (no attribute) or a refusal.
    std::optional<std::string> written;
    const char* refusal = "";  // the writer's message when the value is refused
};

// Builds the full message from its tail. The field name F is fixed in the text, so it has to match
// the name given to the single field in the test that uses this.
std::string RefusalOf(const char* what) {
    return "无法写入数据包：字段“F”"s + what;
}

std::vector<CellCase> CellCases() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Taken from numeric_limits because the smallest value can't be written as a plain literal:
    // 9223372036854775808 without its sign is already too large for a signed 64-bit integer.
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const char* notWhole = "的值不是整数";
    const char* textInNumber = "是数值字段，不能写入文本";
    const char* beyondInt32 = "的值超出32位整数范围";
    const auto S = FieldType::String;
    const auto I4 = FieldType::Int32;
    const auto I8 = FieldType::Int64;
    const auto R8 = FieldType::Float;
    // Puts the characters to be escaped around multiples of 16: & is at index 15, < at index 32
    // and the control character at 33, followed by 20 plain characters, 54 bytes in all.
    const std::string longMarkup = "0123456789abcde&0123456789abcdef<\x01" + std::string(20, 'x');
    // Whole numbers in an r8 field are expected as the nearest double: 2^53 + 1 becomes
    // 9007199254740992, and the largest 64-bit integer becomes 2^63. For floats in an i8 field the
    // range is lopsided: -2^63 fits exactly, while 2^63 is one past the largest value and is
    // refused. In an i4 field 3e9 is whole, so it is refused for its range and not as a fraction.
    // Texts with a NUL inside need the s suffix, which keeps the literal's full length; a plain
    // literal would be cut at the NUL.
    return {
        // Null and empty text differ in every field type.
        {"null in a string field", S, Value(), std::nullopt},
        {"null in an i4 field", I4, Value(), std::nullopt},
        {"null in an i8 field", I8, Value(), std::nullopt},
        {"null in an r8 field", R8, Value(), std::nullopt},
        {"empty text in a string field", S, ""s, ""s},
        {"empty text in an i4 field", I4, ""s, std::nullopt, textInNumber},
        {"empty text in an i8 field", I8, ""s, std::nullopt, textInNumber},
        {"empty text in an r8 field", R8, ""s, std::nullopt, textInNumber},
        // Text.
        {"plain text", S, "KLM02_2007_01"s, "KLM02_2007_01"s},
        {"markup and quotes", S, "&<>\"'"s, "&amp;&lt;&gt;&quot;&apos;"s},
        {"control characters", S, "\x01\t\n\r\x1f\x7f"s, "&#1;&#9;&#10;&#13;&#31;\x7f"s},
        {"markup beyond the first block", S, Value(longMarkup),
         "0123456789abcde&amp;0123456789abcdef&lt;&#1;" + std::string(20, 'x')},
        {"Chinese text", S, "大庆油田 Ⅲ类&葡I1-4"s, "大庆油田 Ⅲ类&amp;葡I1-4"s},
        {"four-byte UTF-8", S, "\xF0\x9F\x98\x80"s, "\xF0\x9F\x98\x80"s},
        {"NUL inside text", S, "a\0b"s, std::nullopt, "的文本含有NUL字符"},
        {"NUL after a block", S, Value(std::string(17, 'a') + '\0'), std::nullopt,
         "的文本含有NUL字符"},
        {"a lone Latin-1 byte", S, "Jos\xE9"s, std::nullopt, "的文本不是有效的UTF-8文本"},
        {"a cut UTF-8 sequence", S, "中\xE4\xB8"s, std::nullopt, "的文本不是有效的UTF-8文本"},
        {"an encoded surrogate", S, "\xED\xA0\x80"s, std::nullopt, "的文本不是有效的UTF-8文本"},
        {"numeric text in an i4 field", I4, "12"s, std::nullopt, textInNumber},
        {"numeric text in an i8 field", I8, "12"s, std::nullopt, textInNumber},
        {"numeric text in an r8 field", R8, "1.5"s, std::nullopt, textInNumber},
        // Whole numbers.
        {"whole number in a string field", S, std::int64_t{-42}, "-42"s},
        {"largest whole number in a string field", S, most, "9223372036854775807"s},
        {"smallest whole number in an i8 field", I8, least, "-9223372036854775808"s},
        {"largest whole number in an i8 field", I8, most, "9223372036854775807"s},
        {"largest i4", I4, std::int64_t{2147483647}, "2147483647"s},
        {"smallest i4", I4, std::int64_t{-2147483648LL}, "-2147483648"s},
        {"one beyond the largest i4", I4, std::int64_t{2147483648LL}, std::nullopt, beyondInt32},
        {"one beyond the smallest i4", I4, std::int64_t{-2147483649LL}, std::nullopt, beyondInt32},
        {"whole number in an r8 field", R8, std::int64_t{3}, "3"s},
        {"largest whole number in an r8 field", R8, most, "9223372036854775808"s},
        {"2^53 + 1 in an r8 field", R8, std::int64_t{9007199254740993LL}, "9007199254740992"s},
        // Floats.
        {"float in a string field", S, 0.1, "0.1"s},
        {"whole float in a string field", S, 3.0, "3"s},
        {"infinity in a string field", S, inf, "inf"s},
        {"float in an r8 field", R8, 2.5, "2.5"s},
        {"negative zero in an r8 field", R8, -0.0, "-0"s},
        {"huge float in an r8 field", R8, 1e300, "1e+300"s},
        {"smallest subnormal in an r8 field", R8, 5e-324, "5e-324"s},
        {"infinity in an r8 field", R8, inf, "inf"s},
        {"negative infinity in an r8 field", R8, -inf, "-inf"s},
        {"NaN in an r8 field", R8, nan, "nan"s},
        {"whole float in an i8 field", I8, 3.0, "3"s},
        {"-2^63 as a float in an i8 field", I8, -0x1p63, "-9223372036854775808"s},
        {"2^63 as a float in an i8 field", I8, 0x1p63, std::nullopt, notWhole},
        {"fraction in an i8 field", I8, 1.5, std::nullopt, notWhole},
        {"infinity in an i8 field", I8, inf, std::nullopt, notWhole},
        {"NaN in an i8 field", I8, nan, std::nullopt, notWhole},
        {"whole float beyond i4 in an i4 field", I4, 3e9, std::nullopt, beyondInt32},
        {"fraction in an i4 field", I4, 0.5, std::nullopt, notWhole},
    };
}

// Runs each case through a writer of its own, once as a value and once as a cell. Equality of the
// two runs alone would pass if both were wrong in the same way, so the cell run is also held
// against the texts in the table, which then covers the value run too.
TEST(PacketCellsTest, EachKindOfValueInEachFieldTypeIsWrittenOrRefusedAlikeAsValueOrCell) {
    for (const CellCase& c : CellCases()) {
        SCOPED_TRACE(c.label);
        const std::vector<FieldDef> fields = {{"F", c.type, 0}};
        const Written asValues = WriteAsValues(fields, {{c.value}});
        const Written asCells = WriteAsCells(fields, {{c.value}});
        EXPECT_EQ(asCells.packet, asValues.packet);
        EXPECT_EQ(asCells.refusals, asValues.refusals);

        // Tests the first character of the message, so an empty message stands for a value that is
        // accepted.
        const std::string expectedRefusal = *c.refusal ? RefusalOf(c.refusal) : "";
        EXPECT_EQ(asCells.refusals, std::vector<std::string>{expectedRefusal});
        // A refused row leaves only the row of nulls after it.
        const std::string rows = c.written    ? "<ROW F=\"" + *c.written + "\"/><ROW/>"
                                 : *c.refusal ? "<ROW/>"
                                              : "<ROW/><ROW/>";
        // The match includes both ROWDATA tags, so an extra row, a missing row or a half-written
        // one fails it.
        EXPECT_NE(asCells.packet.find("<ROWDATA>" + rows + "</ROWDATA>"), std::string::npos)
            << asCells.packet;
    }
}

// The widest value is -1234567, with 8 characters. The three ampersands count 3, though they take
// 15 bytes once escaped, and the two Chinese characters count 6 bytes in UTF-8. Counting escaped
// bytes would give 15, and keeping the declared width would give 2.
TEST(PacketCellsTest, AStringFieldIsAsWideAsItsLongestValueWhicheverWayTheRowsCome) {
    // Texts count their own bytes, not their escaped form; numbers count their written digits.
    const std::vector<FieldDef> fields = {{"S", FieldType::String, 2}};
    const std::vector<std::vector<Value>> rows = {
        {"&&&"s}, {std::int64_t{-1234567}}, {0.125}, {"中文"s}, {Value()}, {""s}};
    const Written asValues = WriteAsValues(fields, rows);
    const Written asCells = WriteAsCells(fields, rows);
    EXPECT_EQ(asCells.packet, asValues.packet);
    EXPECT_NE(asCells.packet.find("fieldtype=\"string\" WIDTH=\"8\""), std::string::npos)
        << asCells.packet;
}

TEST(PacketCellsTest, ARowWithOneRefusedCellLeavesNothingAndTheNextRowIsWritten) {
    const std::vector<FieldDef> fields = {{"ID", FieldType::String, 0},
                                          {"N", FieldType::Int32, 0},
                                          {"Q", FieldType::Float, 0},
                                          {"J", FieldType::Int64, 0}};
    // The refused cell stands in turn third, last, first and second in its row, so a refusal is
    // met both before and after acceptable cells of the same row.
    const std::vector<std::vector<Value>> rows = {
        {"KLM&01"s, std::int64_t{1}, 2.5, std::int64_t{7}},
        {"KLM02"s, std::int64_t{1}, "x"s, std::int64_t{7}},  // text in the float field
        {"KLM03 very long text to force the buffer"s, Value(), Value(), 1.5},  // last cell
        {"KLM04\0"s, std::int64_t{1}, 2.5, std::int64_t{7}},                   // first cell
        {"KLM05"s, std::int64_t{1} << 40, 2.5, std::int64_t{7}},               // beyond i4
        {Value(), Value(), Value(), Value()},
        {"长文本"s, std::int64_t{-5}, -0.0, std::numeric_limits<std::int64_t>::min()},
    };
    const Written asValues = WriteAsValues(fields, rows);
    const Written asCells = WriteAsCells(fields, rows);
    EXPECT_EQ(asCells.packet, asValues.packet);
    EXPECT_EQ(asCells.refusals, asValues.refusals);
    const std::vector<std::string> refusals = {"",
                                               "无法写入数据包：字段“Q”是数值字段，不能写入文本",
                                               "无法写入数据包：字段“J”的值不是整数",
                                               "无法写入数据包：字段“ID”的文本含有NUL字符",
                                               "无法写入数据包：字段“N”的值超出32位整数范围",
                                               "",
                                               ""};
    EXPECT_EQ(asCells.refusals, refusals);
    // The seven empty rows in the middle are the null row after the first row, one for each of the
    // four refused rows, and two for the row that is itself all nulls.
    EXPECT_NE(
        asCells.packet.find("<ROWDATA><ROW ID=\"KLM&amp;01\" N=\"1\" Q=\"2.5\" J=\"7\"/>"
                            "<ROW/><ROW/><ROW/><ROW/><ROW/><ROW/><ROW/>"
                            "<ROW ID=\"长文本\" N=\"-5\" Q=\"-0\" J=\"-9223372036854775808\"/>"
                            "<ROW/></ROWDATA>"),
        std::string::npos)
        << asCells.packet;
    // The refused rows' texts do not widen the field either.
    EXPECT_NE(asCells.packet.find("attrname=\"ID\" fieldtype=\"string\" WIDTH=\"9\""),
              std::string::npos)
        << asCells.packet;
}

// One row is too short and one too long for the two fields. Both are refused as a whole, though
// each value that has a field would suit it, and the message gives both counts.
TEST(PacketCellsTest, ARowOfTheWrongLengthIsRefusedAlike) {
    const std::vector<FieldDef> fields = {{"A", FieldType::String, 0}, {"B", FieldType::Int64, 0}};
    const Written asValues = WriteAsValues(fields, {{"a"s}, {"a"s, std::int64_t{1}, 2.0}});
    const Written asCells = WriteAsCells(fields, {{"a"s}, {"a"s, std::int64_t{1}, 2.0}});
    EXPECT_EQ(asCells.packet, asValues.packet);
    EXPECT_EQ(asCells.refusals, asValues.refusals);
    EXPECT_EQ(asCells.refusals[0], "无法写入数据包：行有1个值，字段有2个");
    EXPECT_EQ(asCells.refusals[1], "无法写入数据包：行有3个值，字段有2个");
}

// The attribute text of one byte, written the plain way: a reference for markup, quotes and
// control characters, anything else as it stands.
std::string EscapedByte(char byte) {
    switch (byte) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            // The cast is needed where char is signed: the bytes of UTF-8 text beyond ASCII would
            // be negative there, pass as less than 0x20 and be written as references. 0x7F is not
            // below the limit and stays as it is.
            if (static_cast<unsigned char>(byte) < 0x20)
                return "&#" + std::to_string(int(byte)) + ";";
            return std::string(1, byte);
    }
}

TEST(PacketCellsTest, TextsOfEveryShortLengthAreEscapedAsByteByByteWhereverTheReferenceIs) {
    // Texts shorter than a block, and the last bytes of longer ones, are read as one padded block.
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            // The replacements differ in length, from 4 bytes for &#1; to 6 for &apos;, so text
            // after the reference is shifted by different amounts.
            for (char byte : {'&', '\'', '\x01', '\x1f', '\t'}) {
                std::string text;
                // A running alphabet makes a byte that is lost, repeated or moved show up in the
                // comparison, which a single repeated letter would hide.
                for (std::size_t i = 0; i < length; ++i) text += char('a' + i % 26);
                text[at] = byte;
                // With length 3, position 1 and &, the text is a&> and the expected attribute
                // a&amp;&gt;. At the last position there is no room for the second character, so
                // the reference ends the text.
                if (at + 1 < length) text[at + 1] = '>';  // two in a row
                std::string expected;
                for (char c : text) expected += EscapedByte(c);
                PacketWriter writer({{"S", FieldType::String, 0}});
                // The cell views text, which has to stay alive and unchanged until the row has
                // been added.
                const std::vector<PacketCell> row = {PacketCell::Text(text)};
                writer.AddRowOfCells(row);
                const std::string packet = writer.Finish();
                EXPECT_NE(packet.find("<ROW S=\"" + expected + "\"/></ROWDATA>"), std::string::npos)
                    << length << " " << at << " " << int(byte) << packet;
            }
            // A NUL or a byte beyond ASCII that is no UTF-8 is refused wherever it is.
            for (char bad : {'\0', '\xE9'}) {
                std::string text(length, 'q');
                // 0xE9 opens a three-byte UTF-8 sequence, but here it is followed by q or by the
                // end of the text, so the sequence is broken at each position.
                text[at] = bad;
                PacketWriter writer({{"S", FieldType::String, 0}});
                const std::vector<PacketCell> row = {PacketCell::Text(text)};
                EXPECT_THROW(writer.AddRowOfCells(row), EDatabaseError) << length << " " << at;
            }
        }
    }
}

}  // namespace
}  // namespace platform
