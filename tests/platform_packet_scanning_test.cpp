// The rows of a packet are read by a scanner where they can be and by the XML parser otherwise:
// both ways give the same fields and rows, or the same message. A comment after the packet sends
// it the parser's way, so each case is read both ways and compared.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

// Each row text goes through ReadPacket twice, once as it stands and once with a comment appended
// after the root element, and both readings must give equal fields and rows or equal error
// messages. PacketWith wraps the rows in a fixed header of four fields, and Read turns a refusal
// into data so that two refusals can be compared as well. The table of cases states no expected
// result, only agreement. Two plain tests at the end bring headers of their own, for long field
// names and for an escaped tag in the metadata, and do state what must be read.
struct ScanCase {
    const char* name;
    const char* rows;  // what stands between <ROWDATA> and </ROWDATA>
};

// GoogleTest prints the parameter of a failing case through this operator; without it the struct
// would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ScanCase& c) {
    return out << c.name;
}

// The rows are inserted unescaped, so malformed text reaches the reader exactly as the case spells
// it. They end at the first NUL because they come as a const char*. The declared widths of 4 and 2
// are small on purpose of the comparison: longer values make the reader work out a width of its
// own.
std::string PacketWith(const char* rows) {
    return std::string(
               "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
               "<FIELDS><FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"4\"/>"
               "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"2\"/>"
               "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"Q\" fieldtype=\"r8\"/>"
               "</FIELDS><PARAMS/></METADATA><ROWDATA>") +
           rows + "</ROWDATA></DATAPACKET>";
}

// A reading that succeeds fills the packet and leaves the message empty; a refusal leaves the
// packet empty and fills the message.
struct Outcome {
    std::optional<Packet> packet;
    std::string message;
};

Outcome Read(const std::string& xml) {
    Outcome outcome;
    // Only EDatabaseError counts as a refusal. Another exception passes through and fails the test
    // instead of being compared.
    try {
        outcome.packet = ReadPacket(xml);
    } catch (const EDatabaseError& e) {
        outcome.message = e.what();
    }
    return outcome;
}

class PacketScanningTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(PacketScanningTest, ScannerAndParserGiveTheSameRowsOrTheSameMessage) {
    const std::string xml = PacketWith(GetParam().rows);
    const Outcome scanned = Read(xml);
    // The comment stands after the closing root tag, so it adds nothing to the data and the two
    // packets must be equal.
    const Outcome parsed = Read(xml + "<!-- read by the parser -->");
    // This has to stop the test, because the code below dereferences both packets after looking at
    // only one. The two messages show which way refused and why.
    ASSERT_EQ(scanned.packet.has_value(), parsed.packet.has_value())
        << scanned.message << " / " << parsed.message;
    // After two successes both messages are empty and this holds trivially; after two refusals it
    // is the whole comparison.
    EXPECT_EQ(scanned.message, parsed.message);
    if (!scanned.packet) return;
    const Packet& a = *scanned.packet;
    const Packet& b = *parsed.packet;
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        EXPECT_EQ(a.fields[i].name, b.fields[i].name);
        EXPECT_EQ(a.fields[i].type, b.fields[i].type);
        // Widths depend on the row values too. In the case "widened", ID has 10 bytes under a
        // declared 4, and NAME has nine characters of three UTF-8 bytes each, 27 under a declared
        // 2.
        EXPECT_EQ(a.fields[i].width, b.fields[i].width) << a.fields[i].name;
    }
    ASSERT_EQ(a.rows.size(), b.rows.size());
    // Rows are compared value by value, with a null different from an empty string. A NaN does not
    // equal itself, so a row holding "nan" would fail here even if both ways read it alike.
    for (std::size_t r = 0; r < a.rows.size(); ++r) EXPECT_EQ(a.rows[r], b.rows[r]) << "row " << r;
}

