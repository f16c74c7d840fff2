// The XML data packet: writing, reading back, and refusing malformed text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

using namespace std::string_literals;

Packet SamplePacket() {
    Packet packet;
    packet.fields = {{"JSDY_ID", FieldType::String, 14}, {"QKMC", FieldType::String, 60},
                     {"NOTE", FieldType::String, 0},     {"N4", FieldType::Int32, 0},
                     {"N8", FieldType::Int64, 0},        {"HYMJ", FieldType::Float, 0}};
    packet.rows = {
        {"U0001"s, "大庆油田 一区"s, "a<b>&\"c\" 'd'"s, std::int64_t{-2147483648LL},
         std::int64_t{9007199254740993LL}, 70.35},
        {"U0002"s, Value(), ""s, Value(), Value(), Value()},
        {"U0003"s, "line1\nline2\ttab\r"s, Value(), std::int64_t{2147483647}, std::int64_t{-1},
         0.1 + 0.2},
        {"U0004"s, Value(), Value(), std::int64_t{0}, std::int64_t{0}, 1e-300},
    };
    return packet;
}

void ExpectSamePacket(const Packet& actual, const Packet& expected) {
    ASSERT_EQ(actual.fields.size(), expected.fields.size());
    for (std::size_t i = 0; i < expected.fields.size(); ++i) {
        EXPECT_EQ(actual.fields[i].name, expected.fields[i].name);
        EXPECT_EQ(actual.fields[i].type, expected.fields[i].type) << expected.fields[i].name;
        EXPECT_EQ(actual.fields[i].width, expected.fields[i].width) << expected.fields[i].name;
    }
    ASSERT_EQ(actual.rows.size(), expected.rows.size());
    for (std::size_t r = 0; r < expected.rows.size(); ++r) {
        EXPECT_EQ(actual.rows[r], expected.rows[r]) << "row " << r;
    }
}

TEST(PacketTest, RoundTripKeepsTypesWidthsNullsAndText) {
    const Packet packet = SamplePacket();
    ExpectSamePacket(ReadPacket(WritePacket(packet)), packet);
}

TEST(PacketTest, EmptyPacketWithFieldsRoundTrips) {
    Packet packet;
    packet.fields = {{"A", FieldType::String, 5}, {"B", FieldType::Float, 0}};
    ExpectSamePacket(ReadPacket(WritePacket(packet)), packet);
}

TEST(PacketTest, WriterProducesTheExpectedLayout) {
    Packet packet;
    packet.fields = {{"ID", FieldType::String, 14},
                     {"S", FieldType::String, 0},
                     {"N", FieldType::Int32, 7},
                     {"X", FieldType::Float, 0}};
    packet.rows = {{"a&b"s, Value(), std::int64_t{3}, 1e-5}, {Value(), "x"s, Value(), 70.35}};
    EXPECT_EQ(WritePacket(packet),
              "<?xml version=\"1.0\" standalone=\"yes\"?>"
              "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
              "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"14\"/>"
              "<FIELD attrname=\"S\" fieldtype=\"string\"/>"
              "<FIELD attrname=\"N\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"X\" fieldtype=\"r8\"/>"
              "</FIELDS><PARAMS/></METADATA><ROWDATA>"
              "<ROW ID=\"a&amp;b\" N=\"3\" X=\"1e-05\"/>"
              "<ROW S=\"x\" X=\"70.35\"/>"
              "</ROWDATA></DATAPACKET>");
}

TEST(PacketTest, FloatsRoundTripExactly) {
    const double values[] = {0.1,
                             -0.0,
                             1.0 / 3.0,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             -123456789.125,
                             1.5e15,
                             std::numeric_limits<double>::infinity()};
    Packet packet;
    packet.fields = {{"X", FieldType::Float, 0}};
    for (double value : values) packet.rows.push_back({value});
    const Packet back = ReadPacket(WritePacket(packet));
    ASSERT_EQ(back.rows.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const double read = std::get<double>(back.rows[i][0]);
        EXPECT_EQ(read, values[i]);
        EXPECT_EQ(std::signbit(read), std::signbit(values[i]));
    }
}

TEST(PacketTest, ReaderAcceptsRowStateAndOtherAttributeOrders) {
    const Packet packet = ReadPacket(
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\">\n  <METADATA>\n    <FIELDS>\n"
        "      <FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"3\"/>\n"
        "      <FIELD attrname=\"B\" fieldtype=\"i4\"/>\n"
        "    </FIELDS>\n    <PARAMS/>\n  </METADATA>\n"
        "  <ROWDATA>\n"
        "    <ROW RowState=\"4\" B=\"2\" A=\"x\"/>\n"
        "    <ROW A=\"&#20013;&#x6587;&lt;\"/>\n"
        "  </ROWDATA>\n</DATAPACKET>\n");
    ASSERT_EQ(packet.rows.size(), 2u);
    EXPECT_EQ(packet.rows[0], (std::vector<Value>{"x"s, std::int64_t{2}}));
    EXPECT_EQ(packet.rows[1], (std::vector<Value>{"中文<"s, Value()}));
}

