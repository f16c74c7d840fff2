// The working set on its own: the source unit's reserve rows with those split from it earlier,
// then one new row per new unit, copied from the first source row with its reserves cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "database/ReservesCatalogue.h"
#include "platform/Errors.h"
#include "support/harness/SplitSteps.h"

namespace {

// Loads a working set from a small arranged database and then appends rows for new units to it.
// The source has reserve rows for two years and one other unit was split from it, so a load gives
// three rows, the count the later checks build on. A further unit of the same field names no
// source and must stay out. Appending asks a callback for each new id, copies the attributes and
// leaves the quantities null, and a count text that can't be read must leave the three rows as
// they were.
class WorkingSetTest : public SplitStepsTest {
protected:
    void SetUp() override {
        SplitStepsTest::SetUp();
        db.AddField("ABCDE", "测试气田");
        db.AddUnit(source, "ABCDE", "一区");
        db.AddReserves(source, "ABCDE", "2007", std::vector<std::string>(9, "80"));
        db.AddReserves(source, "ABCDE", "2023", std::vector<std::string>(9, "90"));
        // Split from the source in an earlier year, and a unit that has nothing to do with it.
        db.AddUnit("ABCDE_2007_006", "ABCDE", "一区北");
        // The last argument names the source, and that alone ties this row to it; the year differs
        // from both of the source's own rows.
        db.AddReserves("ABCDE_2007_006", "ABCDE", "2021", std::vector<std::string>(9, "40"),
                       source);
        db.AddUnit("ABCDE_2007_001", "ABCDE", "二区");
        db.AddReserves("ABCDE_2007_001", "ABCDE", "2023", std::vector<std::string>(9, "7"));
    }
    // Walks the dataset to its end, so the current row is a different one afterwards.
    std::vector<std::string> Column(const char* name) {
        std::vector<std::string> values;
        for (workingSet.First(); !workingSet.Eof(); workingSet.Next())
            values.push_back(workingSet.FieldByName(name).AsString());
        return values;
    }
};

TEST_F(WorkingSetTest, HoldsTheSourceRowsAndTheRowsSplitFromItOpenOnTheFirst) {
    Number(1, "2007");
    ASSERT_TRUE(cdsnew.Active());
    ASSERT_TRUE(LoadWorkingSet());
    EXPECT_FALSE(cdsnew.Active());  // the numbering's answer is done with
    EXPECT_EQ(workingSet.RecordCount(), 3);
    EXPECT_EQ(workingSet.FieldCount(), split::kOldValueCount + 1);
    // Read before Column moves the cursor, since the test is about the row the load leaves
    // current.
    const std::string current = workingSet.FieldByName("JSDY_ID").AsString();
    std::vector<std::string> ids = Column("JSDY_ID");
    EXPECT_EQ(current, ids.front());
    // Sorted because the order of the rows is not part of the check; the source appears twice,
    // once for each year.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{source, source, "ABCDE_2007_006"}));
}

TEST_F(WorkingSetTest, NoAnswerLeavesTheWorkingSetAsItWas) {
    ASSERT_TRUE(LoadWorkingSet());
    // The first load has filled the set, so this second one, answered with a null string, has
    // something it could wrongly clear.
    host.answer = [](const std::string&) { return std::optional<QString>(QString()); };
    EXPECT_FALSE(LoadWorkingSet());
    EXPECT_EQ(workingSet.RecordCount(), 3);
}

TEST_F(WorkingSetTest, NewRowsCopyTheFirstSourceRowWithTheirOwnIdAndNoReserves) {
    ASSERT_TRUE(LoadWorkingSet());
    // Taken while the first source row is still current, before the append moves to the new rows.
    const std::vector<std::string> first = OldValues();
    const std::vector<std::string> ids = {"ABCDE_2007_007", "ABCDE_2007_008"};
    // The callback gets indexes from 0; at() would throw if it were asked for more ids than the
    // two.
    split::AppendNewUnitRows(workingSet, "2", [&ids](int k) { return ids.at(k); });
    EXPECT_EQ(workingSet.State(), platform::DataSetState::Insert);  // the last row stays pending
    EXPECT_EQ(workingSet.FieldByName("JSDY_ID").AsString(), ids[1]);
    // The three loaded rows and two new ones, the pending row included.
    EXPECT_EQ(workingSet.RecordCount(), 5);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(workingSet.Locate("JSDY_ID", id));
        for (int i = 0; i < split::kFirstQuantity; ++i)
            EXPECT_EQ(workingSet.FieldByName(split::OldValueColumns()[i]).AsString(), first[i]);
        // Null and not zero: a new unit has no reserves until a share is computed for it.
        for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
            EXPECT_TRUE(workingSet.FieldByName(quantity.name).IsNull()) << quantity.name;
    }
    // The source rows keep their reserves.
    ASSERT_TRUE(workingSet.Locate("JSDY_ID", source));
    EXPECT_FALSE(workingSet.FieldByName("GQDZCL").AsString().empty());
}

struct CountCase {
    const char* name;
    const char* countText;
    // Expected both as the number of rows added and as the number of ids asked for.
    int appended;
};

// WorkingSetTest already brings the GoogleTest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add that base a second time.
class NewRowCountTest : public WorkingSetTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(NewRowCountTest, AppendsOneRowPerNewUnit) {
    ASSERT_TRUE(LoadWorkingSet());
    int asked = 0;
    split::AppendNewUnitRows(workingSet, GetParam().countText, [&asked](int k) {
        ++asked;
        return "ABCDE_2007_0" + std::to_string(10 + k);
    });
    EXPECT_EQ(asked, GetParam().appended);
    EXPECT_EQ(workingSet.RecordCount(), 3 + GetParam().appended);
}

// Blanks around the number are accepted, and zero or a negative count appends nothing without
// raising.
INSTANTIATE_TEST_SUITE_P(Table, NewRowCountTest,
                         ::testing::Values(CountCase{"Three", "3", 3},
                                           CountCase{"Blanks", " 2 ", 2}, CountCase{"Zero", "0", 0},
                                           CountCase{"Negative", "-2", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingSetTest, BadCountTextAppendsNothingAndRaises) {
    ASSERT_TRUE(LoadWorkingSet());
    // Empty, fractional, not in digits, and too large for a 32-bit integer.
    for (const char* text : {"", "2.5", "两", "99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(split::AppendNewUnitRows(workingSet, text, [](int) { return "X"; }),
                     platform::EConvertError);
        // Still three after each text, so the count is converted before the first row is added.
        EXPECT_EQ(workingSet.RecordCount(), 3);
    }
}

}  // namespace
