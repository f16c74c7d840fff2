// The rows a client dataset keeps after a load: an edited value is written over the stored one,
// grows, shrinks or turns null, the other rows stay as they were, and the set written back is the
// packet of the edited rows, also across many rows and many edits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "platform/XmlPacket.h"
#include "support/DecimalSeparatorScope.h"

namespace platform {
namespace {

using namespace std::string_literals;

Packet UnitsPacket(int rows) {
    Packet packet;
    packet.fields = {{"JSDY_ID", FieldType::String, 14},
                     {"QKMC", FieldType::String, 20},
                     {"N", FieldType::Int32, 0},
                     {"HYMJ", FieldType::Float, 0}};
    for (int r = 0; r < rows; ++r) {
        packet.rows.push_back({"U" + std::to_string(r), "萨尔图" + std::to_string(r % 7) + "区",
                               r % 3 == 0 ? Value() : Value(std::int64_t{r}),
                               r % 4 == 0 ? Value() : Value(r * 0.25)});
    }
    return packet;
}

// Every row of the dataset, from the first on; leaves it on the last.
std::vector<std::vector<Value>> RowsOf(ClientDataSet& data) {
    std::vector<std::vector<Value>> rows;
    for (data.First(); !data.Eof(); data.Next()) {
        std::vector<Value> row;
        for (int i = 0; i < data.FieldCount(); ++i) row.push_back(data.Fields(i).AsVariant());
        rows.push_back(row);
    }
    return rows;
}

struct EditCase {
    const char* name;
    const char* field;
    const char* text;  // assigned with SetAsString
    Value stored;      // what the row then holds
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << c.name;
}

class DataSetRowsEditTest : public ::testing::TestWithParam<EditCase> {
protected:
    DecimalSeparatorScope separator{'.'};
};

TEST_P(DataSetRowsEditTest, EditedValueIsStoredAndWrittenBackWithTheOtherRowsUnchanged) {
    const EditCase& edit = GetParam();
    Packet expected = UnitsPacket(5);
    ClientDataSet data("cds");
    data.SetXMLData(WritePacket(expected));
    ASSERT_TRUE(data.Locate("JSDY_ID", "U2"));
    data.Edit();
    data.FieldByName(edit.field).SetAsString(edit.text);
    data.Post();
    const int index = data.FieldByName(edit.field).Index();
    expected.rows[2][index] = edit.stored;

    EXPECT_EQ(data.FieldByName(edit.field).AsVariant(), edit.stored);
    EXPECT_EQ(RowsOf(data), expected.rows);
    EXPECT_EQ(data.GetXMLData(), WritePacket(expected));
    // Edited again, the value written over the first edit reads back too.
    ASSERT_TRUE(data.Locate("JSDY_ID", index == 0 ? std::string(edit.text) : "U2"s));
    data.Edit();
    data.FieldByName("QKMC").SetAsString("再改");
    data.Post();
    expected.rows[2][1] = "再改"s;
    EXPECT_EQ(RowsOf(data), expected.rows);
    EXPECT_EQ(data.GetXMLData(), WritePacket(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, DataSetRowsEditTest,
    ::testing::Values(EditCase{"text_shrinks", "QKMC", "区", Value("区"s)},
                      EditCase{"text_grows", "QKMC", "萨尔图油田北二区东部葡萄花油层",
                               Value("萨尔图油田北二区东部葡萄花油层"s)},
                      EditCase{"text_turns_null", "QKMC", "", Value()},
                      EditCase{"key_text_grows", "JSDY_ID", "U2-NEW-LONGER",
                               Value("U2-NEW-LONGER"s)},
                      EditCase{"whole_changes", "N", "-17", Value(std::int64_t{-17})},
                      EditCase{"whole_turns_null", "N", "", Value()},
                      EditCase{"float_set_on_a_null", "HYMJ", "70.35", Value(70.35)},
                      EditCase{"float_turns_null", "HYMJ", "", Value()}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(DataSetRowsTest, TextsGrownOverAndOverInManyRowsAllReadBack) {
    // Three thousand rows span several blocks of the store, and growing every name twelve times
    // leaves megabytes of replaced text behind, which the store gives back on the way.
    Packet expected = UnitsPacket(3000);
    ClientDataSet data("cds");
    data.SetXMLData(WritePacket(expected));
    for (int round = 1; round <= 12; ++round) {
        const std::string grown(std::size_t(round) * 40, char('a' + round));
        data.First();
        for (int r = 0; !data.Eof(); ++r, data.Next()) {
            data.Edit();
            data.FieldByName("QKMC").SetAsString(grown + std::to_string(r));
            data.Post();
            expected.rows[std::size_t(r)][1] = grown + std::to_string(r);
        }
    }
    EXPECT_EQ(RowsOf(data), expected.rows);
    EXPECT_EQ(data.GetXMLData(), WritePacket(expected));
}

TEST(DataSetRowsTest, RowsAppendedAfterALoadAreKeptInOrderAndEditable) {
    Packet expected = UnitsPacket(10);
    ClientDataSet data("cds");
    data.SetXMLData(WritePacket(expected));
    for (int r = 10; r < 2100; ++r) {
        data.Append();
        data.FieldByName("JSDY_ID").SetAsString("A" + std::to_string(r));
        data.FieldByName("HYMJ").SetAsString(std::to_string(r) + ".5");
        data.Post();
        expected.rows.push_back({"A" + std::to_string(r), Value(), Value(), Value(r + 0.5)});
    }
    ASSERT_EQ(data.RecordCount(), 2100);
    // A cancelled edit leaves the stored row as it was; a posted one replaces it.
    ASSERT_TRUE(data.Locate("JSDY_ID", "A2000"));
    data.Edit();
    data.FieldByName("QKMC").SetAsString("不留");
    data.Cancel();
    ASSERT_TRUE(data.Locate("JSDY_ID", "A1500"));
    data.Edit();
    data.FieldByName("QKMC").SetAsString("留下");
    data.Post();
    expected.rows[1500][1] = "留下"s;
    EXPECT_EQ(RowsOf(data), expected.rows);
    EXPECT_TRUE(data.Contains("HYMJ", "2099.5"));
    EXPECT_TRUE(data.Contains("N", ""));
    EXPECT_FALSE(data.Contains("QKMC", "不留"));
    EXPECT_EQ(data.FirstMissing("JSDY_ID", {"U0", "A2099", "A2100"}), "A2100");
    EXPECT_EQ(data.GetXMLData(), WritePacket(expected));
}

}  // namespace
}  // namespace platform
