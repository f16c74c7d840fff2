// The standard error box and the confirmation box as a user sees them: Chinese button captions
// from Qt's own translation, the confirmation's default answer 否, and a host's own translation
// left in charge.
#include <functional>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "platform/MessageBoxes.h"

namespace {

struct SeenBox {
    QStringList captions;
    QString defaultCaption;
};

// Opens a box through show, reads it once it is up and answers it with the button at answerRole.
SeenBox ReadBox(const std::function<void()>& show, QMessageBox::ButtonRole answerRole) {
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no box is shown";
            return;
        }
        QAbstractButton* answer = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.captions << button->text();
            if (box->buttonRole(button) == answerRole) answer = button;
        }
        if (box->defaultButton()) seen.defaultCaption = box->defaultButton()->text();
        if (answer)
            answer->click();
        else
            box->done(0);
    });
    show();
    return seen;
}

// Stands for a host that brought a translation of Qt's captions of its own.
class HostTranslation : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QLatin1String(context) == "QPlatformTheme" && QLatin1String(source) == "OK")
            return QStringLiteral("好");
        return {};
    }
};

TEST(MessageBoxes, AHostsOwnTranslationOfQtsCaptionsIsKept) {
    HostTranslation host;
    QCoreApplication::installTranslator(&host);
    EXPECT_TRUE(platform::InstallQtChineseTranslation());
    const SeenBox error =
        ReadBox([] { platform::ShowErrorBox("出错了"); }, QMessageBox::AcceptRole);
    QCoreApplication::removeTranslator(&host);
    EXPECT_EQ(error.captions, QStringList{"好"});
}

TEST(MessageBoxes, ShowChineseButtonCaptionsFromQtsTranslation) {
    ASSERT_TRUE(platform::InstallQtChineseTranslation())
        << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    ASSERT_TRUE(platform::InstallQtChineseTranslation()) << "a second call changes nothing";

    const SeenBox error =
        ReadBox([] { platform::ShowErrorBox("出错了"); }, QMessageBox::AcceptRole);
    EXPECT_EQ(error.captions, QStringList{"确定"});

    bool answer = true;
    const SeenBox question =
        ReadBox([&] { answer = platform::Confirm("确定要放弃拆分操作吗？"); }, QMessageBox::NoRole);
    // Qt's translation keeps the keyboard mnemonic: "是(&Y)" is shown as 是(Y).
    ASSERT_EQ(question.captions.size(), 2);
    EXPECT_TRUE(question.captions.contains("是(&Y)")) << question.captions.join(' ').toStdString();
    EXPECT_TRUE(question.captions.contains("否(&N)")) << question.captions.join(' ').toStdString();
    EXPECT_EQ(question.defaultCaption, "否(&N)");
    EXPECT_FALSE(answer);
}

}  // namespace
