// What a user reads in Qt's file dialog once the Chinese translation is installed: the kind of a
// folder and the column heads, in Chinese. (A file's kind is its MIME type's comment, which the
// system's MIME database words in the user's language.)
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTemporaryDir>

#include "platform/MessageBoxes.h"

namespace {

TEST(FileDialogTexts, NamesKindsAndColumnsInChinese) {
    ASSERT_TRUE(platform::InstallQtChineseTranslation())
        << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("年报"));

    QFileDialog dialog(nullptr, "打开储量数据库文件", folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QAbstractFileIconProvider* kinds = dialog.iconProvider();
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->type(QFileInfo(QDir(folder.path()).filePath("年报"))), "文件夹");

    const auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const struct {
        int column;
        const char* head;
    } heads[] = {{0, "名称"}, {1, "大小"}, {2, "类型"}, {3, "修改日期"}};
    for (const auto& [column, head] : heads)
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), head) << column;
}

}  // namespace
