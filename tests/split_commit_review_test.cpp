// The review of a prepared commit judges every new unit's share from the quantities it would
// write: a share below 0 % or above 100 % of the source's is put to the user, naming the unit and
// its percentage, also when the shares add up to 100 % and when some source quantity is 0.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "database/ReservesCatalogue.h"
#include "platform/Conversions.h"
#include "platform/XmlPacket.h"
#include "split/CommitReview.h"
#include "support/DecimalSeparatorScope.h"

namespace {

// Drives split::ReviewCommit through one table of cases. Snapshot turns nine source quantities
// into packet XML, the test body turns each case's units into NewUnitRow texts, and the review's
// findings, flags and question are then compared with the case. Both sides must list the
// quantities in the same order, since they are matched by position.
constexpr const char* kSource = "ABCDE_2007_005";
using Quantities = std::array<const char*, 9>;  // nullptr: no value

// Gives all nine quantities one text, so that each yields the same share. The array keeps the
// pointer and not a copy, so the text must outlive it, as a string literal does.
Quantities All(const char* value) {
    Quantities q;
    q.fill(value);
    return q;
}

// The source rows as the working-set query gives them: the unit ID, its five attributes, then the
// nine quantities.
split::SourceSnapshot Snapshot(const Quantities& source) {
    // Fields and row values are paired by position: whatever is added to the field list needs its
    // value at the same place in the row.
    platform::Packet packet;
    packet.fields.push_back({"JSDY_ID", platform::FieldType::String, 14});
    for (const database::CatalogueColumn& attribute : database::kUnitAttributes)
        packet.fields.push_back({attribute.name, platform::FieldType::String, 60});
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        packet.fields.push_back({quantity.name, platform::FieldType::Float});
    std::vector<platform::Value> row{std::string(kSource)};
    for (std::size_t i = 0; i < database::kUnitAttributes.size(); ++i)
        row.emplace_back(std::string("a"));
    for (const char* value : source) {
        // A null pointer must not reach std::stod, which would build a string from it. It becomes
        // a value of its own kind, distinct from a stored 0.
        if (value) {
            row.emplace_back(std::stod(value));
        } else {
            row.emplace_back(std::monostate());
        }
    }
    packet.rows.push_back(row);
    return {kSource, "2007", platform::WritePacket(packet)};
}

struct Unit {
    const char* id;
    Quantities quantities;  // nullptr: no share computed
};

struct ReviewCase {
    const char* name;
    Quantities source;
    std::vector<Unit> units;
    // Each unit outside 0 % to 100 % and what the review says of it, in list order.
    std::vector<std::pair<std::string, std::string>> outside;
    // Whether the units' sum departs from the source in some quantity. It is independent of the
    // list above: 120 and -40 add up to 80, so both units are outside and this is still false.
    bool totalsDiffer;
    bool asks;
};

class CommitReviewTest : public ::testing::TestWithParam<ReviewCase> {
protected:
    // Being a member, it spans the whole test body; the expected percentages, such as 112.65%, are
    // written with a point.
    DecimalSeparatorScope separator{'.'};
};

TEST_P(CommitReviewTest, PutsEverySharePastTheSourceToTheUser) {
    const ReviewCase& c = GetParam();
    std::vector<split::NewUnitRow> units;
    for (const Unit& unit : c.units) {
        split::NewUnitRow row{unit.id, {}};
        for (std::size_t i = 0; i < row.quantities.size(); ++i)
            row.quantities[i] = unit.quantities[i] ? unit.quantities[i] : "";
        units.push_back(row);
    }
    const split::CommitReview review = split::ReviewCommit(Snapshot(c.source), units, kSource, {});
    std::vector<std::pair<std::string, std::string>> outside;
    for (const split::ShareOutOfRange& unit : review.sharesOutOfRange)
        outside.emplace_back(unit.unitId, unit.share);
    EXPECT_EQ(outside, c.outside);
    EXPECT_EQ(review.totalsDiffer, c.totalsDiffer);
    EXPECT_EQ(review.NeedsConfirmation(), c.asks);
    const std::string question = review.Question();
    if (!c.outside.empty()) {
        EXPECT_NE(question.find("占百分量不在 0% 到 100% 之间"), std::string::npos) << question;
        for (const auto& [unit, share] : c.outside)
            EXPECT_NE(question.find("“" + unit + "”" + share), std::string::npos) << question;
    } else {
        EXPECT_EQ(question.find("占百分量不在"), std::string::npos) << question;
    }
}

// A share is the unit's quantity over the source's: 120 / 80 is 150 %. Of 88 and 100 against 80,
// 110 % and 125 %, only the farther is named. 90.123 / 80 is 112.65375 %, shown as 112.65%. A
// source of 0.123456789012345678 rounds to 0.123456789012346 at 15 digits, so that unit counts as
// 100 % although it is slightly larger. Against -80, a quantity of -40 is 50 % and 40 is -50 %.
const ReviewCase kReviewCases[] = {
    {"HundredFiftyAndMinusFiftyAddUpToAHundred",
     All("80"),
     {{"A", All("120")}, {"B", All("-40")}},
     {{"A", "150%"}, {"B", "-50%"}},
     false,
     true},
    {"SixtyAndFortyAskNothing", All("80"), {{"A", All("48")}, {"B", All("32")}}, {}, false, false},
    {"ZeroAndAHundredAreInside", All("80"), {{"A", All("0")}, {"B", All("80")}}, {}, false, false},
    {"AHundredPercentCutTo15DigitsIsNotMore",
     All("0.123456789012345678"),
     {{"A", All("0.123456789012346")}},
     {},
     false,
     false},
    {"ASourceQuantityOfZeroHidesNothing",
     {"0", "0", "0", "80", "80", "80", "80", "80", "80"},
     {{"A", {"0", "0", "0", "120", "120", "120", "120", "120", "120"}},
      {"B", {"0", "0", "0", "-40", "-40", "-40", "-40", "-40", "-40"}}},
     {{"A", "150%"}, {"B", "-50%"}},
     false,
     true},
    {"ASourceWithoutTheQuantityGivesNone",
     {"80", "80", nullptr, "80", "80", "80", "80", "80", "80"},
     {{"A", {"80", "80", "5", "80", "80", "80", "80", "80", "80"}}},
     {{"A", "（天然气地质储量 5，而源单元为 0）"}},
     true,
     true},
    {"AUnitWithoutAShareIsNotJudged",
     All("80"),
     {{"A", All(nullptr)}, {"B", All("120")}},
     {{"B", "150%"}},
     true,
     true},
    {"TheQuantityFarthestOutsideIsNamed",
     All("80"),
     {{"A", {"80", "88", "100", "80", "80", "80", "80", "80", "80"}}},
     {{"A", "125%"}},
     true,
     true},
    {"AHandTypedShareKeepsItsFraction",
     All("80"),
     {{"A", All("90.123")}, {"B", All("-10.123")}},
     {{"A", "112.65%"}, {"B", "-12.65%"}},
     false,
     true},
    {"AgainstANegativeSourceTheSignsTurn",
     All("-80"),
     {{"A", All("-40")}, {"B", All("40")}, {"C", All("-80")}},
     {{"B", "-50%"}},
     false,
     true},
};

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, CommitReviewTest, ::testing::ValuesIn(kReviewCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Quoted IDs admit no line break of their own, so the question breaks a long list itself: three
// units to a line, each further line indented.
TEST(CommitReviewQuestion, BreaksALongListOfSharesOutOfRangeIntoLines) {
    const DecimalSeparatorScope separator{'.'};
    std::vector<split::NewUnitRow> units;
    for (const char* id : {"U1", "U2", "U3", "U4", "U5", "U6", "U7"}) {
        split::NewUnitRow row{id, {}};
        row.quantities.fill("120");
        units.push_back(row);
    }
    const std::string question =
        split::ReviewCommit(Snapshot(All("80")), units, kSource, {}).Question();
    EXPECT_NE(question.find("源单元：“U1”150%、“U2”150%、“U3”150%、\n"
                            "  “U4”150%、“U5”150%、“U6”150%、\n"
                            "  “U7”150%。\n"),
              std::string::npos)
        << question;
}

}  // namespace
