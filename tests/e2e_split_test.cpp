// A split from end to end: the real plug-in module, its real dialog worked by a scripted user,
// a real database read back afterwards.
#include <QComboBox>
#include <QGroupBox>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Nine quantities in the order of the reserves columns: the first is read back as NXYDZCLTJ, the
// third as GQDZCL and the ninth as TRQJJKCCL. All differ, so a share written to the wrong column
// shows up as a wrong number.
const std::vector<std::string> kSourceQuantities = {"100", "200", "300", "400", "500",
                                                    "600", "700", "800", "900"};

// Field ABCDE (present in AJCL43OA) with units up to sequence 007 in 2007 and one of 2006; the
// source unit ABCDE_2007_005 has reserves for 2007 and 2023.
class SplitTest : public ::testing::Test {
protected:
    // Builds the same starting data for each test. Field FGHIJ is the counterpart without AJCL43OA
    // rows, and its unit 004 is there to show how numbering behaves for such a field.
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        db.AddField("FGHIJ", "无统计气田", /*inAjcl43oa=*/false);
        // The sequences have gaps on purpose: three units ending at 007 make the next ID 008.
        // Numbering by row count would give 004, and filling the first gap would give 002.
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            db.AddUnit(id, "ABCDE", "一区");
        db.AddUnit("ABCDE_2006_020", "ABCDE");
        db.AddUnit("FGHIJ_2007_004", "FGHIJ");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", kSourceQuantities);
        db.AddReserves("FGHIJ_2007_004", "FGHIJ", "2007", kSourceQuantities);
    }

    // Picks the unit and the year 2007 from the combo box, types the count and presses "|".
    static void GenerateFor2007(DialogDriver& d, const QString& count) {
        // The order matters: the unit node comes first, then the year, then the count, because
        // picking a year empties ed_num. A count typed before PickYear would be lost before
        // btn_part reads it.
        d.PickUnitNode();
        auto* combo = d.Get<QComboBox>("cbbox_nd");
        const int index = combo->findText("2007");
        // A fatal assertion in a helper leaves only the helper. If 2007 is not in the list,
        // nothing is generated, but the calling test runs on and fails again in its later checks.
        ASSERT_GE(index, 0);
        d.PickYear(index);
        d.Type("ed_num", count);
        d.Click("btn_part");
    }

    // GoogleTest constructs a new fixture for each test, so neither the database nor the log
    // carries over between tests. Within one test both are shared by every PlugInHost it creates.
    TestDatabase db;
    // Errors and questions accumulate here until a test clears them, so counts in a loop cover all
    // earlier rounds too. The answer field sets the reply to the next yes/no question.
    MessageLog messages;
};

// The plain successful path: generate three units, give each a share and commit with btn_ok. Both
// tables are then read back, along with what became of the source unit's own rows.
TEST_F(SplitTest, SplitsOneUnitIntoThreeAndStoresTheShares) {
    PlugInHost host(db.Path());
    QStringList listed;
    // The lambda works the dialog while Run is in progress. Anything needed afterwards, such as
    // the listed IDs, is copied out through captured references. Run returns the dialog's result,
    // where 1 is QDialog::Accepted.
    const int result = host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor2007(d, "3");
        listed = d.ListItems();
        // The three percentages add up to 100, so the stored shares add up to the source: 50 + 30
        // + 20 = 100 for the first quantity and 150 + 90 + 60 = 300 for the third.
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "30");
        d.ComputeShare(2, "20");
        d.Click("btn_ok");
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009", "ABCDE_2007_010"}));

    // The comparison is on text and works because the sequence is zero-padded: 008 to 010 sort
    // after 007, while ABCDE_2006_020 sorts before it. The new units take over the source unit's
    // descriptive columns unchanged.
    EXPECT_EQ(
        db.Rows("SELECT * FROM AJCL41A WHERE JSDY_ID > 'ABCDE_2007_007' AND YQT_ID='ABCDE' "
                "ORDER BY 1"),
        (std::vector<std::vector<std::string>>{{"ABCDE_2007_008", "ABCDE", "一区", "井块A", "层位B",
                                                "凝析气", "来源C", "2006", "2007", "类型D"},
                                               {"ABCDE_2007_009", "ABCDE", "一区", "井块A", "层位B",
                                                "凝析气", "来源C", "2006", "2007", "类型D"},
                                               {"ABCDE_2007_010", "ABCDE", "一区", "井块A", "层位B",
                                                "凝析气", "来源C", "2006", "2007", "类型D"}}));
    // BDQ_ID links each new row to the unit it was split from. The typeof column proves that the
    // shares are stored as numbers, since a text value could read back looking much the same.
    EXPECT_EQ(
        db.Rows("SELECT JSDY_ID, YQT_ID, TJND, NXYDZCLTJ, GQDZCL, TRQJJKCCL, BDQ_ID, "
                "typeof(NXYDZCLTJ) FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005' ORDER BY 1"),
        (std::vector<std::vector<std::string>>{
            {"ABCDE_2007_008", "ABCDE", "2007", "50.0", "150.0", "450.0", "ABCDE_2007_005", "real"},
            {"ABCDE_2007_009", "ABCDE", "2007", "30.0", "90.0", "270.0", "ABCDE_2007_005", "real"},
            {"ABCDE_2007_010", "ABCDE", "2007", "20.0", "60.0", "180.0", "ABCDE_2007_005",
             "real"}}));
    // A commit replaces the source's reserves row with the shares, so the quantities are not
    // counted twice, but it keeps the source's AJCL41A row. Later splits still read that row.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID='ABCDE_2007_005'"), "1");
}

