// The split dialog's own question, asked through the real plug-in under a host that loaded no Qt
// translation: Chinese captions, default 否, the dialog's caption on the box, and 否 keeps the
// dialog open.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

TEST(DialogMessageBox, AbandoningAsksInChineseWithNoAsTheDefault) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_005", "ABCDE");
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2024", std::vector<std::string>(9, "1"));
    PlugInHost host(db.Path());

    QStringList captions;
    QString defaultCaption, title, question;
    bool stillOpen = false;
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no question is shown";
                return;
            }
            title = box->windowTitle();
            question = box->text();
            for (QAbstractButton* button : box->buttons()) captions << button->text();
            if (box->defaultButton()) defaultCaption = box->defaultButton()->text();
            box->button(QMessageBox::No)->click();
        });
        DialogDriver driver(dialog);
        driver.Click("btn_drop");
        stillOpen = dialog.isVisible();
        driver.Click("btn_cancle");
    });

    EXPECT_EQ(question, "确定要放弃拆分操作吗？");
    EXPECT_EQ(title, "拆分计算单元");
    EXPECT_TRUE(captions.contains("是(&Y)")) << captions.join(' ').toStdString();
    EXPECT_TRUE(captions.contains("否(&N)")) << captions.join(' ').toStdString();
    EXPECT_EQ(defaultCaption, "否(&N)");
    EXPECT_TRUE(stillOpen);
}

}  // namespace
