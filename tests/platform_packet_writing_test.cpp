// The packet writer's text, byte for byte: escaping, number texts, WIDTH, kept attributes and
// PARAMS for a table of awkward inputs, as the writer has always written them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

using namespace std::string_literals;

// Builds packets from awkward values, writes them, and compares the text with stored literals or
// with a second writing of what was read back. WriterCases() supplies the packets and kWritten the
// expected texts; the two are matched by position alone, so their order must agree. Other tests
// drive PacketWriter directly, AddRow first and Finish last, to put a special byte at chosen
// offsets and to show that a writer still works after refusing a row. The last test compares the
// rows of large packets with those read back.
struct WriterCase {
    // Printed when a comparison fails, since the index into kWritten would not tell a reader which
    // rule broke.
    const char* behaviour;
    Packet packet;
};

// A new case needs its text inserted at the same index in kWritten. Each block has its own Packet,
// so no field or row carries over from one case to the next.
std::vector<WriterCase> WriterCases() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<WriterCase> cases;
    {
        Packet p;
        // The third member is the declared width. With 0 the written WIDTH comes from the data:
        // the longest value here, a&b<c>d"e'f, has 11 bytes before escaping, so WIDTH is 11
        // although its escaped text is longer.
        p.fields = {{"S", FieldType::String, 0}};
        // An empty string and a null must stay distinct: "" is written as S="", while Value()
        // leaves the attribute out and gives a bare <ROW/>.
        p.rows = {{"&<>\"'"s}, {"a&b<c>d\"e'f"s}, {""s}, {Value()}, {"plain"s}};
        cases.push_back({"markup characters and quotes", p});
    }
    {
        Packet p;
        // A declared width that is too small is raised: 3 becomes 18, the bytes of
        // line1\nline2\r\nline3 (5+1+5+2+5).
        p.fields = {{"S", FieldType::String, 3}};
        // Tabs and line breaks have to be written as numeric references, because an XML parser
        // turns literal ones inside an attribute value into spaces.
        p.rows = {{"\x01\x02\x1f"s},
                  {"tab\there"s},
                  {"line1\nline2\r\nline3"s},
                  {"\x7f"s},
                  {" lead and trail "s}};
        cases.push_back({"control characters and line breaks", p});
    }
    {
        Packet p;
        // Width counts UTF-8 bytes, not characters: the first S value has six three-byte
        // characters and a space, so WIDTH is 19. The 200 declared for T exceeds its data and is
        // kept.
        p.fields = {{"S", FieldType::String, 0}, {"T", FieldType::String, 200}};
        p.rows = {{"大庆油田 一区"s, "Ⅲ类&葡I1-4"s},
                  {"\xF0\x9F\x98\x80 emoji"s, "ä ö ü ß é"s},
                  {"中文<中文>"s, Value()}};
        cases.push_back({"text beyond ASCII", p});
    }
    {
        Packet p;
        p.fields = {{"S", FieldType::String, 0}};
        // Offsets 15, 16 and 31 put the special byte just before or after a multiple of 16. In the
        // sixth row a three-byte character covers offsets 14 to 16 and so straddles such an edge.
        p.rows = {{"0123456789abcde&"s},  // a markup character as the 16th byte
                  {"0123456789abcdef&"s},
                  {"0123456789abcdefghijklmnopqrstu<"s},
                  {"&0123456789abcdefghijklmnopqrstuvwxyz0123456789\n"s},
                  {"0123456789abcdef0123456789abcdef"s},
                  {"0123456789abcd中文"s},
                  {"0123456789abcdefghijklmnop\x01qrstuvwxyz"s}};
        cases.push_back({"markup at block edges of long texts", p});
    }
    {
        Packet p;
        // Integer fields also accept doubles holding whole values: 2.0 is written as 2, and -0.0
        // loses its sign and becomes 0. The limits of both integer widths show that no digit is
        // lost.
        p.fields = {{"N4", FieldType::Int32, 0}, {"N8", FieldType::Int64, 0}};
        p.rows = {
            {std::int64_t{-2147483648LL}, std::int64_t{std::numeric_limits<std::int64_t>::min()}},
            {std::int64_t{2147483647}, std::int64_t{std::numeric_limits<std::int64_t>::max()}},
            {std::int64_t{0}, std::int64_t{-1}},
            {2.0, -0.0},
            {-7.0, 9007199254740992.0},
            {Value(), Value()}};
        cases.push_back({"whole numbers", p});
    }
    {
        Packet p;
        p.fields = {{"X", FieldType::Float, 0}};
        // The shorter of plain and exponent notation is expected, with just enough digits to
        // restore the same double. So 100.0 stays 100 but 1e15 becomes 1e+15, and 0.1 + 0.2 needs
        // all of 0.30000000000000004. For 123456789012345680000.0 the plain form is shorter, and
        // it shows the exact stored value, 123456789012345683968. Unlike in an integer field, -0.0
        // keeps its sign.
        for (double x : {0.1,
                         0.1 + 0.2,
                         1e-300,
                         1e300,
                         5e-324,
                         std::numeric_limits<double>::max(),
                         -0.0,
                         0.0,
                         1e21,
                         1e22,
                         1e15,
                         1e16,
                         123456789012345680000.0,
                         100.0,
                         0.000001,
                         1.5e-7,
                         70.35,
                         -12.5,
                         1234567.0,
                         12.34 * 7 / 3,
                         inf,
                         -inf})
            p.rows.push_back({x});
        // This is 2^53 + 1, which a double can't hold. An integer in a Float field goes through
        // double, so the expected text ends in 992, not 993.
        p.rows.push_back({std::int64_t{9007199254740993LL}});
        p.rows.push_back({std::int64_t{-42}});
        p.rows.push_back({Value()});
        cases.push_back({"floats in shortest form", p});
    }
    {
        Packet p;
        p.fields = {{"S", FieldType::String, 2}};
        // Numbers in a String field count towards its width by their written text: -12345 and
        // 1e+300 take 6 characters each, which raises the declared 2 to 6.
        p.rows = {{std::int64_t{-12345}}, {0.1}, {1e300}, {"x"s}};
        cases.push_back({"numbers in a text field", p});
    }
    {
        Packet p;
        p.fields = {{"ID", FieldType::String, 14}, {"Q", FieldType::Float, 0}};
        // Kept attributes follow the writer's own ones in the order given here, and are escaped by
        // the same rules as row values, line break included.
        p.fields[0].otherAttributes = {{"subtype", "Text"}, {"note", "a&b<\"c\">\n'"}};
        p.fields[1].otherAttributes = {{"decimals", "2"}};
        p.params = {{"LCID", "2052"}, {"DISPLAY", "储量 & <单元>"}};
        p.rows = {{"U1"s, 1.25}};
        cases.push_back({"kept field attributes and PARAMS", p});
    }
    {
        Packet p;
        // With no data and no declared width, WIDTH is still written as 1, not 0.
        p.fields = {{"S", FieldType::String, 0}, {"N", FieldType::Int32, 0}};
        cases.push_back({"no rows", p});
    }
    {
        Packet p;
        // Rows without fields still count: each must come out as <ROW/>, so the number of rows
        // survives.
        p.rows = {{}, {}};
        cases.push_back({"no fields", p});
    }
    return cases;
}

