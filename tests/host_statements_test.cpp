// The plug-in's statements, sent as text through the host data module to a reserves database,
// give what they give on Oracle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>
#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "host/HostQuery.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "platform/XmlPacket.h"
#include "split/SqlLiteralQuoting.h"
#include "split/Statements.h"

namespace {

using platform::FieldType;
using ::testing::HasSubstr;

// The nine values in the order UnitInsert takes them; the second lands in QKMC and the fourth in
// JSDYCW, the two that tests replace to try awkward texts.
std::array<std::string, 9> Master(const std::string& field, const std::string& qkmc = "克拉2区块",
                                  const std::string& jsdycw = "白垩系巴什基奇克组") {
    return {field, qkmc, "克拉201井区", jsdycw, "凝析气", "新增探明", "2007", "2007", "探明"};
}

std::array<std::string, 9> Quantities(const std::string& first = "12.5") {
    return {first, "9.8", "185.36", "4.1", "3.2", "92.68", "3.1", "2.4", "70.35"};
}

// Gives each test its own empty database file. Statements go to it as text through data_, and
// results come back either as the raw packet, for checks on types and widths, or loaded into cds_,
// for checks on values.
class PlugInStatementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("reserves.db").toStdString();
        { SqliteReservesDatabase create(path_, ReservesDatabase::OpenMode::CreateEmpty); }
        data_.Connect(path_);
    }

    std::string Packet(const std::string& sql) {
        return data_.RunSQL(data_.ContextRec()->QueryContextNo, sql, true).toStdString();
    }
    // Loads the answer into the one shared cds_ and returns a reference to it, so the next Query,
    // First or Count replaces what an earlier reference shows. A failed load is recorded but does
    // not stop the test.
    platform::ClientDataSet& Query(const std::string& sql) {
        EXPECT_TRUE(LoadQuery(data_, data_.ContextRec()->QueryContextNo, sql, cds_))
            << "no answer to " << sql;
        return cds_;
    }
    // The text of a field of the first row.
    std::string First(const std::string& sql, const char* field) {
        return Query(sql).FieldByName(field).AsString();
    }
    // The text is pasted after "from", so it can carry a condition, as in "AJCL41A where QKMC is
    // null".
    int Count(const std::string& from) {
        return Query("Select count(*) as N from " + from).FieldByName("N").AsInteger();
    }
    std::string Message(const std::string& command) {
        try {
            data_.SqlCommand(command);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    void AddUnit(const std::string& id, const std::string& field) {
        data_.SqlCommand(split::UnitInsert(id, Master(field)));
    }
    void AddOtherRow(const std::string& field) {
        data_.SqlCommand("Insert into AJCL43OA(YQT_ID,TJND) values(" +
                         split::SqlLiteralQuoting(field) + ",'2024')");
    }

    QTemporaryDir dir_;
    std::string path_;
    Tdm_Data data_;
    platform::ClientDataSet cds_{"cds_clientdata"};
};

// ---------------------------------------------------------------------------------------------
// Numbering

struct NumberingCase {
    const char* name;
    std::vector<std::string> storedUnits;
    std::vector<std::string> otherFields;  // fields with a row in AJCL43OA
    std::string year;
    bool needsFallback;  // the numbering query gives an empty JG
    std::array<std::string, 3> expected;
};
// Printed by name: the byte dump gtest would print says nothing.
void PrintTo(const NumberingCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class NumberingTest : public PlugInStatementsTest,
                      public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberingTest, GivesTheNextIdsOfTheFieldAndYear) {
    const NumberingCase& c = GetParam();
    for (const std::string& id : c.storedUnits) {
        // The field is the first five characters after leading blanks: for " ABCDE_2007_005" start
        // is 1 and the field is ABCDE, where cutting at 0 would give " ABCD".
        const std::size_t start = id.find_first_not_of(' ');
        AddUnit(id, id.substr(start, 5));
    }
    for (const std::string& field : c.otherFields) AddOtherRow(field);

    const std::string source = "ABCDE_2007_007";
    // Nothing is inserted between the rounds, so the counter alone must set the ids apart: with
    // 007 as the highest stored, counters 1 to 3 give 008, 009 and 010.
    for (int counter = 1; counter <= 3; ++counter) {
        SCOPED_TRACE("counter " + std::to_string(counter));
        const std::string k = std::to_string(counter);
        std::string jg = First(split::NumberingQuery(source, c.year, k), "JG");
        // The numbering query answers with a row even when nothing qualifies; its NULL reads as
        // empty text, and that is the sign to ask the fallback query.
        if (c.needsFallback) {
            EXPECT_EQ(jg, "");
            jg = First(split::FallbackQuery(source, c.year, k), "JG");
        }
        EXPECT_EQ(jg, c.expected[counter - 1]);
    }
}

// Numbers follow the highest stored id and leave gaps alone: 001, 003 and 007 give 008, not 002.
// The two ABCDE rows in AJCL43OA do not shift the result. With an empty year the highest id is the
// greatest as text, so ABCDE_2006_009 beats ABCDE_2005_011 and the next is ABCDE_2006_010. When
// the fallback runs with an empty year, nothing stands between the two underscores: ABCDE__001.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberingTest,
    ::testing::Values(NumberingCase{"WorkedExample",
                                    {"ABCDE_2007_001", "ABCDE_2007_003", "ABCDE_2007_007"},
                                    {"ABCDE", "ABCDE"},
                                    "2007",
                                    false,
                                    {"ABCDE_2007_008", "ABCDE_2007_009", "ABCDE_2007_010"}},
                      NumberingCase{"FieldWithoutOtherRows",
                                    {"ABCDE_2007_001", "ABCDE_2007_007"},
                                    {"FGHIJ"},
                                    "2007",
                                    true,
                                    {"ABCDE_2007_001", "ABCDE_2007_002", "ABCDE_2007_003"}},
                      NumberingCase{"NoStoredUnits",
                                    {},
                                    {"ABCDE"},
                                    "2007",
                                    true,
                                    {"ABCDE_2007_001", "ABCDE_2007_002", "ABCDE_2007_003"}},
                      NumberingCase{"OnlyOtherYears",
                                    {"ABCDE_2006_004"},
                                    {"ABCDE"},
                                    "2007",
                                    true,
                                    {"ABCDE_2007_001", "ABCDE_2007_002", "ABCDE_2007_003"}},
                      NumberingCase{"OnlyTheYearCounts",
                                    {"ABCDE_2006_009", "ABCDE_2007_002"},
                                    {"ABCDE"},
                                    "2007",
                                    false,
                                    {"ABCDE_2007_003", "ABCDE_2007_004", "ABCDE_2007_005"}},
                      NumberingCase{"OtherFieldsDoNotCount",
                                    {"FGHIJ_2007_020", "ABCDE_2007_001"},
                                    {"ABCDE", "FGHIJ"},
                                    "2007",
                                    false,
                                    {"ABCDE_2007_002", "ABCDE_2007_003", "ABCDE_2007_004"}},
                      NumberingCase{"EmptyYearNumbersOverAllYears",
                                    {"ABCDE_2005_011", "ABCDE_2006_009"},
                                    {"ABCDE"},
                                    "",
                                    false,
                                    {"ABCDE_2006_010", "ABCDE_2006_011", "ABCDE_2006_012"}},
                      NumberingCase{"EmptyYearFallback",
                                    {},
                                    {"ABCDE"},
                                    "",
                                    true,
                                    {"ABCDE__001", "ABCDE__002", "ABCDE__003"}},
                      NumberingCase{"TrailingBlanksAreTrimmed",
                                    {"ABCDE_2007_005  "},
                                    {"ABCDE"},
                                    "2007",
                                    false,
                                    {"ABCDE_2007_006", "ABCDE_2007_007", "ABCDE_2007_008"}},
                      NumberingCase{"LeadingBlankIsTrimmed",
                                    {" ABCDE_2007_005"},
                                    {"ABCDE"},
                                    "",
                                    false,
                                    {"ABCDE_2007_006", "ABCDE_2007_007", "ABCDE_2007_008"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlugInStatementsTest, NumberingResultIsOneTextColumn) {
    // Read as a packet because the declared type is what matters here. The tables are empty, so
    // the single value is NULL while the column is still declared as text.
    const platform::Packet numbering =
        platform::ReadPacket(Packet(split::NumberingQuery("ABCDE_2007_001", "2007", "1")));
    ASSERT_EQ(numbering.fields.size(), 1u);
    EXPECT_EQ(numbering.fields[0].name, "JG");
    EXPECT_EQ(numbering.fields[0].type, FieldType::String);
    ASSERT_EQ(numbering.rows.size(), 1u);  // MAX gives its row even when nothing qualifies
    EXPECT_TRUE(platform::IsNull(numbering.rows[0][0]));
}

// ---------------------------------------------------------------------------------------------
// Source selection

TEST_F(PlugInStatementsTest, PreviousYearIsTheLocalYearBeforeThisOne) {
    platform::ClientDataSet& cds = Query(split::PreviousYearQuery());
    EXPECT_EQ(cds.FieldByName("ND").DataType(), FieldType::String);
    // currentDate() is local, while SQLite's own date functions work in UTC by default, so the
    // query must convert or be a year off around New Year.
    EXPECT_EQ(cds.FieldByName("ND").AsInteger(), QDate::currentDate().year() - 1);
}

TEST_F(PlugInStatementsTest, SourceSelectionQueriesGiveYearsAndTreeNodes) {
    data_.SqlCommand("Insert into AJCL40 values('KLM01','克拉美丽气田')");
    AddUnit("KLM01_2007_001", "KLM01");
    AddUnit("KLM01_2007_002", "KLM01");
    // 2024 appears twice and must come back once; 2022, stored below for the neighbouring unit,
    // must not come back at all.
    for (const char* year : {"2023", "2024", "2024", "2025"}) {
        data_.SqlCommand(split::ReservesInsert("KLM01_2007_001", "KLM01", year, Quantities(), ""));
    }
    data_.SqlCommand(split::ReservesInsert("KLM01_2007_002", "KLM01", "2022", Quantities(), ""));

    std::vector<std::string> years;
    platform::ClientDataSet& cds = Query(split::YearsQuery("KLM01_2007_001"));
    EXPECT_EQ(cds.FieldByName("XZND").Size(), 4);
    for (cds.First(); !cds.Eof(); cds.Next()) years.push_back(cds.FieldByName("XZND").AsString());
    EXPECT_THAT(years, ::testing::UnorderedElementsAre("2023", "2024", "2025"));

    // Refills cds_, which the reference cds above also names, so the years had to be copied out
    // first.
    Query(split::FieldNodeQuery("KLM01_2007_001"));
    ASSERT_EQ(cds_.RecordCount(), 1);
    EXPECT_EQ(cds_.FieldByName("JDBT").AsString(), "克拉美丽气田");
    EXPECT_EQ(cds_.FieldByName("JD_ID").AsString(), "KLM01");
    EXPECT_EQ(cds_.FieldByName("SJJD_ID").AsString(), "0");

    Query(split::UnitNodeQuery("KLM01_2007_001"));
    ASSERT_EQ(cds_.RecordCount(), 1);
    EXPECT_EQ(cds_.FieldByName("JDBT").AsString(), "KLM01_2007_001");
    EXPECT_EQ(cds_.FieldByName("JDBT").Size(), 14);
    EXPECT_EQ(cds_.FieldByName("JD_ID").AsString(), "KLM01_2007_001");
    // The unit's parent is the field node's JD_ID, KLM01, and the field's own parent is "0"; these
    // links are what make the two rows a tree.
    EXPECT_EQ(cds_.FieldByName("SJJD_ID").AsString(), "KLM01");
}

// ---------------------------------------------------------------------------------------------
// Working set and commit

TEST_F(PlugInStatementsTest, SourceRowsHoldTheUnitsRowsAndThoseSplitFromIt) {
    AddUnit("KLM01_2007_001", "KLM01");
    AddUnit("KLM01_2007_003", "KLM01");
    AddUnit("KLM01_2007_009", "KLM01");
    data_.SqlCommand(split::ReservesInsert("KLM01_2007_001", "KLM01", "2024", Quantities(), ""));
    data_.SqlCommand(split::ReservesInsert("KLM01_2007_001", "KLM01", "2025", Quantities(), ""));
    // The last argument ties unit 003 to the unit it was split from and lands in BDQ_ID; 009 has
    // the same field but no such link, so it must stay out.
    data_.SqlCommand(
        split::ReservesInsert("KLM01_2007_003", "KLM01", "2021", Quantities(), "KLM01_2007_001"));
    data_.SqlCommand(split::ReservesInsert("KLM01_2007_009", "KLM01", "2021", Quantities(), ""));

    const platform::Packet packet =
        platform::ReadPacket(Packet(split::SourceRowsQuery("KLM01_2007_001", "2025")));
    std::vector<std::string> names;
    for (const auto& field : packet.fields) names.push_back(field.name);
    const std::vector<std::string> expected = {
        "JSDY_ID",     "YQT_ID",    "QKMC",        "JSDYJK",      "JSDYCW",
        "YQLX",        "NXYDZCLTJ", "NXYDZCLZL",   "GQDZCL",      "NXYJSKCCLTJ",
        "NXYJSKCCLZL", "TRQJSKCCL", "NXYJJKCCLTJ", "NXYJJKCCLZL", "TRQJJKCCL"};
    EXPECT_EQ(names, expected);
    // Widths of the six leading text columns. No value stored here is longer in UTF-8 bytes, 凝析气
    // taking 9 of its 10, so the declared widths must come through unchanged. A unit id is 5 + 1 +
    // 4 + 1 + 3 = 14 characters.
    const int widths[] = {14, 5, 60, 40, 40, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(packet.fields[i].type, FieldType::String) << names[i];
        EXPECT_EQ(packet.fields[i].width, widths[i]) << names[i];
    }
    for (std::size_t i = 6; i < packet.fields.size(); ++i) {
        EXPECT_EQ(packet.fields[i].type, FieldType::Float) << names[i];
    }
    std::vector<std::string> units;
    // Row values stand in field order, so index 0 is JSDY_ID. Unit 001 is expected twice, for 2024
    // and 2025, and 003 with a row of 2021: the year passed to the query does not narrow the rows.
    for (const auto& row : packet.rows) units.push_back(std::get<std::string>(row[0]));
    EXPECT_THAT(units, ::testing::UnorderedElementsAre("KLM01_2007_001", "KLM01_2007_001",
                                                       "KLM01_2007_003"));
}

TEST_F(PlugInStatementsTest, AQueryWithoutRowsGivesFieldsAndNoRows) {
    const platform::Packet packet =
        platform::ReadPacket(Packet(split::SourceRowsQuery("NOUNI_2007_001", "2007")));
    // The dataset needs its columns even with no row to show, so an empty result must still
    // declare all 15 fields.
    EXPECT_EQ(packet.fields.size(), 15u);
    EXPECT_TRUE(packet.rows.empty());
    platform::ClientDataSet& cds = Query(split::MasterRowQuery("NOUNI_2007_001"));
    EXPECT_EQ(cds.FieldCount(), 10);
    EXPECT_EQ(cds.RecordCount(), 0);
}

TEST_F(PlugInStatementsTest, EmptyLiteralsAreStoredAsNull) {
    // Oracle stores '' as NULL while SQLite keeps it as an empty string, so the difference has to
    // be made up on the way in. Here the empty second and fourth values belong to QKMC and JSDYCW.
    data_.SqlCommand(
        split::UnitInsert("ABCDE_2007_008", {"ABCDE", "", "井区", "", "凝析气", "", "", "", ""}));
    platform::ClientDataSet& cds = Query(split::MasterRowQuery("ABCDE_2007_008"));
    EXPECT_TRUE(cds.FieldByName("QKMC").IsNull());
    EXPECT_TRUE(cds.FieldByName("JSDYCW").IsNull());
    EXPECT_EQ(cds.FieldByName("JSDYJK").AsString(), "井区");
    // Asks the table itself: a stored empty string would read as blank but would not match "is
    // null".
    EXPECT_EQ(Count("AJCL41A where QKMC is null and CLLX is null"), 1);
}

TEST_F(PlugInStatementsTest, QuantityTextsAreStoredAsNumbers) {
    data_.SqlCommand(split::ReservesInsert(
        "ABCDE_2007_008", "ABCDE", "2024",
        {"70.35", "1E-5", "", "0", "-2.5", "1e3", "7", " 8 ", "1234567.125"}, "ABCDE_2007_001"));
    const platform::Packet packet = platform::ReadPacket(
        Packet("Select typeof(NXYDZCLTJ) as T, NXYDZCLTJ, NXYDZCLZL, GQDZCL, NXYJJKCCLTJ, "
               "NXYJJKCCLZL, TRQJJKCCL from AJCL43GA"));
    ASSERT_EQ(packet.rows.size(), 1u);
    const auto& row = packet.rows[0];
    EXPECT_EQ(row[0], platform::Value(std::string("real")));
    EXPECT_EQ(row[1], platform::Value(70.35));
    EXPECT_EQ(row[2], platform::Value(1E-5));
    EXPECT_TRUE(platform::IsNull(row[3]));
    // "7" must come back as a double: Value is a variant, and an integer 7 would not equal 7.0
    // held as another type. The " 8 " checked next shows that blanks around a number are dropped.
    EXPECT_EQ(row[4], platform::Value(7.0));
    EXPECT_EQ(row[5], platform::Value(8.0));
    EXPECT_EQ(row[6], platform::Value(1234567.125));
}

TEST_F(PlugInStatementsTest, TextInAQuantityFailsWithTheDatabasesMessage) {
    // SQLite gives this message for a STRICT table; an ordinary REAL column would keep "abc" as
    // text without complaint.
    EXPECT_THAT(
        Message(split::ReservesInsert("ABCDE_2007_008", "ABCDE", "2024", Quantities("abc"), "")),
        HasSubstr("cannot store TEXT value in REAL column AJCL43GA.NXYDZCLTJ"));
    EXPECT_EQ(Count("AJCL43GA"), 0);
}

TEST_F(PlugInStatementsTest, ValuesWithApostrophesAreStoredUnchanged) {
    const std::string id = "AB'DE_2007_001";
    // Apostrophes stand in the id, inside a name, and doubled and at the ends of the horizon.
    // Quoting must double each one, or the literal would end early or two would shrink to one.
    data_.SqlCommand(split::UnitInsert(id, Master("AB'DE", "克拉'2区块", "'it''s'")));
    data_.SqlCommand(split::ReservesInsert(id, "AB'DE", "2024", Quantities(), "''"));
    platform::ClientDataSet& cds = Query(split::MasterRowQuery(id));
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName("JSDY_ID").AsString(), id);
    EXPECT_EQ(cds.FieldByName("QKMC").AsString(), "克拉'2区块");
    EXPECT_EQ(cds.FieldByName("JSDYCW").AsString(), "'it''s'");
    EXPECT_EQ(First("Select BDQ_ID from AJCL43GA", "BDQ_ID"), "''");
    EXPECT_EQ(Query(split::SourceRowsQuery(id, "2007")).RecordCount(), 1);
}

TEST_F(PlugInStatementsTest, ReservesDeleteRemovesOnlyThePickedUnitsRows) {
    // The empty unit is stored as NULL, so of the four rows the second delete takes the two of 001
    // and leaves 002 and the NULL row.
    for (const char* unit : {"ABCDE_2007_001", "ABCDE_2007_001", "ABCDE_2007_002", ""}) {
        data_.SqlCommand(split::ReservesInsert(unit, "ABCDE", "2024", Quantities(), ""));
    }
    data_.SqlCommand(split::ReservesDelete(""));  // JSDY_ID = NULL matches no row
    EXPECT_EQ(Count("AJCL43GA"), 4);
    data_.SqlCommand(split::ReservesDelete("ABCDE_2007_001"));
    EXPECT_EQ(Count("AJCL43GA"), 2);
    EXPECT_EQ(Count("AJCL43GA where JSDY_ID is null"), 1);
}

TEST_F(PlugInStatementsTest, ARolledBackTransactionLeavesNothing) {
    data_.StartTransaction();
    EXPECT_TRUE(data_.InTransaction());
    data_.SqlCommand(split::UnitInsert("ABCDE_2007_008", Master("ABCDE")));
    data_.SqlCommand(split::ReservesInsert("ABCDE_2007_008", "ABCDE", "2024", Quantities(), ""));
    // Fails in the middle of the transaction, after two good inserts; the rollback must still find
    // the transaction open and undo both.
    EXPECT_NE(
        Message(split::ReservesInsert("ABCDE_2007_009", "ABCDE", "2024", Quantities("abc"), "")),
        "");
    data_.Rollback();
    EXPECT_FALSE(data_.InTransaction());
    EXPECT_EQ(Count("AJCL41A"), 0);
    EXPECT_EQ(Count("AJCL43GA"), 0);
}

TEST_F(PlugInStatementsTest, ACommittedTransactionIsThereForTheNextConnection) {
    data_.StartTransaction();
    data_.SqlCommand(split::UnitInsert("ABCDE_2007_008", Master("ABCDE")));
    data_.Commit();
    // A second data module has a connection of its own and so sees only what was committed. The
    // answer is loaded by hand because Query works through data_.
    Tdm_Data other;
    other.Connect(path_);
    cds_.SetXMLData(other
                        .RunSQL(other.ContextRec()->QueryContextNo,
                                split::MasterRowQuery("ABCDE_2007_008"), true)
                        .toStdString());
    EXPECT_EQ(cds_.RecordCount(), 1);
}

TEST_F(PlugInStatementsTest, ASecondStatementAfterASemicolonIsRefused) {
    data_.SqlCommand(split::ReservesInsert("ABCDE_2007_001", "ABCDE", "2024", Quantities(), ""));
    // Both halves are valid alone, so the whole text must be refused before the first half runs:
    // no unit is added and the reserves row stays.
    EXPECT_THAT(Message(split::UnitInsert("ABCDE_2007_008", Master("ABCDE")) + "; " +
                        split::ReservesDelete("ABCDE_2007_001")),
                HasSubstr("一次只能执行一条语句"));
    EXPECT_EQ(Count("AJCL41A"), 0);
    EXPECT_EQ(Count("AJCL43GA"), 1);
    // A value that merely contains a semicolon is one statement.
    data_.SqlCommand(
        split::UnitInsert("ABCDE_2007_008", Master("ABCDE", "a'; Delete from AJCL43GA; --")));
    EXPECT_EQ(Count("AJCL43GA"), 1);
    EXPECT_EQ(First(split::MasterRowQuery("ABCDE_2007_008"), "QKMC"),
              "a'; Delete from AJCL43GA; --");
}

TEST_F(PlugInStatementsTest, DuplicateUnitIdIsRefused) {
    AddUnit("ABCDE_2007_008", "ABCDE");
    // The rule that two units never share an id is kept by the table, not by the insert statement,
    // so a clash surfaces as SQLite's own message.
    EXPECT_THAT(Message(split::UnitInsert("ABCDE_2007_008", Master("ABCDE"))),
                HasSubstr("UNIQUE constraint failed: AJCL41A.JSDY_ID"));
}

}  // namespace
