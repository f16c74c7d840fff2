// The XML data packet: writing, reading back, and refusing malformed text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

using namespace std::string_literals;

// A case's test name from its behaviour text: letters and digits kept, every other run one '_'.
template <typename Case>
std::string NameOfBehaviour(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names. "inserted and then
    // modified (12) is kept" becomes "inserted_and_then_modified_12_is_kept": the blank and the
    // bracket form one run. Two behaviours that differ only in punctuation would get the same
    // name, which GoogleTest rejects.
    std::string name;
    for (const char* p = info.param.behaviour; *p; ++p) {
        const char c = *p;
        // Plain ranges do not depend on the locale and are well defined for bytes above 0x7F,
        // which a signed char holds as negative numbers; such bytes count as separators.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            // A run at the start adds nothing because the name is still empty, and a longer run
            // adds nothing after its first character. A run at the end does leave one underscore.
            name += '_';
        }
    }
    return name;
}

// Holds values that are easily changed on the way through text: the bounds of a 32 bit integer,
// 9007199254740993 (2^53 + 1, which a double cannot hold), 0.1 + 0.2, which needs 17 digits, an
// empty string in the same row as nulls, and markup characters. XML normalizes raw line breaks and
// tabs in attribute values, so the text with "\n", "\t" and "\r" checks that they survive.
// Integers are std::int64_t in an Int32 field as well.
Packet SamplePacket() {
    Packet packet;
    // Widths that hold every value already come back as they are.
    packet.fields = {{"JSDY_ID", FieldType::String, 14}, {"QKMC", FieldType::String, 60},
                     {"NOTE", FieldType::String, 13},    {"N4", FieldType::Int32, 0},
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

// Compares names, types, widths and rows only; other attributes kept with a field are not looked
// at. An ASSERT here returns from this helper and not from the test that called it, so code after
// the call still runs.
void ExpectSamePacket(const Packet& actual, const Packet& expected) {
    // The counts are asserted before the loops because these index both packets by the expected
    // size.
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
    // A mistake made alike in writing and reading would cancel out here; the expected text in
    // WriterProducesTheExpectedLayout guards against that.
    ExpectSamePacket(ReadPacket(WritePacket(packet)), packet);
}

TEST(PacketTest, EmptyPacketWithFieldsRoundTrips) {
    Packet packet;
    // The text field needs a width above zero to come back unchanged: with 0 and no rows it would
    // be written, and read back, as 1.
    packet.fields = {{"A", FieldType::String, 5}, {"B", FieldType::Float, 0}};
    ExpectSamePacket(ReadPacket(WritePacket(packet)), packet);
}

TEST(PacketTest, WriterProducesTheExpectedLayout) {
    Packet packet;
    // S declares no width and gets 1 from its longest value, "x". N declares 7, which is not
    // written, because only text fields carry a WIDTH.
    packet.fields = {{"ID", FieldType::String, 14},
                     {"S", FieldType::String, 0},
                     {"N", FieldType::Int32, 7},
                     {"X", FieldType::Float, 0}};
    // A null is written by leaving its attribute out: the first row has no S, the second neither
    // ID nor N. Attributes follow the order of the fields.
    packet.rows = {{"a&b"s, Value(), std::int64_t{3}, 1e-5}, {Value(), "x"s, Value(), 70.35}};
    EXPECT_EQ(WritePacket(packet),
              "<?xml version=\"1.0\" standalone=\"yes\"?>"
              "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
              "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"14\"/>"
              "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"1\"/>"
              "<FIELD attrname=\"N\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"X\" fieldtype=\"r8\"/>"
              "</FIELDS><PARAMS/></METADATA><ROWDATA>"
              "<ROW ID=\"a&amp;b\" N=\"3\" X=\"1e-05\"/>"
              "<ROW S=\"x\" X=\"70.35\"/>"
              "</ROWDATA></DATAPACKET>");
}

TEST(PacketTest, FloatsRoundTripExactly) {
    // The list takes in negative zero, the smallest subnormal and the largest finite double, and
    // infinity. NaN would not fit, since the comparison below uses ==.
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
        // std::get throws if the value came back as a null or as another type, so this also checks
        // the type read.
        const double read = std::get<double>(back.rows[i][0]);
        EXPECT_EQ(read, values[i]);
        // -0.0 == 0.0 is true, so the comparison before this one cannot see a lost sign.
        EXPECT_EQ(std::signbit(read), std::signbit(values[i]));
    }
}

TEST(PacketTest, ReaderAcceptsRowStateAndOtherAttributeOrders) {
    // Blanks and line breaks stand between the elements, and the first row names B before A, with
    // RowState ahead of both. Values must still land in field order. The second row mixes a
    // decimal reference, a hexadecimal one and an entity in one value, and leaves B null.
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
    // A field name becomes an attribute name in each row, so it must be a valid XML name: not
    // empty, without blanks or quotes, and not starting with a digit or a hyphen. The constructor
    // already refuses it, before a row is added.
    for (const char* name : {"", "A B", "1X", "A\"", "-A"}) {
        EXPECT_THROW(PacketWriter({{name, FieldType::String, 0}}), EDatabaseError) << name;
    }
    // XML forbids the same attribute twice in one element, so a repeated name is refused even
    // though the types differ.
    EXPECT_THROW(PacketWriter({{"A", FieldType::String, 0}, {"A", FieldType::Int32, 0}}),
                 EDatabaseError);

    // One writer takes all three bad rows and then a good one, so that anything a refused row left
    // in its buffer would show in the finished packet.
    PacketWriter writer({{"N", FieldType::Int32, 0}, {"X", FieldType::Float, 0}});
    // Text is refused in an integer field even when it spells a number.
    EXPECT_THROW(writer.AddRow({"12"s, Value()}), EDatabaseError);
    // 2^40 is 1099511627776, far beyond the 2147483647 that an i4 field can hold.
    EXPECT_THROW(writer.AddRow({std::int64_t{1} << 40, Value()}), EDatabaseError);
    // A row must have as many values as there are fields; a missing value is not taken as null.
    EXPECT_THROW(writer.AddRow({Value()}), EDatabaseError);
    writer.AddRow({2.0, std::int64_t{3}});  // lossless conversions are written
    const Packet back = ReadPacket(writer.Finish());
    ASSERT_EQ(back.rows.size(), 1u);  // refused rows left nothing behind
    // Each value comes back in the type of its field: the double 2.0 as the integer 2, the integer
    // 3 as the double 3.0.
    EXPECT_EQ(back.rows[0], (std::vector<Value>{std::int64_t{2}, 3.0}));

    PacketWriter text({{"S", FieldType::String, 0}});
    // The s suffix matters: it keeps all three characters, while a plain literal would end at the
    // NUL and pass as "a".
    EXPECT_THROW(text.AddRow({"a\0b"s}), EDatabaseError);  // XML has no NUL character
}

// The header has one field each of the types string, i4, i8 and r8, named S, N, L and X. The cases
// below refer to these names, and Q is deliberately none of them.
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
    // Some cases are cut from this packet or extend it. It is read first, since if it were refused
    // itself, those cases would pass for the wrong reason.
    const std::string good = WithRows("<ROW S=\"a\" N=\"1\" L=\"2\" X=\"3.5\"/>");
    ASSERT_NO_THROW(ReadPacket(good));
    // The integer cases sit one step beyond a bound: 2147483648 and -2147483649 for i4,
    // 9223372036854775808 for i8. The reference &#4294967361; is 2^32 + 65, which would wrap to
    // 65, the letter "A", in 32 bits. The elements are std::string and the last two are joined
    // from strings with a length, because a plain literal would end at its NUL byte.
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
        // Nor a NUL byte as it stands, long or short, with a reference before it or not.
        WithRows("<ROW S=\"a"s + '\0' + "b\"/>"),
        WithRows("<ROW S=\"tab&#9;"s + std::string(40, '\0') + "lf\"/>"),
    };
    for (const std::string& text : cases) {
        // Only the type of the exception is checked here; what the messages say is left to the
        // tests further down.
        EXPECT_THROW(ReadPacket(text), EDatabaseError) << text;
    }
}

