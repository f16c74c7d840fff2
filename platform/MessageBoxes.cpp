// Platform stand-in: the standard error box and the confirmation dialog (MessageDlg).
#include "MessageBoxes.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "platform/MissingQtChineseTexts.h"

namespace platform {
namespace {

ErrorBoxHook g_errorHook;
ErrorBoxHook g_informationHook;
ConfirmHook g_confirmHook;
WarningBoxHook g_warningHook;
QString g_productName;

QWidget* BoxParent() {
    return QApplication::activeModalWidget();
}

// Shows a box and gives the button pressed. Its text is shown as it stands: a unit ID or a
// database's message may hold "<b>" or "&amp;", which are characters here, not markup.
int ExecBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            const char* objectName,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, BoxTitle(), QString(), buttons, BoxParent());
    box.setObjectName(QLatin1String(objectName));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

void SetProductName(const QString& name) {
    g_productName = name;
}

// A box carries the caption of the window it stands over. The application's display name is not
// the product's name: a host that set one would have it appended to every caption by the window
// system, so the host names its product here instead.
QString BoxTitle() {
    const QWidget* over = QApplication::activeModalWidget();
    if (!over) over = QApplication::activeWindow();
    if (over && !over->windowTitle().isEmpty()) return over->windowTitle();
    if (!g_productName.isEmpty()) return g_productName;
    return QApplication::applicationDisplayName();
}

void SetErrorBoxHook(ErrorBoxHook hook) {
    g_errorHook = std::move(hook);
}
void SetInformationBoxHook(ErrorBoxHook hook) {
    g_informationHook = std::move(hook);
}
void SetConfirmHook(ConfirmHook hook) {
    g_confirmHook = std::move(hook);
}
void SetWarningBoxHook(WarningBoxHook hook) {
    g_warningHook = std::move(hook);
}

void ShowWarningBox(const QString& text) {
    if (g_warningHook) {
        g_warningHook(text);
        return;
    }
    ExecBox(QMessageBox::Warning, text, QMessageBox::Ok, "WarningBox");
}

void ShowErrorBox(const QString& text) {
    if (g_errorHook) {
        g_errorHook(text);
        return;
    }
    ExecBox(QMessageBox::Critical, text, QMessageBox::Ok, "ErrorBox");
}

void ShowInformationBox(const QString& text) {
    if (g_informationHook) {
        g_informationHook(text);
        return;
    }
    ExecBox(QMessageBox::Information, text, QMessageBox::Ok, "InformationBox");
}

bool Confirm(const QString& text) {
    if (g_confirmHook) return g_confirmHook(text);
    return ExecBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, "ConfirmBox",
                   QMessageBox::No) == QMessageBox::Yes;
}

bool InstallQtChineseTranslation() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    const bool translatedAlready =
        QCoreApplication::translate("QPlatformTheme", "OK") != QLatin1String("OK") ||
        QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes");
    if (translatedAlready) return true;
    auto* translator = new QTranslator(application);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Installed last, so looked up first, for the few names Qt's translation lacks.
    QCoreApplication::installTranslator(new MissingQtChineseTexts(application));
    return true;
}

}  // namespace platform
