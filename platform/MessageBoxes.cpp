// Platform stand-in: the standard error box and the confirmation dialog (MessageDlg).
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

ErrorBoxHook g_errorHook;
ConfirmHook g_confirmHook;

QWidget* BoxParent() {
    return QApplication::activeModalWidget();
}

}  // namespace

void SetErrorBoxHook(ErrorBoxHook hook) {
    g_errorHook = std::move(hook);
}
void SetConfirmHook(ConfirmHook hook) {
    g_confirmHook = std::move(hook);
}

void ShowErrorBox(const QString& text) {
    if (g_errorHook) {
        g_errorHook(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, BoxParent());
    box.setObjectName("ErrorBox");
    box.exec();
}

bool Confirm(const QString& text) {
    if (g_confirmHook) return g_confirmHook(text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, BoxParent());
    box.setObjectName("ConfirmBox");
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace platform