// The texts these cases have always been written as; readers elsewhere and saved packets rely
// on every byte.
const char* const
    kWritten[] =
        {
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="S" fieldtype="string" WIDTH="11"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW S="&amp;&lt;&gt;&quot;&apos;"/><ROW S="a&amp;b&lt;c&gt;d&quot;e&apos;f"/><ROW S=""/><ROW/><ROW S="plain"/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="S" fieldtype="string" WIDTH="18"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW S="&#1;&#2;&#31;"/><ROW S="tab&#9;here"/><ROW S="line1&#10;line2&#13;&#10;line3"/><ROW S=")"
            "\x7f"
            R"("/><ROW S=" lead and trail "/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="S" fieldtype="string" WIDTH="19"/><FIELD attrname="T" fieldtype="string" WIDTH="200"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW S="大庆油田 一区" T="Ⅲ类&amp;葡I1-4"/><ROW S="😀 emoji" T="ä ö ü ß é"/><ROW S="中文&lt;中文&gt;"/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="S" fieldtype="string" WIDTH="48"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW S="0123456789abcde&amp;"/><ROW S="0123456789abcdef&amp;"/><ROW S="0123456789abcdefghijklmnopqrstu&lt;"/><ROW S="&amp;0123456789abcdefghijklmnopqrstuvwxyz0123456789&#10;"/><ROW S="0123456789abcdef0123456789abcdef"/><ROW S="0123456789abcd中文"/><ROW S="0123456789abcdefghijklmnop&#1;qrstuvwxyz"/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="N4" fieldtype="i4"/><FIELD attrname="N8" fieldtype="i8"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW N4="-2147483648" N8="-9223372036854775808"/><ROW N4="2147483647" N8="9223372036854775807"/><ROW N4="0" N8="-1"/><ROW N4="2" N8="0"/><ROW N4="-7" N8="9007199254740992"/><ROW/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="X" fieldtype="r8"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW X="0.1"/><ROW X="0.30000000000000004"/><ROW X="1e-300"/><ROW X="1e+300"/><ROW X="5e-324"/><ROW X="1.7976931348623157e+308"/><ROW X="-0"/><ROW X="0"/><ROW X="1e+21"/><ROW X="1e+22"/><ROW X="1e+15"/><ROW X="1e+16"/><ROW X="123456789012345683968"/><ROW X="100"/><ROW X="1e-06"/><ROW X="1.5e-07"/><ROW X="70.35"/><ROW X="-12.5"/><ROW X="1234567"/><ROW X="28.793333333333333"/><ROW X="inf"/><ROW X="-inf"/><ROW X="9007199254740992"/><ROW X="-42"/><ROW/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="S" fieldtype="string" WIDTH="6"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW S="-12345"/><ROW S="0.1"/><ROW S="1e+300"/><ROW S="x"/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="ID" fieldtype="string" WIDTH="14" subtype="Text" note="a&amp;b&lt;&quot;c&quot;&gt;&#10;&apos;"/><FIELD attrname="Q" fieldtype="r8" decimals="2"/></FIELDS><PARAMS LCID="2052" DISPLAY="储量 &amp; &lt;单元&gt;"/></METADATA><ROWDATA><ROW ID="U1" Q="1.25"/></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="S" fieldtype="string" WIDTH="1"/><FIELD attrname="N" fieldtype="i4"/></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>)",
            R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS></FIELDS><PARAMS/></METADATA><ROWDATA><ROW/><ROW/></ROWDATA></DATAPACKET>)",
};

