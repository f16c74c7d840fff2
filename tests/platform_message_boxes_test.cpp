// The standard boxes as a user sees them: Chinese button captions from Qt's own translation, the
// confirmation's default answer 否, a host's own translation left in charge, and every text shown
// as it stands, never read as markup.
#include <functional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTranslator>

#include "platform/MessageBoxes.h"
#include "support/harness/MessageBoxReader.h"

namespace {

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
    const SeenMessageBox error =
        ReadMessageBox([] { platform::ShowErrorBox("出错了"); }, QMessageBox::AcceptRole);
    QCoreApplication::removeTranslator(&host);
    EXPECT_EQ(error.captions, QStringList{"好"});
}

TEST(MessageBoxes, ShowChineseButtonCaptionsFromQtsTranslation) {
    ASSERT_TRUE(platform::InstallQtChineseTranslation())
        << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    ASSERT_TRUE(platform::InstallQtChineseTranslation()) << "a second call changes nothing";

    const SeenMessageBox error =
        ReadMessageBox([] { platform::ShowErrorBox("出错了"); }, QMessageBox::AcceptRole);
    EXPECT_EQ(error.captions, QStringList{"确定"});

    bool answer = true;
    const SeenMessageBox question = ReadMessageBox(
        [&] { answer = platform::Confirm("确定要放弃拆分操作吗？"); }, QMessageBox::NoRole);
    // Qt's translation keeps the keyboard mnemonic: "是(&Y)" is shown as 是(Y).
    ASSERT_EQ(question.captions.size(), 2);
    EXPECT_TRUE(question.captions.contains("是(&Y)")) << question.captions.join(' ').toStdString();
    EXPECT_TRUE(question.captions.contains("否(&N)")) << question.captions.join(' ').toStdString();
    EXPECT_EQ(question.defaultCaption, "否(&N)");
    EXPECT_FALSE(answer);
}

// A unit ID or a database's message may hold what reads as markup; the box shows its characters.
TEST(MessageBoxes, ShowTheirTextAsItStandsNotAsMarkup) {
    struct BoxCase {
        const char* name;
        std::function<void(const QString&)> show;
        QMessageBox::ButtonRole answer;
    };
    const BoxCase boxes[] = {
        {"error", [](const QString& text) { platform::ShowErrorBox(text); },
         QMessageBox::AcceptRole},
        {"information", [](const QString& text) { platform::ShowInformationBox(text); },
         QMessageBox::AcceptRole},
        {"warning", [](const QString& text) { platform::ShowWarningBox(text); },
         QMessageBox::AcceptRole},
        {"question", [](const QString& text) { (void)platform::Confirm(text); },
         QMessageBox::NoRole},
    };
    const QString texts[] = {
        QStringLiteral("计算单元“<b>ABCDE_2007_005</b>”在AJCL41A中不存在，未入库。"),
        QStringLiteral("入库失败，本次拆分没有写入任何数据：\nERROR: value \"a &amp; b\" <i>too long</i>"),
        QStringLiteral("<html><body><p>x &lt; y</p></body></html>"),
    };
    for (const BoxCase& box : boxes) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(box.name) + ": " + text.toStdString());
            const SeenMessageBox seen = ReadMessageBox([&] { box.show(text); }, box.answer);
            ASSERT_TRUE(seen.shown);
            EXPECT_EQ(seen.text, text);
            EXPECT_EQ(seen.textFormat, Qt::PlainText);
            EXPECT_EQ(seen.labelText, text);
            EXPECT_EQ(seen.labelFormat, Qt::PlainText);
        }
    }
}

}  // namespace