TEST(PacketTest, ReaderMessageNamesFieldAndValue) {
    try {
        // The first row is valid, so that the row number in the message has to be counted and is
        // not simply the first.
        ReadPacket(WithRows("<ROW S=\"a\"/><ROW N=\"abc\"/>"));
        // FAIL records the failure and returns. It throws nothing by default, so the handler below
        // does not take it for a refusal.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        const std::string message = e.what();
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the prefix.
        EXPECT_EQ(message.rfind("数据包格式错误：", 0), 0u) << message;
        EXPECT_NE(message.find("“N”"), std::string::npos) << message;
        EXPECT_NE(message.find("“abc”"), std::string::npos) << message;
        // Rows are counted from one in messages: the bad value stands in the second row.
        EXPECT_NE(message.find("第2行"), std::string::npos) << message;
    }
}

// ---------------------------------------------------------------------------------------------
// Packets written elsewhere: change logs, metadata spellings, type names and encodings.

std::string Packet1(const std::string& fields, const std::string& rows,
                    const std::string& declaration = "<?xml version=\"1.0\" standalone=\"yes\"?>") {
    // Fields and rows are inserted as they are, so a caller can pass raw bytes. The declaration is
    // a parameter of its own so that a case can name another encoding or put a byte order mark
    // first.
    return declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
           "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// The ids in the cases built on this have at most four bytes, so the declared width comes back as
// it is; a longer id would widen the field and need other expected fields.
const std::string kIdAndCount =
    "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"4\"/><FIELD attrname=\"N\" "
    "fieldtype=\"i4\"/>";

std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

struct ReadCase {
    // Also the source of the test's name, by way of NameOfBehaviour, so it must differ from the
    // others in its letters and digits.
    const char* behaviour;
    std::string xml;
    std::vector<FieldDef> fields;  // name, type, width as read
    std::vector<std::vector<Value>> rows;
};

class PacketReadCaseTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PacketReadCaseTest, ReadsTheCurrentRowsWithFittingFields) {
    const ReadCase& c = GetParam();
    // The expectation is put into a Packet so that ExpectSamePacket can be used, which compares
    // just the members filled here.
    Packet expected;
    expected.fields = c.fields;
    expected.rows = c.rows;
    ExpectSamePacket(ReadPacket(c.xml), expected);
}