TEST(PacketWritingTest, WritesTheSameBytesAsAlways) {
    const std::vector<WriterCase> cases = WriterCases();
    // Must stop the test on a mismatch, since the loop below indexes kWritten by the number of
    // cases and would otherwise run past its end.
    ASSERT_EQ(cases.size(), std::size(kWritten));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(WritePacket(cases[i].packet), kWritten[i]) << cases[i].behaviour;
}

TEST(PacketWritingTest, ReadBackGivesTheSameBytes) {
    for (const WriterCase& c : WriterCases()) {
        const std::string text = WritePacket(c.packet);
        // Texts are compared rather than packets because reading need not restore the original
        // packet: a width given as 0 comes back as the computed one, and a double 2.0 in an Int32
        // field was written as plain 2.
        EXPECT_EQ(WritePacket(ReadPacket(text)), text) << c.behaviour;
    }
}

// The value text alone, between the ROW's S=" and the closing quote.
std::string WrittenValue(const std::string& text) {
    // A single String field with width 0 keeps the markup around the value fixed, so the searches
    // below can rely on it. The text must be valid UTF-8 without NUL, or AddRow throws.
    PacketWriter writer({{"S", FieldType::String, 0}});
    writer.AddRow({text});
    const std::string packet = writer.Finish();
    // The 8 is the length of <ROW S=" and moves past the opening quote. Quotes inside the value
    // are written as &quot;, so the closing pattern can't match within it.
    const std::size_t start = packet.find("<ROW S=\"") + 8;
    return packet.substr(start, packet.rfind("\"/></ROWDATA>") - start);
}