// The first member of each case becomes the end of its test name, so it must be unique and made of
// letters, digits and underscores. In the byte strings, a hex escape swallows every hex digit
// after it: a letter from a to f or a digit meant as text must not follow one directly.
INSTANTIATE_TEST_SUITE_P(
    Rows, PacketScanningTest,
    ::testing::Values(
        ScanCase{"no_rows", ""}, ScanCase{"blanks_only", " \n\t "},
        ScanCase{"plain", "<ROW ID=\"A1\" NAME=\"克拉\" N=\"-7\" Q=\"70.35\"/>"},
        ScanCase{"nulls_and_order", "<ROW Q=\"1e-5\" ID=\"A1\"/><ROW/><ROW NAME=\"\"/>"},
        ScanCase{"blanks_between", "\n  <ROW\n ID=\"A1\"\tN=\"1\"  />\r\n<ROW ID=\"A2\" />\n"},
        ScanCase{"entities", "<ROW ID=\"a&amp;b\" NAME=\"&lt;&gt;&quot;&apos;\"/>"},
        ScanCase{"references", "<ROW ID=\"&#20013;&#x4E2D;\" NAME=\"x&#9;y&#10;z&#x1F600;\"/>"},
        ScanCase{"widened", "<ROW ID=\"ABCDEFGHIJ\" NAME=\"大庆长垣萨尔图油田\"/>"},
        ScanCase{"line_break_in_value", "<ROW ID=\"a\nb\" NAME=\"c\td\"/>"},
        ScanCase{"single_quotes", "<ROW ID='A1' N='2'/>"},
        ScanCase{"blank_around_equals", "<ROW ID = \"A1\"/>"},
        ScanCase{"row_state", "<ROW ID=\"A1\" RowState=\"4\"/><ROW ID=\"A0\" RowState=\"1\"/>"},
        ScanCase{"comment_between_rows", "<ROW ID=\"A1\"/><!-- x --><ROW ID=\"A2\"/>"},
        ScanCase{"cdata_text", "<![CDATA[x]]><ROW ID=\"A1\"/>"},
        ScanCase{"text_between_rows", "<ROW ID=\"A1\"/>x<ROW ID=\"A2\"/>"},
        ScanCase{"open_and_close", "<ROW ID=\"A1\"></ROW>"},
        ScanCase{"unknown_attribute", "<ROW ID=\"A1\" OTHER=\"1\"/>"},
        ScanCase{"repeated_attribute", "<ROW ID=\"A1\" ID=\"A2\"/>"},
        ScanCase{"no_blank_between", "<ROW ID=\"A1\"N=\"1\"/>"},
        ScanCase{"bad_whole", "<ROW N=\"1.5\"/>"},
        ScanCase{"out_of_range", "<ROW N=\"3000000000\"/>"},
        ScanCase{"bad_float", "<ROW Q=\"1,5\"/>"},
        ScanCase{"numbers_with_references",
                 "<ROW N=\"1&#50;\" Q=\"1.5&#48;\"/><ROW N=\"&#45;3\" Q=\"&#x31;e2\"/>"},
        ScanCase{"numbers_cut_short", "<ROW Q=\"1.5e\"/><ROW Q=\"2.\"/><ROW N=\"-\"/>"},
        ScanCase{"text_after_number", "<ROW Q=\"1.5x\"/>"},
        ScanCase{"blank_after_number", "<ROW N=\"7 \" Q=\"1.5 \"/>"},
        ScanCase{"number_beyond_double", "<ROW Q=\"1e400\"/>"},
        ScanCase{"float_words", "<ROW Q=\"inf\"/><ROW Q=\"-inf\"/><ROW Q=\"infinity\"/>"},
        ScanCase{"whole_at_its_bounds",
                 "<ROW N=\"2147483647\"/><ROW N=\"-2147483648\"/><ROW N=\"-2147483649\"/>"},
        ScanCase{"number_unterminated", "<ROW Q=\"1.5"},
        ScanCase{"whole_unterminated", "<ROW N=\"12"},
        ScanCase{"bad_utf8", "<ROW NAME=\"\xC3\x28\"/>"},
        ScanCase{"bad_utf8_long_value", "<ROW NAME=\"大庆长垣萨尔图油田北二区\xE5\xA4\"/>"},
        ScanCase{"bad_utf8_before_reference", "<ROW NAME=\"a\xE4&amp;b\"/>"},
        ScanCase{"bad_utf8_after_reference", "<ROW ID=\"&#20013;\xA0\"/>"},
        ScanCase{"bad_utf8_in_number", "<ROW Q=\"1\xC3\x28\"/>"},
        ScanCase{"bad_utf8_in_name", "<ROW N\xC3\x28=\"1\"/>"},
        ScanCase{"bad_utf8_between_rows", "<ROW ID=\"A1\"/>\xC3\x28<ROW ID=\"A2\"/>"},
        ScanCase{"utf8_many_values",
                 "<ROW ID=\"克拉玛依\" NAME=\"准噶尔盆地西北缘\"/><ROW ID=\"€𝄞\"/>"},
        ScanCase{"overlong_and_surrogate",
                 "<ROW ID=\"\xE0\x80\xAF\"/><ROW NAME=\"\xED\xA0\x80\"/>"},
        ScanCase{"nul_reference", "<ROW ID=\"&#0;\"/>"},
        ScanCase{"surrogate_reference", "<ROW ID=\"&#xD800;\"/>"},
        ScanCase{"unknown_entity", "<ROW ID=\"&nbsp;\"/>"},
        ScanCase{"less_than_in_value", "<ROW ID=\"a<b\"/>"},
        ScanCase{"unterminated_value", "<ROW ID=\"A1/>"},
        ScanCase{"unclosed_row", "<ROW ID=\"A1\""}, ScanCase{"other_element", "<ROWS ID=\"A1\"/>"}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Names longer than the part the scanner compares at once, alike up to their last character.
TEST(PacketScanningTest, LongFieldNamesAlikeButForTheirEndAreToldApart) {
    // The two names share their first 19 characters and differ in the 20th. The rows give them in
    // field order, in reverse, and with the first one absent, so matching by prefix or by position
    // would put a value in the wrong column.
    const std::string xml =
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"NXYJJKCCLTJ_SECOND_A\" fieldtype=\"string\" WIDTH=\"4\"/>"
        "<FIELD attrname=\"NXYJJKCCLTJ_SECOND_B\" fieldtype=\"string\" WIDTH=\"4\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW NXYJJKCCLTJ_SECOND_A=\"1\" NXYJJKCCLTJ_SECOND_B=\"b\"/>"
        "<ROW NXYJJKCCLTJ_SECOND_B=\"c\" NXYJJKCCLTJ_SECOND_A=\"2\"/>"
        "<ROW NXYJJKCCLTJ_SECOND_B=\"d\"/></ROWDATA></DATAPACKET>";
    const Packet scanned = ReadPacket(xml);
    const Packet parsed = ReadPacket(xml + "<!-- read by the parser -->");
    // Both readings are held against values written out here, since comparing them only with each
    // other would miss a mistake they share. The absent attribute is a null.
    const std::vector<std::vector<Value>> expected = {
        {Value(std::string("1")), Value(std::string("b"))},
        {Value(std::string("2")), Value(std::string("c"))},
        {Value(), Value(std::string("d"))}};
    EXPECT_EQ(scanned.rows, expected);
    EXPECT_EQ(parsed.rows, expected);
}

TEST(PacketScanningTest, AClosingTagInsideAHeaderValueIsReadByTheParser) {
    // Once unescaped, the note reads as the very tag that opens the rows. It must stay a header
    // value and not move the place where the rows begin.
    const std::string xml =
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"4\" note=\"&lt;ROWDATA&gt;\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW ID=\"A1\"/></ROWDATA></DATAPACKET>";
    const Packet packet = ReadPacket(xml);
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0][0], Value(std::string("A1")));
    // The attribute "note" is not one the reader uses itself, so it is kept among the others, with
    // its entities resolved. The size is asserted first because the next check indexes the vector.
    ASSERT_EQ(packet.fields[0].otherAttributes.size(), 1u);
    EXPECT_EQ(packet.fields[0].otherAttributes[0].value, "<ROWDATA>");
}

}  // namespace
}  // namespace platform
