// A witness of what the demo host puts on a screen, preloaded into it (LD_PRELOAD): each window
// the host shows is written to stderr as "witness: window <object name>: <its texts>" and
// "witness: title of window <object name>: <its caption>", each message box as
// "witness: box title: <its caption>" and "witness: box: <its text>", and the box is then closed
// as a user would, so the host goes on. A host that is still running after a minute is ended with code 72.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

constexpr int kStillRunning = 72;

void Say(const QString& line) {
    std::fprintf(stderr, "witness: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

class ScreenWitness : public QObject {
public:
    ScreenWitness() : QObject(qApp) {
        qApp->installEventFilter(this);
        QTimer::singleShot(60000, this, [] {
            Say("the host still runs");
            std::_Exit(kStillRunning);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !widget || !widget->isWindow()) return false;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            Say("box title: " + box->windowTitle());
            Say("box: " + box->text());
            QTimer::singleShot(100, box, [box] { box->done(QMessageBox::Ok); });
            return false;
        }
        QStringList texts;
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        for (const QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
        Say("window " + widget->objectName() + ": " + texts.join(" | "));
        Say("title of window " + widget->objectName() + ": " + widget->windowTitle());
        return false;
    }
};

void StartScreenWitness() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) new ScreenWitness;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartScreenWitness)
