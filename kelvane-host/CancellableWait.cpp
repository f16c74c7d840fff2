// A wait the user can cancel, for work that talks to a server.
#include "kelvane-host/CancellableWait.h"

#include <exception>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "platform/BusyCursor.h"

namespace {

std::function<void(QWidget&)> g_waitBoxHook;

// Shared by the caller and the thread. finished and loop are touched on the user interface's
// thread only; failure is written by the thread before it posts that it finished.
struct WaitState {
    std::function<void()> work;
    std::exception_ptr failure;
    bool finished = false;
    QEventLoop* loop = nullptr;
};

}  // namespace

void SetWaitBoxHook(std::function<void(QWidget& box)> hook) {
    g_waitBoxHook = std::move(hook);
}

bool WaitCancellably(QWidget* parent, const QString& what, std::function<void()> work) {
    auto state = std::make_shared<WaitState>();
    state->work = std::move(work);
    const platform::BusyCursor busy;
    QEventLoop loop;
    state->loop = &loop;

    // Modal from the start: nothing else is started in the window while it waits.
    QProgressDialog box(what, QStringLiteral("取消"), 0, 0, parent);
    box.setObjectName("wait_box");
    box.setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    bool cancelled = false;
    QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });

    std::thread([state] {
        try {
            state->work();
        } catch (...) {
            state->failure = std::current_exception();
        }
        // What work leaves is dropped here, on its own thread, also after a cancel.
        state->work = nullptr;
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [state] {
                    state->finished = true;
                    if (state->loop) state->loop->quit();
                },
                Qt::QueuedConnection);
    }).detach();

    box.show();
    if (g_waitBoxHook) QTimer::singleShot(0, &box, [&box] { g_waitBoxHook(box); });
    if (!state->finished) loop.exec();
    state->loop = nullptr;
    if (cancelled && !state->finished) return false;
    if (state->failure) std::rethrow_exception(state->failure);
    return true;
}