// Each case gives the fields as they must be after reading, so widths are already widened to the
// longest kept value in UTF-8 bytes. "&amp;&lt;&#20013;" counts 1 + 1 + 3 = 5. The Latin-1 text of
// six bytes becomes eight, since two of its characters take two bytes each in UTF-8, and exceeds
// its declared 5. A ui4 field loads as Int64 because 4294967295 does not fit Int32; the smaller
// integer types all fit.
std::vector<ReadCase> ReadCases() {
    const std::vector<FieldDef> idAndCount = {{"ID", FieldType::String, 4},
                                              {"N", FieldType::Int32, 0}};
    // Seven times six characters and four more make 46. Each takes three bytes in UTF-8, so the
    // value needs a width of 138, though 46 would seem to fit the declared 60.
    const std::string chinese46 = Repeated("克拉美丽气田", 7) + "克拉美丽";  // 46 characters
    // The RowState values behave as sums of bits, and a row is left out when bit 1 or bit 2 is
    // set: 6 is 4 + 2, 10 is 8 + 2 and 9 is 8 + 1, all left out. 12 is 8 + 4 and stays, as do 0,
    // 4, 8, 64 and a row without the attribute.
    std::vector<ReadCase> cases = {
        {"unchanged rows without RowState are kept",
         Packet1(kIdAndCount, "<ROW ID=\"a\" N=\"1\"/>"),
         idAndCount,
         {{"a"s, std::int64_t{1}}}},
        {"RowState 0 is an unchanged row",
         Packet1(kIdAndCount, "<ROW RowState=\"0\" ID=\"a\"/>"),
         idAndCount,
         {{"a"s, Value()}}},
        {"RowState 1, the original of an edited row, is left out",
         Packet1(kIdAndCount, "<ROW RowState=\"1\" ID=\"a\" N=\"1\"/>"),
         idAndCount,
         {}},
        {"RowState 2, a deleted row, is left out",
         Packet1(kIdAndCount, "<ROW RowState=\"2\" ID=\"a\" N=\"1\"/>"),
         idAndCount,
         {}},
        {"RowState 4, an inserted row, is kept",
         Packet1(kIdAndCount, "<ROW RowState=\"4\" ID=\"a\" N=\"1\"/>"),
         idAndCount,
         {{"a"s, std::int64_t{1}}}},
        {"RowState 8, the current values of an edited row, is kept",
         Packet1(kIdAndCount, "<ROW RowState=\"8\" ID=\"a\" N=\"2\"/>"),
         idAndCount,
         {{"a"s, std::int64_t{2}}}},
        {"an edited row appears once, with its new values",
         Packet1(kIdAndCount,
                 "<ROW ID=\"a\" N=\"1\"/><ROW RowState=\"1\" ID=\"b\" N=\"2\"/>"
                 "<ROW RowState=\"8\" ID=\"b\" N=\"3\"/><ROW ID=\"c\"/>"),
         idAndCount,
         {{"a"s, std::int64_t{1}}, {"b"s, std::int64_t{3}}, {"c"s, Value()}}},
        {"inserted and then modified (12) is kept",
         Packet1(kIdAndCount, "<ROW RowState=\"12\" ID=\"a\"/>"),
         idAndCount,
         {{"a"s, Value()}}},
        {"inserted and then deleted (6) is left out",
         Packet1(kIdAndCount, "<ROW RowState=\"6\" ID=\"a\"/>"),
         idAndCount,
         {}},
        {"modified and then deleted (10) is left out",
         Packet1(kIdAndCount, "<ROW RowState=\"10\" ID=\"a\"/>"),
         idAndCount,
         {}},
        {"an original that was also modified (9) is left out",
         Packet1(kIdAndCount, "<ROW RowState=\"9\" ID=\"a\"/>"),
         idAndCount,
         {}},
        {"a row whose detail rows changed (64) is kept",
         Packet1(kIdAndCount, "<ROW RowState=\"64\" ID=\"a\"/>"),
         idAndCount,
         {{"a"s, Value()}}},
        {"RowState after the values and in another case counts the same",
         Packet1(kIdAndCount, "<ROW ID=\"a\" rowstate=\"2\"/><ROW N=\"5\" ROWSTATE=\"4\"/>"),
         idAndCount,
         {{Value(), std::int64_t{5}}}},
        {"lower-case width is the width",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\" width=\"20\"/>", "<ROW S=\"x\"/>"),
         {{"S", FieldType::String, 20}},
         {{"x"s}}},
        {"a field without width is as wide as its longest value",
         Packet1("<FIELD attrname=\"JG\" fieldtype=\"string\"/>",
                 "<ROW JG=\"2025\"/><ROW JG=\"19\"/>"),
         {{"JG", FieldType::String, 4}},
         {{"2025"s}, {"19"s}}},
        {"a field without width and without values is one byte wide",
         Packet1("<FIELD attrname=\"JG\" fieldtype=\"string\"/>", ""),
         {{"JG", FieldType::String, 1}},
         {}},
        {"a width smaller than a value in UTF-8 bytes is widened to it",
         Packet1("<FIELD attrname=\"QKMC\" fieldtype=\"string\" WIDTH=\"60\"/>",
                 "<ROW QKMC=\"" + chinese46 + "\"/>"),
         {{"QKMC", FieldType::String, 138}},
         {{chinese46}}},
        {"a value's escapes count as the characters they stand for",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\"/>", "<ROW S=\"&amp;&lt;&#20013;\"/>"),
         {{"S", FieldType::String, 5}},
         {{"&<中"s}}},
        {"rows left out do not widen a field",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"2\"/>",
                 "<ROW RowState=\"1\" S=\"longer\"/><ROW RowState=\"8\" S=\"ab\"/>"),
         {{"S", FieldType::String, 2}},
         {{"ab"s}}},
        {"type names and attribute names are matched ignoring case",
         Packet1("<FIELD ATTRNAME=\"S\" FieldType=\"String\" Width=\"3\"/>"
                 "<FIELD attrname=\"N\" fieldtype=\"I4\"/><FIELD attrname=\"L\" fieldtype=\"I8\"/>"
                 "<FIELD attrname=\"X\" fieldtype=\"R8\"/>",
                 "<ROW S=\"abc\" N=\"-7\" L=\"9007199254740993\" X=\"0.30000000000000004\"/>"),
         {{"S", FieldType::String, 3},
          {"N", FieldType::Int32, 0},
          {"L", FieldType::Int64, 0},
          {"X", FieldType::Float, 0}},
         {{"abc"s, std::int64_t{-7}, std::int64_t{9007199254740993LL}, 0.30000000000000004}}},
        {"smaller and unsigned integer types load as integer fields",
         Packet1("<FIELD attrname=\"A\" fieldtype=\"i1\"/><FIELD attrname=\"B\" fieldtype=\"i2\"/>"
                 "<FIELD attrname=\"C\" fieldtype=\"ui1\"/><FIELD attrname=\"D\" "
                 "fieldtype=\"ui2\"/><FIELD attrname=\"E\" fieldtype=\"ui4\"/>",
                 "<ROW A=\"-128\" B=\"-32768\" C=\"255\" D=\"65535\" E=\"4294967295\"/>"
                 "<ROW A=\"127\" B=\"32767\" C=\"0\" D=\"0\" E=\"0\"/>"),
         {{"A", FieldType::Int32, 0},
          {"B", FieldType::Int32, 0},
          {"C", FieldType::Int32, 0},
          {"D", FieldType::Int32, 0},
          {"E", FieldType::Int64, 0}},
         {{std::int64_t{-128}, std::int64_t{-32768}, std::int64_t{255}, std::int64_t{65535},
           std::int64_t{4294967295LL}},
          {std::int64_t{127}, std::int64_t{32767}, std::int64_t{0}, std::int64_t{0},
           std::int64_t{0}}}},
        {"string.uni loads as a text field",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string.uni\" WIDTH=\"8\"/>",
                 "<ROW S=\"中文\"/>"),
         {{"S", FieldType::String, 8}},
         {{"中文"s}}},
        {"a declared UTF-8 encoding in any case is read as UTF-8",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\"/>", "<ROW S=\"中\"/>",
                 "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"),
         {{"S", FieldType::String, 3}},
         {{"中"s}}},
        {"a UTF-8 byte order mark is skipped",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\"/>", "<ROW S=\"中\"/>",
                 "\xEF\xBB\xBF<?xml version=\"1.0\"?>"),
         {{"S", FieldType::String, 3}},
         {{"中"s}}},
        {"text declared ISO-8859-1 is converted to UTF-8",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"5\"/>",
                 "<ROW S=\"Jos\xE9 \xB0\"/>",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"),
         {{"S", FieldType::String, 8}},
         {{"José °"s}}},
        {"latin1 is a name of ISO-8859-1",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\"/>", "<ROW S=\"\xFC\"/>",
                 "<?xml version='1.0' encoding='latin1'?>"),
         {{"S", FieldType::String, 2}},
         {{"ü"s}}},
    };
    // A packet with pending changes as another program saves it: ten current rows, the original
    // of the edited one and a deleted one.
    std::string twelve;
    std::vector<std::vector<Value>> ten;
    for (int i = 1; i <= 10; ++i) {
        const std::string id = "U" + std::to_string(i);
        // The original goes in just before the row with its new values. Its N is 0 and not 5, so
        // keeping the wrong one of the pair would show in the value as well as in the count.
        if (i == 5) twelve += "<ROW RowState=\"1\" ID=\"U5\" N=\"0\"/>";
        // The conditional gives a const char*, which cannot be added to the literal before it;
        // wrapping it in std::string makes the joining work.
        twelve += "<ROW " +
                  std::string(i == 5    ? "RowState=\"8\" "
                              : i == 10 ? "RowState=\"4\" "
                                        : "") +
                  "ID=\"" + id + "\" N=\"" + std::to_string(i) + "\"/>";
        // Only current rows are expected, in the order in which they stand in the packet: U1 to
        // U10, with N equal to the number in the id.
        ten.push_back({id, std::int64_t{i}});
    }
    // With the original of U5 and this deleted row, the ten current rows make twelve.
    twelve += "<ROW RowState=\"2\" ID=\"U11\" N=\"11\"/>";
    cases.push_back({"twelve rows of a change log are the ten current rows",
                     Packet1(kIdAndCount, twelve), idAndCount, ten});
    return cases;
}

