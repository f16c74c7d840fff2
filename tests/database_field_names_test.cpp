// Which result columns can be a packet's fields: one rule, the XML name rule, asked by the packet
// reader and writer and by the SQLite engine when it names its result columns.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "platform/ClientDataSet.h"
#include "platform/XmlName.h"
#include "platform/XmlPacket.h"

namespace {

// label becomes the test's name suffix, so it must be unique and made only of letters and digits;
// name is the column name under test.
struct NameCase {
    const char* label;
    const char* name;
    bool usable;
};

class FieldNameTest : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_.emplace(dir_.filePath("reserves.db").toStdString(),
                    ReservesDatabase::OpenMode::CreateEmpty);
    }
    // Declared before db_ and so destroyed after it: the database is closed before its directory
    // is removed.
    QTemporaryDir dir_;
    // Optional because it can be built only once SetUp has a valid directory to put the file in.
    std::optional<SqliteReservesDatabase> db_;
};

TEST_P(FieldNameTest, EngineAndPacketAgreeOnTheName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(platform::IsXmlName(c.name), c.usable);

    // Quoted, even count(*) or 9A is a legal SQL alias, so a refusal comes from the name rule and
    // not from SQL syntax. A name holding a double quote would need it doubled here.
    std::string quoted = "\"";
    quoted += c.name;
    quoted += "\"";
    bool engineAccepts = true;
    std::string packet;
    try {
        packet = db_->QueryPacket("Select 1 as " + quoted);
    } catch (const std::exception&) {
        engineAccepts = false;
    }
    EXPECT_EQ(engineAccepts, c.usable);
    if (engineAccepts) {
        platform::ClientDataSet cds;
        cds.SetXMLData(packet);
        EXPECT_EQ(cds.Fields(0).FieldName(), c.name);
        EXPECT_EQ(cds.Fields(0).AsString(), "1");
    }
}

// Digit, dash and dot are refused only in first place: a.b-c9 passes, while 9A, -A and .A fail.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldNameTest,
    ::testing::Values(NameCase{"Letters", "JG", true}, NameCase{"Underscore", "_N", true},
                      NameCase{"DotDashDigit", "a.b-c9", true}, NameCase{"Colon", "ns:JG", true},
                      NameCase{"LeadingColon", ":JG", true}, NameCase{"Chinese", "数量", true},
                      NameCase{"LeadingDigit", "9A", false}, NameCase{"LeadingDash", "-A", false},
                      NameCase{"LeadingDot", ".A", false}, NameCase{"Blank", "A B", false},
                      NameCase{"Expression", "count(*)", false},
                      NameCase{"EqualsSign", "A=B", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