TEST(PacketTest, WriterRefusesValuesItCouldNotReadBack) {
    for (const char* name : {"", "A B", "1X", "A\"", "-A"}) {
        EXPECT_THROW(PacketWriter({{name, FieldType::String, 0}}), EDatabaseError) << name;
    }
    EXPECT_THROW(PacketWriter({{"A", FieldType::String, 0}, {"A", FieldType::Int32, 0}}),
                 EDatabaseError);

    PacketWriter writer({{"N", FieldType::Int32, 0}, {"X", FieldType::Float, 0}});
    EXPECT_THROW(writer.AddRow({"12"s, Value()}), EDatabaseError);
    EXPECT_THROW(writer.AddRow({std::int64_t{1} << 40, Value()}), EDatabaseError);
    EXPECT_THROW(writer.AddRow({Value()}), EDatabaseError);
    writer.AddRow({2.0, std::int64_t{3}});  // lossless conversions are written
    const Packet back = ReadPacket(writer.Finish());
    ASSERT_EQ(back.rows.size(), 1u);  // refused rows left nothing behind
    EXPECT_EQ(back.rows[0], (std::vector<Value>{std::int64_t{2}, 3.0}));

    PacketWriter text({{"S", FieldType::String, 0}});
    EXPECT_THROW(text.AddRow({"a\0b"s}), EDatabaseError);  // XML has no NUL character
}

const char* const kHead =
    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"5\"/>"
    "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"L\" fieldtype=\"i8\"/>"
    "<FIELD attrname=\"X\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
const char* const kTail = "</ROWDATA></DATAPACKET>";

std::string WithRows(const std::string& rows) {
    return kHead + rows + kTail;
}

TEST(PacketTest, ReaderRefusesMalformedPackets) {
    const std::string good = WithRows("<ROW S=\"a\" N=\"1\" L=\"2\" X=\"3.5\"/>");
    ASSERT_NO_THROW(ReadPacket(good));
    const std::string cases[] = {
        "",
        "not xml",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        "<OTHER/>",
        "<DATAPACKET Version=\"2.0\"/>",
        "<DATAPACKET><METADATA><PARAMS/></METADATA><ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>",
        good + "<DATAPACKET/>",
        "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\"/></FIELDS></METADATA>"
        "<ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"date\"/></FIELDS>"
        "</METADATA><ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" "
        "WIDTH=\"x\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"A\" fieldtype=\"r8\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>",
        WithRows("<ROW Q=\"1\"/>"),
        WithRows("<ROW S=\"a\" S=\"b\"/>"),
        WithRows("<ROW N=\"abc\"/>"),
        WithRows("<ROW N=\"\"/>"),
        WithRows("<ROW N=\"1.5\"/>"),
        WithRows("<ROW N=\"2147483648\"/>"),
        WithRows("<ROW N=\"-2147483649\"/>"),
        WithRows("<ROW N=\" 1\"/>"),
        WithRows("<ROW L=\"9223372036854775808\"/>"),
        WithRows("<ROW X=\"x\"/>"),
        WithRows("<ROW X=\"1,5\"/>"),
        WithRows("<ROW X=\"1e999\"/>"),
        WithRows("<ROW S=\"a\"/><OTHER/>"),
        // XML cannot carry these characters; the parser would cut the value short or wrap it.
        WithRows("<ROW S=\"a&#0;b\"/>"),
        WithRows("<ROW S=\"&#x110000;\"/>"),
        WithRows("<ROW S=\"&#4294967361;\"/>"),
        WithRows("<ROW S=\"&#xD800;\"/>"),
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(ReadPacket(text), EDatabaseError) << text;
    }
}

TEST(PacketTest, ReaderMessageNamesFieldAndValue) {
    try {
        ReadPacket(WithRows("<ROW S=\"a\"/><ROW N=\"abc\"/>"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("数据包格式错误：", 0), 0u) << message;
        EXPECT_NE(message.find("“N”"), std::string::npos) << message;
        EXPECT_NE(message.find("“abc”"), std::string::npos) << message;
        EXPECT_NE(message.find("第2行"), std::string::npos) << message;
    }
}

TEST(PacketTest, FieldTypeNames) {
    EXPECT_STREQ(FieldTypeName(FieldType::String), "string");
    EXPECT_STREQ(FieldTypeName(FieldType::Int32), "i4");
    EXPECT_STREQ(FieldTypeName(FieldType::Int64), "i8");
    EXPECT_STREQ(FieldTypeName(FieldType::Float), "r8");
}

}  // namespace
}  // namespace platform
