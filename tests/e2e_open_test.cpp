// Opening the dialog through the real module: the statistics year, the years list, the unit tree
// and picking the unit.
#include <QComboBox>
#include <QGroupBox>
#include <QTest>

#include "platform/TreeView.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Opens the plug-in's dialog through the host harness and checks its state before and after a unit
// is picked, and which actions may close it. SetUp stores two units of one field with reserves in
// different years, so a test can tell the opened unit's data from its neighbour's. Each test
// passes Run a script that works on the live dialog and ends by pressing the cancel button;
// results that outlast the dialog are checked after Run returns.
class OpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_005", "ABCDE");
        db.AddUnit("ABCDE_2007_006", "ABCDE");
        // Out of order and with 2023 twice, so the years list has to drop the duplicate.
        for (const char* year : {"2023", "2024", "2007", "2023"})
            db.AddReserves("ABCDE_2007_005", "ABCDE", year, std::vector<std::string>(9, "1"));
        // A year of the other unit only; it must not turn up in the list for ABCDE_2007_005.
        db.AddReserves("ABCDE_2007_006", "ABCDE", "1999", std::vector<std::string>(9, "1"));
    }
    TestDatabase db;
    MessageLog messages;
};

TEST_F(OpenTest, PresetsThePreviousYearListsTheUnitsYearsAndBuildsTheTree) {
    // Taken from the clock in local time, so the test doesn't age: during 2025 it gives 2024.
    const std::string previousYear =
        db.Scalar("SELECT CAST(strftime('%Y','now','localtime') AS INTEGER) - 1");
    PlugInHost host(db.Path());
    const int result = host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        auto* combo = d.Get<QComboBox>("cbbox_nd");
        EXPECT_EQ(combo->currentText().toStdString(), previousYear);
        QStringList years;
        for (int i = 0; i < combo->count(); ++i) years << combo->itemText(i);
        // Sorting leaves the list's order out of the test; four stored rows come down to three
        // years.
        years.sort();
        EXPECT_EQ(years, QStringList({"2007", "2023", "2024"}));

        auto* tree = d.Get<QTreeWidget>("jsdy_tree");
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* field = tree->topLevelItem(0);
        EXPECT_EQ(field->text(0), "测试气田");
        EXPECT_TRUE(field->isExpanded());
        // The field has two units in the database, but the tree shows only the one the dialog was
        // opened for.
        ASSERT_EQ(field->childCount(), 1);
        EXPECT_EQ(field->child(0)->text(0), "ABCDE_2007_005");
        // Nothing is picked yet, which is why both group boxes are disabled and the unit's name is
        // still blank below.
        EXPECT_TRUE(tree->selectedItems().isEmpty());

        EXPECT_FALSE(d.Get<QGroupBox>("oldsj")->isEnabled());
        EXPECT_FALSE(d.Get<QGroupBox>("newsj")->isEnabled());
        EXPECT_TRUE(d.Text("ed_jsdy").isEmpty());
        EXPECT_TRUE(d.Get<QGroupBox>("oldsj")->title().isEmpty());
        d.Click("btn_cancle");
    });
    // The call returns 1 even though the dialog was cancelled, so this value doesn't tell a split
    // from a cancel.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(host.DialogWasShown());
    EXPECT_FALSE(host.WatchdogFired());
}

TEST_F(OpenTest, PickingTheUnitNodeMakesItThePickedUnitAndTheFieldNodeChangesNothing) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        // ImageFor belongs to the platform's own tree class, hence the cast from QTreeWidget.
        auto* tree = qobject_cast<platform::TreeView*>(d.Get<QTreeWidget>("jsdy_tree"));
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* field = tree->topLevelItem(0);
        QTreeWidgetItem* unit = field->child(0);
        EXPECT_EQ(tree->ImageFor(field), 0);
        EXPECT_EQ(tree->ImageFor(unit), 1);

        d.ClickTreeNode(unit);
        EXPECT_EQ(d.Text("ed_jsdy"), "ABCDE_2007_005");
        EXPECT_EQ(d.Get<QGroupBox>("oldsj")->title(), "ABCDE_2007_005");
        // The unit's image goes from 1 to 2 while it is selected and back to 1 once the field is
        // clicked; the field keeps 0 throughout.
        EXPECT_EQ(tree->ImageFor(unit), 2);
        EXPECT_EQ(tree->ImageFor(field), 0);

        // The selection moves to the field, yet the picked unit stays: the edit and the group
        // title keep its ID.
        d.ClickTreeNode(field);
        EXPECT_TRUE(field->isSelected());
        EXPECT_EQ(d.Text("ed_jsdy"), "ABCDE_2007_005");
        EXPECT_EQ(d.Get<QGroupBox>("oldsj")->title(), "ABCDE_2007_005");
        EXPECT_EQ(tree->ImageFor(unit), 1);
        EXPECT_EQ(tree->ImageFor(field), 0);

        // Collapsing and expanding again adds nothing: the node already has its child.
        field->setExpanded(false);
        field->setExpanded(true);
        EXPECT_EQ(field->childCount(), 1);
        d.Click("btn_cancle");
    });
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

TEST_F(OpenTest, EscAndTheWindowCloseDoNotEndTheDialog) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Asks the dialog to close as a window would, after Escape; it has to survive both, and
        // only then does the button end it.
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
        DialogDriver(dialog).Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
}

}  // namespace
