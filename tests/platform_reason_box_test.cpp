// The reason box as a user works it: a required reason holds OK back until something is typed,
// Enter takes OK and Shift+Enter writes a new line, Cancel gives no reason, markup is plain text.
#include <optional>

#include <gtest/gtest.h>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ReasonBox.h"

namespace {

// Shows the real box for question and lets work drive it; gives what the box returned.
std::optional<QString> Drive(const QString& question, bool required,
                             const std::function<void(QDialog&)>& work) {
    platform::SetReasonBoxShownHook(work);
    const std::optional<QString> reason = platform::AskReason(question, required);
    platform::SetReasonBoxShownHook(nullptr);
    return reason;
}

TEST(ReasonBox, ARequiredReasonHoldsOkBackUntilTextIsTyped) {
    bool okAtFirst = true, okAfterBlanks = true, okAfterText = false;
    const std::optional<QString> reason = Drive("请写明理由：", true, [&](QDialog& box) {
        auto* ok = box.findChild<QPushButton*>("reason_ok");
        auto* edit = box.findChild<QPlainTextEdit*>("reason_text");
        okAtFirst = ok->isEnabled();
        QTest::keyClicks(edit, "   ");
        okAfterBlanks = ok->isEnabled();
        // Enter on a blank required reason does nothing.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "block merge");
        okAfterText = ok->isEnabled();
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(edit, "second line");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okAfterBlanks);
    EXPECT_TRUE(okAfterText);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(*reason, "   block merge\nsecond line");
}

TEST(ReasonBox, AnOptionalReasonMayBeEmptyAndCancelGivesNone) {
    const std::optional<QString> empty = Drive("可不填：", false, [](QDialog& box) {
        EXPECT_TRUE(box.findChild<QPushButton*>("reason_ok")->isEnabled());
        QTest::keyClick(box.findChild<QPlainTextEdit*>("reason_text"), Qt::Key_Return);
    });
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    const std::optional<QString> cancelled = Drive("<b>理由</b>", true, [](QDialog& box) {
        const auto* label = box.findChild<QLabel*>();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        QTest::keyClicks(box.findChild<QPlainTextEdit*>("reason_text"), "x");
        box.reject();
    });
    EXPECT_FALSE(cancelled.has_value());
}

}  // namespace