// One numbering scenario: the unit to split, how the year is chosen, the count typed, and the IDs
// that must be listed in this order.
struct NumberingCase {
    const char* name;
    std::string source;
    bool pick2007;  // otherwise the preset previous year stays
    QString count;
    QStringList expected;
};

TEST_F(SplitTest, NumbersNewUnitsAfterTheFieldsStoredUnitsOfTheYear) {
    // The preset year is taken from the clock at run time, so the expected IDs must be computed
    // too. SQLite turns the year text into a number for the subtraction: in 2030 this gives 2029.
    const QString preset =
        QString::fromStdString(db.Scalar("SELECT strftime('%Y','now','localtime') - 1"));
    // The third case lists 001 to 003 although FGHIJ_2007_004 is stored: without AJCL43OA rows the
    // stored units of a field do not move the start. The first case, with such rows, continues
    // from 007 to 008.
    const std::vector<NumberingCase> cases = {
        {"continues after 007, the 2006 unit not counted",
         "ABCDE_2007_005",
         true,
         "3",
         {"ABCDE_2007_008", "ABCDE_2007_009", "ABCDE_2007_010"}},
        {"no unit of the preset year: the fallback",
         "ABCDE_2007_005",
         false,
         "2",
         {"ABCDE_" + preset + "_001", "ABCDE_" + preset + "_002"}},
        {"field without AJCL43OA rows starts again at 001",
         "FGHIJ_2007_004",
         true,
         "3",
         {"FGHIJ_2007_001", "FGHIJ_2007_002", "FGHIJ_2007_003"}},
        {"a count of one", "ABCDE_2007_005", true, "1", {"ABCDE_2007_008"}},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own dialog on the same database. That works only because every case
        // leaves through btn_cancle, which writes nothing; a commit would shift the numbers
        // expected by the next case.
        PlugInHost host(db.Path());
        QStringList first, second;
        host.Run(c.source, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            if (c.pick2007) {
                GenerateFor2007(d, c.count);
            } else {
                d.PickUnitNode();
                d.Type("ed_num", c.count);
                d.Click("btn_part");
            }
            first = d.ListItems();
            d.Click("btn_part");  // a second press lists the same IDs again
            second = d.ListItems();
            d.Click("btn_cancle");
        });
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(second, c.expected);
    }
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

// Covers what btn_part fills in on both sides of the dialog. The old side shows the stored source
// values, while the new side shows a unit's ID and block name but no quantities until a share is
// computed.
TEST_F(SplitTest, GenerateShowsTheSourceValuesAndTheLastNewUnit) {
    db.Exec("UPDATE AJCL43GA SET GQDZCL=NULL WHERE JSDY_ID='ABCDE_2007_005'");
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        EXPECT_TRUE(d.Text("ed_new").isEmpty());
        GenerateFor2007(d, "2");
        EXPECT_TRUE(d.Get<QGroupBox>("oldsj")->isEnabled());
        EXPECT_TRUE(d.Get<QGroupBox>("newsj")->isEnabled());
        EXPECT_EQ(d.Text("Dbed_yqt"), "ABCDE");
        EXPECT_EQ(d.Text("Dbed_qkmc"), "一区");
        EXPECT_EQ(d.Text("Dbed_dztj"), "100");
        EXPECT_EQ(d.Text("Dbed_dzrjq"), "0");  // stored as null
        // With two units generated, 008 and 009, the new side starts on the last one. Clicking a
        // list item switches it to that unit and puts the unit's ID in the group title.
        EXPECT_EQ(d.Text("ed_new"), "ABCDE_2007_009");
        EXPECT_EQ(d.Text("ed_qkmc"), "一区");
        EXPECT_TRUE(d.Text("ed_dztj").isEmpty());

        d.ClickListItem(0);
        EXPECT_EQ(d.Text("ed_new"), "ABCDE_2007_008");
        EXPECT_EQ(d.Get<QGroupBox>("newsj")->title(), "ABCDE_2007_008");
        d.Click("btn_cancle");
    });
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

