// The save-file, print and notice boxes of the demo host, each with its test seam.
#include "kelvane-host/FileAndPrintDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/MessageBoxes.h"

namespace host_dialogs {
namespace {

// Asks the user for a file name or a printer, or tells them something, in a modal box that blocks
// until it is answered. Each function first looks at its hook here and, if one is set, returns
// without building a box. The hooks are shared by the whole program and stay set until they are
// replaced or cleared with nullptr.
SaveFileNameHook g_saveFileNameHook;
PrintSetupHook g_printSetupHook;
NoticeHook g_noticeHook;

}  // namespace

void SetSaveFileNameHook(SaveFileNameHook hook) {
    g_saveFileNameHook = std::move(hook);
}
void SetPrintSetupHook(PrintSetupHook hook) {
    g_printSetupHook = std::move(hook);
}
void SetNoticeHook(NoticeHook hook) {
    g_noticeHook = std::move(hook);
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedName,
                        const QString& filter, const QString& suffix) {
    // The hook sees neither filter nor suffix, and its answer is returned as it is, so it must
    // supply the complete path itself.
    if (g_saveFileNameHook) return g_saveFileNameHook(caption, suggestedName);
    QFileDialog dialog(parent, caption, QDir::current().filePath(suggestedName), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool AskPrintSetup(QPrinter& printer, QWidget* parent) {
    if (g_printSetupHook) return g_printSetupHook(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void ShowNotice(const QString& text) {
    if (g_noticeHook) {
        g_noticeHook(text);
        return;
    }
    QWidget* over = QApplication::activeModalWidget();
    // With no modal box open, the notice belongs to the active window; with neither, it has no
    // parent.
    if (!over) over = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Information, platform::BoxTitle(), text, QMessageBox::Ok, over);
    box.setObjectName("NoticeBox");
    box.setTextFormat(Qt::PlainText);  // unit IDs as they are stored, never as markup
    box.exec();
}

}  // namespace host_dialogs
