// The demo host's main window worked with the keyboard alone: filter, pick a unit, split it, open
// its history, close that, quit; key events sent to whichever control has the focus, then the
// database read back.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Makes window the active one, as a window manager does when it shows; the offscreen platform
// leaves a window opened by a key press of another inactive.
bool Activate(QWidget& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    if (QApplication::activeWindow() != &window) QApplication::setActiveWindow(&window);
    return QApplication::activeWindow() == &window;
}

// Keys as a user presses them at one window: each goes to the control of that window that has the
// focus at that moment.
class Keyboard {
public:
    explicit Keyboard(QWidget& window) : window_(window) {}
    QWidget* Target() const {
        QWidget* focus = window_.focusWidget();
        return focus ? focus : &window_;
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Target(), key, modifiers);
    }
    void Tab() { Press(Qt::Key_Tab); }
    void BackTab() { Press(Qt::Key_Backtab, Qt::ShiftModifier); }
    void Type(const QString& text) { QTest::keyClicks(Target(), text); }
    // The named control, or the control it is part of, has the focus.
    bool FocusIn(const char* name) const {
        for (QWidget* w = window_.focusWidget(); w; w = w->parentWidget())
            if (w->objectName() == QLatin1String(name)) return true;
        return false;
    }
    std::string FocusName() const {
        QWidget* focus = window_.focusWidget();
        return focus ? focus->objectName().toStdString() : "(none)";
    }

private:
    QWidget& window_;
};

class HostWindowKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
        db.AddField("ABCDE", "测试气田");
        db.AddField("FGHIJ", "另一气田");
        db.AddUnit("ABCDE_2007_001", "ABCDE", "一区");
        db.AddUnit("ABCDE_2007_005", "ABCDE", "二区");
        db.AddUnit("FGHIJ_2007_001", "FGHIJ", "三区");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                       {"100", "200", "300", "400", "500", "600", "700", "800", "900"});
    }

    TestDatabase db;
    MessageLog messages;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
};

TEST_F(HostWindowKeyboardTest, FilterSplitHistoryAndQuitWithKeysOnly) {
    HostSession host(db.Path(), "储量计算单元拆分演示");
    auto window = std::make_unique<HostWindow>(host, module);
    window->show();
    ASSERT_TRUE(Activate(*window));
    auto* units = window->findChild<QTableView*>("units_table");
    Keyboard keys(*window);

    // Ctrl+F goes to the filter; Enter applies it at once.
    keys.Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(keys.FocusIn("unit_filter")) << keys.FocusName();
    keys.Type("ABCDE_2007_00");
    keys.Press(Qt::Key_Return);
    ASSERT_EQ(units->model()->rowCount(), 2);

    // Tab from the filter into the unit table, Down to the second unit; Tab then leaves the
    // table (the selection stays) and Shift+Tab comes back.
    keys.Press(Qt::Key_Tab);
    EXPECT_TRUE(keys.FocusIn("units_table")) << keys.FocusName();
    keys.Press(Qt::Key_Down);
    EXPECT_EQ(window->SelectedUnit(), "ABCDE_2007_005");
    keys.Press(Qt::Key_Tab);
    EXPECT_TRUE(keys.FocusIn("reserves_table")) << keys.FocusName();
    EXPECT_EQ(window->SelectedUnit(), "ABCDE_2007_005");
    keys.Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(keys.FocusIn("units_table")) << keys.FocusName();

    // Enter on the unit opens the split dialog; the dialog too is worked by keys: pick the unit
    // in the tree, split into two, 60 % and 40 %, 入库.
    bool dialogCameUp = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialogCameUp || !dialog || dialog->objectName() != "fm_Kelvane") return;
        dialogCameUp = true;
        poll.stop();
        EXPECT_TRUE(Activate(*dialog));
        Keyboard dialogKeys(*dialog);
        dialogKeys.Press(Qt::Key_Home);
        dialogKeys.Press(Qt::Key_Right);
        dialogKeys.Press(Qt::Key_Down);
        dialogKeys.Tab();  // the year, preset to the only one
        if (!dialogKeys.FocusIn("ed_num")) dialogKeys.Tab();
        dialogKeys.Type("2");
        dialogKeys.Press(Qt::Key_Return);
        dialogKeys.Tab();
        dialogKeys.Press(Qt::Key_Space);
        dialogKeys.Tab();
        dialogKeys.Type("60");
        dialogKeys.Press(Qt::Key_Return);
        dialogKeys.BackTab();
        dialogKeys.Press(Qt::Key_Down);
        dialogKeys.Tab();
        dialogKeys.Type("40");
        dialogKeys.Press(Qt::Key_Return);
        dialogKeys.Tab();
        dialogKeys.Tab();
        dialogKeys.Tab();
        EXPECT_TRUE(dialogKeys.FocusIn("btn_ok")) << dialogKeys.FocusName();
        dialogKeys.Press(Qt::Key_Space);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the keys left the dialog open";
            dialog->done(QDialog::Rejected);
        }
    });
    poll.start();
    keys.Press(Qt::Key_Return);
    EXPECT_TRUE(dialogCameUp) << "Enter on the unit did not open the split dialog";
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(db.Rows("SELECT NXYDZCLTJ, TRQJJKCCL FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005' "
                      "ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"40.0", "360.0"}, {"60.0", "540.0"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");

    // Alt+H opens the unit's history; Ctrl+W closes it.
    ASSERT_TRUE(Activate(*window));
    keys.Press(Qt::Key_H, Qt::AltModifier);
    // A button's key presses it as a click shown on screen does: after the press is drawn.
    QDialog* history = nullptr;
    QTest::qWaitFor([&] { return (history = window->findChild<QDialog*>("history_window")); });
    ASSERT_NE(history, nullptr) << "Alt+H opened no history window";
    ASSERT_TRUE(Activate(*history));
    Keyboard(*history).Press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(history->isVisible()) << "Ctrl+W left the history window open";

    // Ctrl+Q closes the main window, which ends the application.
    ASSERT_TRUE(Activate(*window));
    keys.Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible()) << "Ctrl+Q left the main window open";
}

// The buttons and the menu's entries carry their keys.
TEST_F(HostWindowKeyboardTest, ButtonsAndMenuShowTheirKeys) {
    HostSession host(db.Path(), "储量计算单元拆分演示");
    HostWindow window(host, module);
    EXPECT_EQ(window.findChild<QPushButton*>("split_button")->text(), "拆分计算单元(&S)");
    EXPECT_EQ(window.findChild<QPushButton*>("history_button")->text(), "拆分历史(&H)");
    auto* quit = window.findChild<QAction*>("quit_action");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), "退出(&Q)");
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

}  // namespace