// The source has no reserves row of its own here, only the row of a unit split from it earlier.
// That row supplies the old values, and the commit must leave it as it was.
TEST_F(SplitTest, RowsOfAnEarlierSplitJoinTheWorkingSetAndStay) {
    db.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'");
    db.AddUnit("ABCDE_2007_006", "ABCDE", "早先拆出的区块");
    // The last argument is the BDQ_ID. It ties this row to the source, which is how a row with
    // another unit's ID gets into the source's working set.
    db.AddReserves("ABCDE_2007_006", "ABCDE", "2007",
                   {"10", "20", "30", "40", "50", "60", "70", "80", "90"}, "ABCDE_2007_005");
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.Generate("1");  // the source has no years of its own left: the preset year
        EXPECT_EQ(d.Text("Dbed_qkmc"), "早先拆出的区块");
        EXPECT_EQ(d.Text("Dbed_dztj"), "10");
        EXPECT_EQ(d.Text("ed_qkmc"), "早先拆出的区块");  // the new row copies the first row
        d.ComputeShare(0, "50");
        d.Click("btn_ok");
    });
    // No unit of the preset year is stored, so the new unit takes sequence 001 of that year.
    const std::string newId =
        "ABCDE_" + db.Scalar("SELECT strftime('%Y','now','localtime') - 1") + "_001";
    // The new row holds 50% of the earlier row's 10, which is 5.0. The earlier row keeps 10.0:
    // unlike a source's own row, it is neither removed nor reduced.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, NXYDZCLTJ, BDQ_ID FROM AJCL43GA WHERE YQT_ID='ABCDE' "
                      "ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"ABCDE_2007_006", "10.0", "ABCDE_2007_005"},
                                                     {newId, "5.0", "ABCDE_2007_005"}}));
    // The unit row comes from the source unit's own AJCL41A row, not from the copied row.
    EXPECT_EQ(db.Scalar("SELECT QKMC FROM AJCL41A WHERE JSDY_ID='" + newId + "'"), "一区");
}

// Checks the text a computed share is written as: no trailing zeros, and an exponent for very
// small or very large results. For example, 30% of 234.5 gives 70.35 and 10% of 0.0001 gives 1E-5.
// Percentages below 0 and above 100 are calculated like any other.
TEST_F(SplitTest, ShareTextsThroughTheDialog) {
    struct Row {
        QString percent, oldText, written;
    };
    const std::vector<Row> rows = {{"30", "234.5", "70.35"},
                                   {"10", "0.0001", "1E-5"},
                                   {"50", "3E15", "1.5E15"},
                                   {"-25", "8", "-2"},
                                   {"150", "12.34", "18.51"}};
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor2007(d, "1");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.oldText.toStdString());
            // The calculation takes the text now in the old-value box, not the stored 100, so one
            // open dialog can run through all the rows.
            d.Type("Dbed_dztj", row.oldText);
            d.Type("ed_bfl", row.percent);
            d.Click("btn_js");
            EXPECT_EQ(d.Text("ed_dztj"), row.written);
        }
        d.Click("btn_cancle");
    });
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

// Two failures with different reach. A refused percentage stops before any quantity is written,
// while a bad old value stops the calculation midway and leaves the shares already computed in
// place.
TEST_F(SplitTest, RefusedPercentageAndBadOldValueStopWhereTheyOccur) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor2007(d, "1");
        d.Type("ed_bfl", "12.5");
        d.Click("btn_js");
        EXPECT_EQ(messages.errors.size(), 1);
        EXPECT_TRUE(d.Text("ed_dztj").isEmpty());

        // The third old quantity is emptied, so btn_js fills the first two shares, 50% of 100 and
        // of 200, reports one error and leaves the third and ed_jstj empty. An emptied box is thus
        // unlike a stored null, which is displayed as 0 and is a valid number.
        d.Type("Dbed_dzrjq", "");
        d.Type("Dbed_qkmc", "改过的区块");
        d.Type("ed_bfl", "50");
        d.Click("btn_js");
        EXPECT_EQ(messages.errors.size(), 2);
        EXPECT_EQ(d.Text("ed_dztj"), "50");
        EXPECT_EQ(d.Text("ed_dzzl"), "100");
        EXPECT_TRUE(d.Text("ed_dzrjq").isEmpty());
        EXPECT_TRUE(d.Text("ed_jstj").isEmpty());
        // The block name was edited on the old side only; computing a share does not carry it over
        // to the new unit.
        EXPECT_EQ(d.Text("ed_qkmc"), "一区");
        EXPECT_TRUE(dialog.isVisible());
        d.Click("btn_cancle");
    });
}

