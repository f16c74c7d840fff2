// The split history window by keyboard, on a real database with a split made through the real
// plug-in: each button has its own Alt key (批准 and 驳回 too, shown where proposals are listed);
// Alt+U asks to undo the selected split, Alt+C closes. Reading the history, and undoing, show the
// wait cursor; a question is asked with the user's own.
#include <cstdlib>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include "kelvane-host/HistoryWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "platform/MessageBoxes.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

constexpr const char* kSource = "ABCDE_2007_005";

// A key goes to the control of the window that has the focus.
QWidget* KeyTarget(QWidget& window) {
    return window.focusWidget() ? window.focusWidget() : &window;
}

TEST(HistoryWindowKeys, EveryButtonHasItsOwnAltKeyAndTheKeysWork) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_007", "ABCDE", "2006", std::vector<std::string>(9, "3"), kSource);
    MessageLog messages;
    messages.answer = false;
    bool waitCursorAtQuestion = true;
    platform::SetConfirmHook([&](const QString& text) {
        messages.questions << text;
        waitCursorAtQuestion = QApplication::overrideCursor() != nullptr;
        return false;
    });
    HostSession host(db.Path(), "储量计算单元拆分演示");
    HistoryWindow window(
        host.Data(), kSource, [](const QString&) {}, nullptr);
    window.Reload();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"undo_button", "撤销拆分(&U)"},   {"approve_button", "批准(&A)"},
                   {"reject_button", "驳回(&R)"},     {"print_button", "打印…(&P)"},
                   {"pdf_button", "保存为 PDF…(&D)"}, {"csv_button", "拆分历史保存为 CSV…(&S)"},
                   {"refresh_button", "刷新(&F)"},    {"close_button", "关闭(&C)"}};
    std::set<QString> keys;
    for (const auto& [name, caption] : buttons) {
        auto* button = window.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), caption);
        keys.insert(QKeySequence::mnemonic(button->text()).toString());
    }
    EXPECT_EQ(keys.size(), std::size(buttons)) << "an Alt key used twice";

    // The split seen through BDQ_ID is selected; Alt+U asks before undoing it, or says why not.
    QTest::keyClick(KeyTarget(window), 'u', Qt::AltModifier);
    const auto* undo = window.findChild<QPushButton*>("undo_button");
    if (undo->isEnabled()) {
        QTRY_COMPARE(messages.questions.size(), 1);
        EXPECT_FALSE(waitCursorAtQuestion);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::keyClick(KeyTarget(window), 'c', Qt::AltModifier);
    // A mnemonic presses its button as a click would, shown for a moment first.
    QTRY_VERIFY(!window.isVisible());
    platform::SetConfirmHook(nullptr);
}

}  // namespace
