/*
 * Loads the plug-in and runs its entry point on the test's own thread. That call is expected to
 * block while the modal dialog is open, so Run starts two timers first and the dialog's event loop
 * delivers them: one finds the dialog and runs the script on it, the other closes it when time is
 * up. MessageLog puts itself in place of the platform's boxes, so that none of them waits for a
 * user.
 */
#include "PlugInHost.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "kelvane-host/PlugInLoader.h"
#include "platform/MessageBoxes.h"
#include "platform/ReasonBox.h"

namespace {

std::string PlugInPath() {
    const char* path = std::getenv("KELVANE_PLUGIN");
    if (!path) throw std::runtime_error("KELVANE_PLUGIN is not set");
    return path;
}

}  // namespace

TLoadDllPlugIn LoadPlugInEntry() {
    static PlugInModule module(PlugInPath());
    return module.Entry();
}

MessageLog::MessageLog() {
    // The hooks keep this, so the log must stay alive and in place while boxes can open. The
    // answer is read when the question comes, so a script can change it between two questions.
    platform::SetErrorBoxHook([this](const QString& text) { errors << text; });
    platform::SetInformationBoxHook([this](const QString& text) { notices << text; });
    platform::SetWarningBoxHook([this](const QString& text) { warnings << text; });
    platform::SetConfirmHook([this](const QString& text) {
        questions << text;
        return answer;
    });
    platform::SetReasonHook([this](const QString& text, bool required) {
        reasonQuestions << text;
        reasonRequired << required;
        return reason;
    });
}

MessageLog::~MessageLog() {
    platform::SetErrorBoxHook(nullptr);
    platform::SetInformationBoxHook(nullptr);
    platform::SetWarningBoxHook(nullptr);
    platform::SetConfirmHook(nullptr);
    platform::SetReasonHook(nullptr);
}

PlugInHost::PlugInHost(const std::string& dbPath, std::unique_ptr<Tdm_Data> data)
    : dbPath_(dbPath), data_(std::move(data)) {
    if (!data_) data_ = std::make_unique<Tdm_Data>();
    data_->Connect(dbPath_);
    context_ = std::make_unique<THostContext>(data_.get());
}

PlugInHost::~PlugInHost() = default;

std::unique_ptr<PlugInHost> PlugInHost::Scripted(const std::string& dbPath,
                                                 ScriptedHost*& scripted) {
    auto data = std::make_unique<ScriptedHost>();
    scripted = data.get();
    return std::make_unique<PlugInHost>(dbPath, std::move(data));
}

namespace {

// A box open above the dialog is itself the active modal widget; the result is then null, and
// neither timer acts on the dialog beneath it.
QDialog* ShownDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->objectName() == "fm_Kelvane" && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

int PlugInHost::Run(const std::string& unitId, const std::function<void(QDialog&)>& script,
                    TLoadDllPlugIn entry) {
    if (!entry) entry = LoadPlugInEntry();
    context_->SetCurrentUnit(unitId);
    TStringList parameters{"AppServer=" + dbPath_, "AppTitle=测试宿主"};
    shown_ = false;
    watchdogFired_ = false;

    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* dialog = ShownDialog();
        if (!dialog || shown_) return;
        // Both steps come before the script: waiting for the window and working the dialog can
        // process events, and another tick would start the script a second time inside the first.
        shown_ = true;
        poll.stop();
        // Focus only moves inside an active window; the user's first click would make it so.
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog)) ADD_FAILURE() << "the dialog never became active";
        // An exception must not unwind through Qt's event loop, so it ends here as a test failure.
        try {
            script(*dialog);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "scripted user raised: " << e.what();
        }
        // A script that returned without closing leaves the dialog to the watchdog's close.
        if (ShownDialog() == dialog) dialog->done(QDialog::Rejected);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired_ = true;
        if (QDialog* dialog = ShownDialog()) dialog->done(QDialog::Rejected);
    });
    poll.start();
    watchdog.start(60000);
    return entry(&application_, 0, 0, &parameters, context_.get());
}