// Committing does not require a share for every listed unit. The first gets 40% of 100 and of 900,
// that is 40 and 360; the second is still written, with nulls rather than zeros.
TEST_F(SplitTest, UnitWhoseShareWasNeverComputedIsStoredWithNullQuantities) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor2007(d, "2");
        d.ComputeShare(0, "40");
        d.Click("btn_ok");
    });
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, NXYDZCLTJ, TRQJJKCCL FROM AJCL43GA WHERE "
                      "BDQ_ID='ABCDE_2007_005' ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"ABCDE_2007_008", "40.0", "360.0"},
                                                     {"ABCDE_2007_009", "<null>", "<null>"}}));
}

// A rename has to carry through from the list to both tables: the new ID is stored, the old one
// must not appear, and the renamed unit takes the last place.
TEST_F(SplitTest, RenamingTheSecondOfThreeMovesItLastAndIsWritten) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor2007(d, "3");
        d.Click("btn_edit");  // nothing selected: nothing renamed
        EXPECT_EQ(d.ListItems(),
                  QStringList({"ABCDE_2007_008", "ABCDE_2007_009", "ABCDE_2007_010"}));
        EXPECT_TRUE(d.Get<QGroupBox>("newsj")->title().isEmpty());
        d.ClickListItem(1);
        d.Type("ed_new", "ABCDE_2007_099");
        d.Click("btn_edit");
        EXPECT_EQ(d.ListItems(),
                  QStringList({"ABCDE_2007_008", "ABCDE_2007_010", "ABCDE_2007_099"}));
        // The rename clears the list selection, yet the group title still names the renamed unit.
        // The share computed next therefore goes to 099 and not to a selected item: 10% of 100 is
        // stored as 10.0.
        EXPECT_TRUE(d.Get<QListWidget>("part_dy")->selectedItems().isEmpty());
        EXPECT_EQ(d.Get<QGroupBox>("newsj")->title(), "ABCDE_2007_099");
        d.Type("ed_bfl", "10");
        d.Click("btn_js");
        d.Click("btn_ok");
    });
    // Ordering by rowid instead of by ID checks the order of insertion, which must follow the list
    // after the rename.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, NXYDZCLTJ FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005' "
                      "ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"ABCDE_2007_008", "<null>"},
                                                     {"ABCDE_2007_010", "<null>"},
                                                     {"ABCDE_2007_099", "10.0"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID='ABCDE_2007_009'"), "0");
}

// Covers the ways out of the dialog other than btn_ok. A full dump is compared instead of single
// counts, so a stray write to either table would be noticed.
TEST_F(SplitTest, ClosingWithoutCommitWritesNothing) {
    struct Case {
        const char* name;
        const char* button;
        bool answer;
        bool closes;
    };
    const std::vector<Case> cases = {{"返回", "btn_cancle", true, true},
                                     {"放弃拆分, Yes", "btn_drop", true, true},
                                     {"放弃拆分, No", "btn_drop", false, false}};
    const std::string before = db.Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the click, because the question is answered while btn_drop is being
        // handled.
        messages.answer = c.answer;
        PlugInHost host(db.Path());
        bool visibleAfter = false;
        QStringList listAfter;
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            GenerateFor2007(d, "2");
            d.ComputeShare(0, "50");
            d.Click(c.button);
            // Read inside the callback, where the dialog's state still reflects the button alone.
            // A result of 0 with the dialog visible means it was neither accepted nor closed.
            visibleAfter = dialog.isVisible() && dialog.result() == 0 && !host.WatchdogFired();
            listAfter = d.ListItems();
        });
        EXPECT_EQ(visibleAfter, !c.closes);
        if (!c.closes) {
            EXPECT_EQ(listAfter.size(), 2);
        }
        EXPECT_EQ(db.Dump(), before);
    }
    // The log spans all three cases: btn_drop asks once in each of its two, and btn_cancle closes
    // without asking, which makes two questions.
    EXPECT_EQ(messages.questions.size(), 2);
    EXPECT_EQ(messages.questions.value(0), "确定要放弃拆分操作吗？");
}