TEST(PacketWritingTest, EveryByteNeedingAReferenceIsWrittenAsOneAtAnyPlaceInALongText) {
    const std::pair<char, const char*> references[] = {
        {'&', "&amp;"},   {'<', "&lt;"},  {'>', "&gt;"},   {'"', "&quot;"}, {'\'', "&apos;"},
        {'\x01', "&#1;"}, {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}, {'\x1f', "&#31;"}};
    for (const auto& [byte, reference] : references) {
        // Lengths on both sides of 16 and 32 cover texts shorter than a block, exactly full ones,
        // and ones with a remainder. Every position is tried: length 17 with & at 16 must give
        // sixteen a's and then &amp; with nothing after it.
        for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = byte;
                const std::string expected =
                    std::string(at, 'a') + reference + std::string(length - at - 1, 'a');
                // The byte is printed as a number because several of them are control characters.
                // The second check puts six bytes in front, which moves the special byte to
                // another place relative to the block edges.
                EXPECT_EQ(WrittenValue(text), expected) << int(byte) << " at " << at;
                // The same after text beyond ASCII, which is written as it stands.
                EXPECT_EQ(WrittenValue("储量" + text), "储量" + expected)
                    << int(byte) << " at " << at;
            }
        }
    }
    // Two in a row, and a whole block of them.
    EXPECT_EQ(WrittenValue("0123456789abcd&&<"), "0123456789abcd&amp;&amp;&lt;");
    // Twenty quotes fill one block of 16 and leave four over. Each grows to six characters, 120 in
    // all, so output space can't be judged from the input length.
    EXPECT_EQ(WrittenValue(std::string(20, '"')), [] {
        std::string all;
        for (int i = 0; i < 20; ++i) all += "&quot;";
        return all;
    }());
    EXPECT_EQ(WrittenValue("\x7f\xE2\x85\xA2 ~"), "\x7f\xE2\x85\xA2 ~");  // DEL and beyond: as is
}

TEST(PacketWritingTest, NulOrInvalidUtf8AnywhereInALongTextIsRefusedAndLeavesNoRow) {
    for (std::size_t at : {0u, 5u, 15u, 16u, 17u, 40u}) {
        // The s suffix matters for the NUL: it makes a string of length 1, where a plain literal
        // would give an empty one. The other two are a three-byte lead with no continuation byte
        // and one with its last byte missing.
        for (const std::string& bad : {"\0"s, "\xE9"s, "\xE4\xB8"s}) {
            std::string text(48, 'b');
            // Replaces as many bytes as it inserts, so the text stays 48 bytes long and valid b's
            // follow the bad sequence.
            text.replace(at, bad.size(), bad);
            PacketWriter writer({{"S", FieldType::String, 0}});
            EXPECT_THROW(writer.AddRow({text}), EDatabaseError) << at;
            writer.AddRow({"ok"s});
            // WIDTH must be 2, from "ok" alone: a refused row may leave neither partial text nor
            // its 48 bytes in the running width. ROWDATA is followed directly by the good row for
            // the same reason.
            EXPECT_NE(writer.Finish().find("WIDTH=\"2\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
                                           "<ROW S=\"ok\"/></ROWDATA>"),
                      std::string::npos)
                << at;
        }
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A packet of many megabytes grows its text in pages of its own and hands it over piece by piece:
// every row comes out in its place, the end of each piece included, whatever the size.
TEST(PacketWritingTest, ALargePacketComesOutWholeAtEverySize) {
    // One row covers the smallest packet; 120000 rows give roughly seven million bytes.
    for (const int rowCount : {1, 5000, 40000, 120000}) {
        Packet packet;
        packet.fields = {{"N", FieldType::Int64}, {"S", FieldType::String, 0}};
        // The row number stands in both fields, so a lost, repeated or swapped row shows up. The
        // tail of 0 to 60 x's varies the row length, so piece ends fall at different places within
        // a row: row 100 gets 39 of them.
        for (int r = 0; r < rowCount; ++r)
            packet.rows.push_back({Value(std::int64_t{r}),
                                   Value("行" + std::to_string(r) + std::string(r % 61, 'x'))});
        const std::string text = WritePacket(packet);
        const Packet read = ReadPacket(text);
        // Checked first and fatally, so a wrong count is reported by itself before the full
        // comparison of values.
        ASSERT_EQ(read.rows.size(), packet.rows.size()) << rowCount;
        EXPECT_EQ(read.rows, packet.rows) << rowCount;
        // Checks the very end of the text, where a last piece that was not handed over would be
        // missed.
        EXPECT_TRUE(text.ends_with("</ROWDATA></DATAPACKET>"));
    }
}

}  // namespace
}  // namespace platform
