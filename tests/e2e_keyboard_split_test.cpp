// A whole split done with the keyboard alone: key events sent to whichever control has the focus
// in the real dialog of the loaded plug-in, then the database read back.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Keys as a user presses them: each goes to the control that has the focus at that moment.
class Keyboard {
public:
    explicit Keyboard(QDialog& dialog) : dialog_(dialog) {
        dialog_.activateWindow();
        active_ = QTest::qWaitForWindowActive(&dialog_);
    }

    bool Active() const { return active_; }
    QWidget* Focus() const { return QApplication::focusWidget(); }
    // The named control, or the control it is the focus proxy or the line edit of, has the focus.
    bool FocusIn(const char* name) const {
        for (QWidget* w = Focus(); w && w != &dialog_; w = w->parentWidget())
            if (w->objectName() == QLatin1String(name)) return true;
        return false;
    }
    QString FocusName() const { return Focus() ? Focus()->objectName() : QString("(none)"); }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (QWidget* w = Focus()) QTest::keyClick(w, key, modifiers);
    }
    void Tab(int times = 1) {
        for (int i = 0; i < times; ++i) Press(Qt::Key_Tab);
    }
    void BackTab() { Press(Qt::Key_Backtab, Qt::ShiftModifier); }
    void Type(const QString& text) {
        if (QWidget* w = Focus()) QTest::keyClicks(w, text);
    }

private:
    QDialog& dialog_;
    bool active_ = false;
};

// Field ABCDE with units up to sequence 007 in 2007; the source ABCDE_2007_005 has reserves for
// 2007 and 2023, so the year list holds both and the year has to be chosen.
class KeyboardSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            db.AddUnit(id, "ABCDE", "一区");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                       {"100", "200", "300", "400", "500", "600", "700", "800", "900"});
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2023",
                       {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    }

    TestDatabase db;
    MessageLog messages;
};

TEST_F(KeyboardSplitTest, WholeSplitWithTheKeyboardOnly) {
    PlugInHost host(db.Path());
    QStringList listed;
    QStringList focusSteps;
    bool escapeKeptItOpen = false;
    const int result = host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        Keyboard keys(dialog);
        const auto expectFocus = [&](const char* name) {
            focusSteps << QString::fromLatin1(name) + "=" + keys.FocusName();
            EXPECT_TRUE(keys.FocusIn(name))
                << name << " lacks the focus, " << keys.FocusName().toStdString() << " has it";
        };

        EXPECT_TRUE(keys.Active());
        // The tree has the focus: Home goes to the field node, Down to the unit below it.
        expectFocus("jsdy_tree");
        keys.Press(Qt::Key_Home);
        keys.Press(Qt::Key_Right);
        keys.Press(Qt::Key_Down);
        EXPECT_EQ(d.Text("ed_jsdy"), "ABCDE_2007_005");
        keys.Press(Qt::Key_Escape);  // does nothing: closing is for the buttons
        escapeKeptItOpen = dialog.isVisible();

        // The year: the arrow keys step through the list; a pick moves on to the split count.
        keys.Tab();
        expectFocus("cbbox_nd");
        auto* year = d.Get<QComboBox>("cbbox_nd");
        const int wanted = year->findText("2007");
        EXPECT_GE(wanted, 0);
        while (year->currentIndex() < wanted) keys.Press(Qt::Key_Down);
        while (year->currentIndex() > wanted) keys.Press(Qt::Key_Up);
        EXPECT_EQ(year->currentText(), "2007");
        if (!keys.FocusIn("ed_num")) keys.Tab();  // no pick happened when 2007 was preset
        expectFocus("ed_num");
        keys.Type("3");
        keys.Press(Qt::Key_Return);
        listed = d.ListItems();
        expectFocus("ed_num");

        // Each new unit: pick it in the list, Tab to the share, type it, Enter. Tabbed into, the
        // list frames its first unit; Space picks it.
        keys.Tab();
        expectFocus("part_dy");
        keys.Press(Qt::Key_Space);
        EXPECT_EQ(d.Get<QGroupBox>("newsj")->title(), "ABCDE_2007_008");
        keys.Tab();
        expectFocus("ed_bfl");
        keys.Type("50");
        keys.Press(Qt::Key_Enter);  // the keypad's Enter does the same as Return
        EXPECT_EQ(d.Text("ed_dztj"), "50");

        keys.BackTab();
        expectFocus("part_dy");
        keys.Press(Qt::Key_Down);
        keys.Tab();
        keys.Type("30");
        keys.Press(Qt::Key_Return);

        // The second unit gets another ID: Tab to 新单元, type it, Tab to 修改, Space.
        keys.Tab();
        expectFocus("ed_new");
        keys.Type("ABCDE_2007_050");
        keys.Tab();
        expectFocus("btn_edit");
        keys.Press(Qt::Key_Space);

        // The third unit, now second in the list: back to the list past 新单元 and the share.
        keys.BackTab();
        keys.BackTab();
        keys.BackTab();
        expectFocus("part_dy");
        keys.Press(Qt::Key_Home);
        keys.Press(Qt::Key_Down);
        keys.Tab();
        expectFocus("ed_bfl");
        keys.Type("20");
        keys.Press(Qt::Key_Return);

        // 入库: three Tabs on from the share (新单元, 修改, 入库), Space.
        keys.Tab(3);
        expectFocus("btn_ok");
        keys.Press(Qt::Key_Space);
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(host.WatchdogFired()) << focusSteps.join(' ').toStdString();
    EXPECT_TRUE(escapeKeptItOpen);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(messages.questions.isEmpty()) << messages.questions.join("\n").toStdString();
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009", "ABCDE_2007_010"}));

    // 50 %, 30 % and 20 % of the 2007 row, the second unit under its new ID; the source's rows
    // gone.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, TJND, NXYDZCLTJ, TRQJJKCCL, BDQ_ID FROM AJCL43GA "
                      "WHERE BDQ_ID='ABCDE_2007_005' ORDER BY 1"),
              (std::vector<std::vector<std::string>>{
                  {"ABCDE_2007_008", "2007", "50.0", "450.0", "ABCDE_2007_005"},
                  {"ABCDE_2007_010", "2007", "20.0", "180.0", "ABCDE_2007_005"},
                  {"ABCDE_2007_050", "2007", "30.0", "270.0", "ABCDE_2007_005"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID IN "
                        "('ABCDE_2007_008', 'ABCDE_2007_010', 'ABCDE_2007_050')"),
              "3");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");
}

}  // namespace