// ValuesIn copies the cases out of the temporary vector. The behaviour pointers stay valid because
// they point to string literals.
INSTANTIATE_TEST_SUITE_P(Cases, PacketReadCaseTest, ::testing::ValuesIn(ReadCases()),
                         NameOfBehaviour<ReadCase>);

struct RefusedCase {
    const char* behaviour;
    std::string xml;
    // Every part must occur somewhere in the message; their order is not checked.
    std::vector<std::string> messageParts;  // what the message must name
};

class PacketRefusedCaseTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PacketRefusedCaseTest, RefusesWithAMessageNamingWhy) {
    const RefusedCase& c = GetParam();
    try {
        ReadPacket(c.xml);
        // Reached only if the packet was accepted. The behaviour is named because no message
        // exists to show.
        FAIL() << "no error for " << c.behaviour;
    } catch (const EDatabaseError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("数据包格式错误：", 0), 0u) << message;
        // EXPECT is used so that one missing part does not hide the others.
        for (const std::string& part : c.messageParts) {
            EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
        }
    }
}

std::vector<RefusedCase> RefusedCases() {
    const std::string s = "<FIELD attrname=\"QKMC\" fieldtype=\"string\"/>";
    // The packet has no rows, so the refusal must come from the field's type alone and not from a
    // value.
    auto typed = [](const char* type) {
        return Packet1("<FIELD attrname=\"F\" fieldtype=\"" + std::string(type) + "\"/>", "");
    };
    // Integers are held to the type declared and not to the field type they load as: 128 would fit
    // Int32 and 4294967296 would fit Int64, yet i1 ends at 127 and ui4 at 4294967295. Byte
    // positions count from one, so after "Jos" the bad byte is the fourth. C0 AF is a two-byte
    // spelling of "/", and ED A0 80 encodes the surrogate U+D800. The UTF-16 text needs the s
    // suffix because it contains NUL bytes. The curly quotes in the parts make sure that a name or
    // value is quoted, not merely contained.
    return {
        {"a boolean field", typed("boolean"), {"“F”", "“boolean”", "string.uni"}},
        {"a date field", typed("date"), {"“F”", "“date”"}},
        {"a binary field", typed("bin.hex"), {"“F”", "“bin.hex”"}},
        {"an unsigned 64 bit field", typed("ui8"), {"“F”", "“ui8”"}},
        {"an i1 value out of its range",
         Packet1("<FIELD attrname=\"F\" fieldtype=\"i1\"/>", "<ROW F=\"128\"/>"),
         {"“F”", "“128”", "i1"}},
        {"a negative ui2 value",
         Packet1("<FIELD attrname=\"F\" fieldtype=\"ui2\"/>", "<ROW F=\"-1\"/>"),
         {"“F”", "“-1”", "ui2"}},
        {"a ui4 value beyond 32 bits",
         Packet1("<FIELD attrname=\"F\" fieldtype=\"ui4\"/>", "<ROW F=\"4294967296\"/>"),
         {"“F”", "ui4"}},
        {"a RowState that is not a number",
         Packet1(s, "<ROW RowState=\"x\" QKMC=\"a\"/>"),
         {"第1行", "RowState", "“x”"}},
        {"RowState given twice", Packet1(s, "<ROW RowState=\"4\" rowstate=\"4\"/>"), {"RowState"}},
        {"WIDTH given twice in two spellings",
         Packet1("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"3\" width=\"4\"/>", ""),
         {"“width”"}},
        {"a declared Windows code page",
         Packet1(s, "", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"),
         {"“windows-1252”", "UTF-8", "ISO-8859-1"}},
        {"a declared GB2312",
         Packet1(s, "", "<?xml version=\"1.0\" encoding=\"GB2312\"?>"),
         {"“GB2312”"}},
        {"UTF-16 text", "\xFF\xFE<\0?\0x\0m\0l\0"s, {"“UTF-16”"}},
        {"a byte order mark that contradicts the declaration",
         Packet1(s, "", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
         {"“ISO-8859-1”"}},
        {"Latin-1 bytes in a packet read as UTF-8",
         Packet1(s, "<ROW QKMC=\"Jos\xE9\"/>"),
         {"第1行", "“QKMC”", "UTF-8", "第4个字节"}},
        {"a truncated UTF-8 sequence",
         Packet1(s, "<ROW QKMC=\"ok\"/><ROW QKMC=\"\xE4\xB8\"/>"),
         {"第2行", "“QKMC”", "UTF-8"}},
        {"an overlong UTF-8 form", Packet1(s, "<ROW QKMC=\"\xC0\xAF\"/>"), {"“QKMC”", "UTF-8"}},
        {"an encoded surrogate", Packet1(s, "<ROW QKMC=\"\xED\xA0\x80\"/>"), {"“QKMC”", "UTF-8"}},
        {"invalid UTF-8 in a field name",
         Packet1("<FIELD attrname=\"A\xFF\" fieldtype=\"string\"/>", ""),
         {"字段名", "UTF-8"}},
        {"invalid UTF-8 in a kept attribute",
         Packet1("<FIELD attrname=\"A\" fieldtype=\"string\" subtype=\"\xFF\"/>", ""),
         {"“A”", "“subtype”", "UTF-8"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, PacketRefusedCaseTest, ::testing::ValuesIn(RefusedCases()),
                         NameOfBehaviour<RefusedCase>);

TEST(PacketTest, ReSaveKeepsAttributesItDoesNotUseAndDropsTheChangeLog) {
    // Uses spellings that the writer does not use itself: "width", "String" and the type i2. It
    // also has a PARAMS element that mixes change log entries with other attributes, and one
    // edited row stored as original and current values.
    const std::string foreign =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"string\" width=\"14\" required=\"true\"/>"
        "<FIELD attrname=\"MEMO\" fieldtype=\"String\" SUBTYPE=\"Text\" readonly=\"true\"/>"
        "<FIELD attrname=\"N\" fieldtype=\"i2\" subtype=\"Autoinc\"/>"
        "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 1 8\" LCID=\"2052\" DATASET_DELTA=\"1\" "
        "NOTE=\"a&amp;b\"/></METADATA><ROWDATA>"
        "<ROW RowState=\"1\" ID=\"A\" MEMO=\"old\" N=\"1\"/>"
        "<ROW RowState=\"8\" ID=\"A\" MEMO=\"new\" N=\"1\"/>"
        "</ROWDATA></DATAPACKET>";
    // Names and types are normalized to WIDTH, string and i4, while attributes that are merely
    // carried along keep their own spelling and order, as SUBTYPE and subtype show. MEMO had no
    // width and gets 3 from "new". CHANGE_LOG and DATASET_DELTA go, as the saved rows no longer
    // contain a log; LCID and NOTE stay, with the entity in NOTE escaped again.
    const std::string saved =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"14\" required=\"true\"/>"
        "<FIELD attrname=\"MEMO\" fieldtype=\"string\" WIDTH=\"3\" SUBTYPE=\"Text\" "
        "readonly=\"true\"/>"
        "<FIELD attrname=\"N\" fieldtype=\"i4\" subtype=\"Autoinc\"/>"
        "</FIELDS><PARAMS LCID=\"2052\" NOTE=\"a&amp;b\"/></METADATA><ROWDATA>"
        "<ROW ID=\"A\" MEMO=\"new\" N=\"1\"/>"
        "</ROWDATA></DATAPACKET>";
    EXPECT_EQ(WritePacket(ReadPacket(foreign)), saved);
    EXPECT_EQ(WritePacket(ReadPacket(saved)), saved);  // and a re-save of that is the same bytes
}

// ---------------------------------------------------------------------------------------------
// Widths written

struct WidthCase {
    const char* behaviour;
    // Zero means that no width is declared.
    int declared;
    std::vector<Value> values;  // of one string field, one per row
    int written;
};

TEST(PacketTest, WrittenWidthHoldsTheDeclaredWidthAndEveryValueInUtf8Bytes) {
    const std::string chinese46 = Repeated("储", 46);
    // The width written is the largest of the declared width, the longest value in bytes, and 1.
    // "KLM01_2007_001" fills 14 exactly. -12345 is six characters long and outweighs the three of
    // 0.1. The six characters with escapes count 6, however long their escaped forms are.
    const WidthCase cases[] = {
        {"declared width already holds the values", 14, {"KLM01_2007_001"s, "A"s}, 14},
        {"46 Chinese characters under a width of 60", 60, {chinese46, "x"s}, 138},
        {"no declared width: the longest value", 0, {"2025"s, Value(), "19"s}, 4},
        {"no declared width and no values", 0, {}, 1},
        {"only nulls", 0, {Value(), Value()}, 1},
        {"escaped characters count once", 0, {"&<>\"'\n"s}, 6},
        {"numbers in a text field count as written", 0, {std::int64_t{-12345}, 0.1}, 6},
        {"a 20000-character string", 10, {Repeated("ab", 10000)}, 20000},
    };
    for (const WidthCase& c : cases) {
        Packet packet;
        packet.fields = {{"S", FieldType::String, c.declared}};
        for (const Value& value : c.values) packet.rows.push_back({value});
        const std::string text = WritePacket(packet);
        // Both quotes belong to the text searched for; without the closing one, an expected 14
        // would also be found in a WIDTH of 140.
        const std::string expected = "WIDTH=\"" + std::to_string(c.written) + "\"";
        // The text is cut to 200 characters so that a failure of the case with 20000 characters
        // stays readable.
        EXPECT_NE(text.find(expected), std::string::npos)
            << c.behaviour << ": " << text.substr(0, 200);
        const Packet back = ReadPacket(text);
        EXPECT_EQ(back.fields[0].width, c.written) << c.behaviour;
        ASSERT_EQ(back.rows.size(), packet.rows.size()) << c.behaviour;
        for (std::size_t r = 0; r < packet.rows.size(); ++r) {
            // The table has 0.1 as its only double, and its text is written out below; a case with
            // another double would need its own text there.
            const Value& value = packet.rows[r][0];
            // Numbers come back as the text they were written as.
            const Value read = std::holds_alternative<std::int64_t>(value)
                                   ? Value(std::to_string(std::get<std::int64_t>(value)))
                               : std::holds_alternative<double>(value) ? Value("0.1"s)
                                                                       : value;
            EXPECT_EQ(back.rows[r][0], read) << c.behaviour;
        }
        EXPECT_EQ(WritePacket(back), text) << c.behaviour;  // a re-save is the same bytes
    }
}

TEST(PacketTest, WriterRefusesTextThatIsNotUtf8) {
    PacketWriter writer({{"S", FieldType::String, 0}});
    try {
        // 0xE9 opens a three-byte sequence in UTF-8, but the string ends right after it.
        writer.AddRow({"Jos\xE9"s});
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // The message has to name the field in curly quotes, so that the column can be found, and
        // the encoding that was expected.
        EXPECT_NE(std::string(e.what()).find("“S”"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
    }
    // The writer must still be usable after a refusal, so the same one takes a valid row and is
    // finished.
    writer.AddRow({"中文"s});
    const Packet back = ReadPacket(writer.Finish());
    ASSERT_EQ(back.rows.size(), 1u);  // the refused row did not widen the field either
    // Two characters of three bytes each give a width of 6.
    EXPECT_EQ(back.fields[0].width, 6);
}

TEST(PacketTest, FieldTypeNames) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    // These are the names the writer puts into fieldtype, so a change here alters the packets
    // written.
    EXPECT_STREQ(FieldTypeName(FieldType::String), "string");
    EXPECT_STREQ(FieldTypeName(FieldType::Int32), "i4");
    EXPECT_STREQ(FieldTypeName(FieldType::Int64), "i8");
    EXPECT_STREQ(FieldTypeName(FieldType::Float), "r8");
}

}  // namespace
}  // namespace platform
