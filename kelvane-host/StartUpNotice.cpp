// The opening note and the start-up failure box of the demo host.
#include "kelvane-host/StartUpNotice.h"

#include <iostream>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QWindow>

#include "platform/MessageBoxes.h"

bool ShownOnAScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

OpeningNotice::OpeningNotice() {
    if (!ShownOnAScreen()) return;
    window_ = new QLabel(QStringLiteral("正在打开储量数据库，请稍候……"));
    window_->setObjectName("opening_notice");
    window_->setWindowTitle(platform::BoxTitle());
    window_->setTextFormat(Qt::PlainText);
    window_->setAlignment(Qt::AlignCenter);
    window_->setMargin(24);
    window_->show();
    // The opening that follows blocks the event loop: the note is drawn first. A window system
    // that never exposes it is not waited for long.
    const QDeadlineTimer deadline(1000);
    while (!(window_->windowHandle() && window_->windowHandle()->isExposed()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window_->repaint();
    QCoreApplication::processEvents();
}

OpeningNotice::~OpeningNotice() {
    delete window_;
}

void ReportStartUpFailure(const QString& message) {
    std::cerr << "kelvane-host: " << message.toStdString() << std::endl;
    if (ShownOnAScreen()) platform::ShowErrorBox(message);
}