// Changing the year discards units already generated for the previous one, since their IDs contain
// the year. The count must be typed again, and the focus is put there for it.
TEST_F(SplitTest, PickingAYearEmptiesTheListAndTheCount) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor2007(d, "2");
        ASSERT_EQ(d.ListItems().size(), 2);
        d.PickYear(0);
        EXPECT_TRUE(d.ListItems().isEmpty());
        EXPECT_TRUE(d.Text("ed_num").isEmpty());
        EXPECT_TRUE(d.Edit("ed_num")->hasFocus());
        d.Click("btn_cancle");
    });
}

// A count that must list no units; error tells whether it is also reported or passes silently.
struct BadCount {
    QString text;
    bool error;
};

// Texts that are not whole numbers, or are too large, are reported and stop before the source is
// loaded. Zero and negative counts are whole numbers, so they raise no error and simply produce no
// units.
TEST_F(SplitTest, BadSplitCountsListNothing) {
    const std::vector<BadCount> counts = {{"", true},    {"abc", true},
                                          {"2.5", true}, {"99999999999", true},
                                          {"-1", false}, {"0", false}};
    for (const BadCount& c : counts) {
        SCOPED_TRACE(c.text.toStdString());
        // The log belongs to the fixture, not to the round; without clearing it, the check for
        // exactly one error would fail from the second bad count on.
        messages.errors.clear();
        PlugInHost host(db.Path());
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.PickUnitNode();
            d.Type("ed_num", c.text);
            d.Click("btn_part");
            EXPECT_TRUE(d.ListItems().isEmpty());
            EXPECT_EQ(messages.errors.size(), c.error ? 1 : 0);
            // The message names the field and the counts it takes, beside what was typed.
            if (c.error && !messages.errors.empty())
                EXPECT_EQ(messages.errors[0],
                          "“" + c.text + "”不是有效的拆分数：拆分数须为 1–999 的整数。");
            // A count of 0 or less still loads the source values.
            EXPECT_EQ(d.Text("Dbed_dztj"), c.error ? "" : "100");
            d.Click("btn_cancle");
        });
    }
}

}  // namespace

namespace {

// Pairs a year choice with the first old quantity expected in the dialog, which identifies the row
// that was read.
struct SourceRowCase {
    const char* name;
    QString year;  // picked from the list; empty: the preset previous year stays
    QString oldValue;
};

// The shares come from a defined row on every engine: the source unit's own row of the chosen
// year, else its own newest; rows of units split from it come after its own.
TEST_F(SplitTest, OldValuesComeFromTheSourcesOwnRowOfTheYearElseItsNewest) {
    // Every row repeats a single value in all nine columns, so the number shown names its row: 100
    // is 2007, 23 is 2023 and 6 is 2006. The years are added out of order, so a newest-first list
    // cannot come from insertion order.
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "23"));
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2006", std::vector<std::string>(9, "6"));
    // A decoy: this row belongs to another unit but was split from the source and shares its
    // newest year. If it were preferred, the last case would show 1 instead of 23.
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2023", std::vector<std::string>(9, "1"),
                   "ABCDE_2007_005");
    const std::vector<SourceRowCase> cases = {
        {"the chosen year's own row", "2007", "100"},
        {"another chosen year", "2006", "6"},
        {"no own row of the preset year: the newest own row", "", "23"},
    };
    for (const SourceRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlugInHost host(db.Path());
        QStringList years;
        QString shown;
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            auto* combo = d.Get<QComboBox>("cbbox_nd");
            // The years are read before anything is picked, so this checks the list as the dialog
            // opens. 2023 must appear once, although the row split from the source has that year
            // too.
            for (int i = 0; i < combo->count(); ++i) years << combo->itemText(i);
            d.PickUnitNode();
            if (!c.year.isEmpty()) d.PickYear(combo->findText(c.year));
            d.Type("ed_num", "1");
            d.Click("btn_part");
            shown = d.Text("Dbed_dztj");
            d.Click("btn_cancle");
        });
        EXPECT_EQ(years, QStringList({"2023", "2007", "2006"})) << "newest year first";
        EXPECT_EQ(shown, c.oldValue);
    }
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

}  // namespace
