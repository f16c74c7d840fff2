// The share arithmetic: percent/100 rounded once to double, times the old value in extended
// precision, written as 15-digit number text.
#include <gtest/gtest.h>
#include <ostream>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "split/Refusal.h"
#include "split/ShareComputation.h"
#include "split/WorkingSet.h"
#include "support/DecimalSeparatorScope.h"

namespace {

// Checks a new unit's share at two levels. ShareText turns one whole percentage and one old
// value's text into number text; ComputeShare fills the row of a working set, fetching old values
// by index through a callback. It sets the quantities first and copies the attributes after them,
// so a quantity that cannot be converted leaves the fields before it changed and the attributes
// untouched.
struct ShareCase {
    std::int32_t percent;
    const char* oldText;
    const char* written;
};
// Printed by its values: the byte dump gtest would print says nothing.
void PrintTo(const ShareCase& c, std::ostream* os) {
    *os << c.percent << "% of " << c.oldText;
}

class ShareTextTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareTextTest, WritesTheExpectedNumberText) {
    const DecimalSeparatorScope point('.');
    const ShareCase& c = GetParam();
    EXPECT_EQ(split::ShareText(c.percent, c.oldText), c.written);
}

// 33% of 100 has to give a plain 33: 0.33 has no exact double, and rounding to 15 digits hides the
// remainder. The same limit shortens 0.123456789012345678 even at 100%, so that value is not
// copied as text. 0.0001 stays positional while a tenth of it becomes 1E-5.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareTextTest,
    ::testing::Values(ShareCase{30, "234.5", "70.35"}, ShareCase{100, "12.50", "12.5"},
                      ShareCase{100, "0.123456789012345678", "0.123456789012346"},
                      ShareCase{10, "0.0001", "1E-5"}, ShareCase{25, "0.0004", "0.0001"},
                      ShareCase{50, "3E15", "1.5E15"}, ShareCase{150, "12.34", "18.51"},
                      ShareCase{-25, "8", "-2"}, ShareCase{0, "56.7", "0"}, ShareCase{50, "0", "0"},
                      ShareCase{33, "100", "33"}));

// A working set of one new-unit row, as the generate press leaves it.
std::string OneRowPacket() {
    platform::Packet packet;
    for (const char* column : split::OldValueColumns())
        packet.fields.push_back({column, platform::FieldType::String, 20});
    for (int i = split::kFirstQuantity; i < split::kOldValueCount; ++i)
        packet.fields[i].type = platform::FieldType::Float;
    // Goes in after the loop above, whose indexes count from the first old-value column; inserted
    // earlier, the ID would shift the types by one.
    packet.fields.insert(packet.fields.begin(), {"JSDY_ID", platform::FieldType::String, 14});
    packet.rows.push_back(std::vector<platform::Value>(packet.fields.size()));
    packet.rows[0][0] = std::string("ABCDE_2007_008");
    return platform::WritePacket(packet);
}

TEST(ComputeShare, SetsQuantitiesThenAttributesAndRepeatsWithoutAccumulating) {
    const DecimalSeparatorScope point('.');
    platform::ClientDataSet ws("ws");
    ws.SetXMLData(OneRowPacket());
    std::vector<std::string> old = {"ABCDE", "区块", "井块", "层位", "凝析气", "10", "20",
                                    "30",    "40",   "50",   "60",   "70",     "80", "90"};
    auto oldValue = [&](int i) { return old[i]; };
    // 10 at 50% gives 5 both times; working from the first result would give 2.5.
    for (int round = 0; round < 2; ++round) {
        split::ComputeShare(ws, "50", oldValue);
        EXPECT_EQ(ws.FieldByName("NXYDZCLTJ").AsString(), "5");
        EXPECT_EQ(ws.FieldByName("TRQJJKCCL").AsString(), "45");
        EXPECT_EQ(ws.FieldByName("QKMC").AsString(), "区块");
        EXPECT_EQ(ws.State(), platform::DataSetState::Edit);
    }
    old[7] = "";  // GQDZCL's old value emptied
    old[1] = "新区块";
    // At 10% the first two quantities become 1 and 2, then the empty text throws. GQDZCL keeps 15
    // from the 50% rounds, and QKMC its earlier text.
    EXPECT_THROW(split::ComputeShare(ws, "10", oldValue), platform::EConvertError);
    EXPECT_EQ(ws.FieldByName("NXYDZCLTJ").AsString(), "1");
    EXPECT_EQ(ws.FieldByName("NXYDZCLZL").AsString(), "2");
    EXPECT_EQ(ws.FieldByName("GQDZCL").AsString(), "15");
    EXPECT_EQ(ws.FieldByName("QKMC").AsString(), "区块");

    // The percentage must be whole and is converted before a field is written: NXYDZCLTJ stays 1,
    // not 1.25.
    EXPECT_THROW(split::ComputeShare(ws, "12.5", oldValue), platform::EConvertError);
    EXPECT_EQ(ws.FieldByName("NXYDZCLTJ").AsString(), "1");
}

TEST(ComputeShare, ClosedWorkingSetIsRefusedAskingForNewUnitsFirst) {
    platform::ClientDataSet ws("cds_clientdata");
    try {
        split::ComputeShare(ws, "50", [](int) { return std::string("1"); });
        ADD_FAILURE() << "not refused";
    } catch (const split::Refusal& e) {
        EXPECT_STREQ(e.what(),
                     "请先生成新单元：输入拆分数后按拆分数旁的“|”按钮，"
                     "再按占百分量旁的“|”按钮计算所占储量。");
    }
}

}  // namespace
