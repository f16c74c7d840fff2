// A window's place and first size within the available area of the screen it is on.
#include "platform/ScreenFit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The window with its frame: a window not yet framed by the window manager is taken as it is.
QRect Frame(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    return frame.isValid() ? frame : window.geometry();
}

}  // namespace

QPoint PlaceWithin(const QRect& frame, const QRect& available) {
    const auto axis = [](int start, int length, int areaStart, int areaLength) {
        if (length >= areaLength) return areaStart;
        return std::clamp(start, areaStart, areaStart + areaLength - length);
    };
    return {axis(frame.left(), frame.width(), available.left(), available.width()),
            axis(frame.top(), frame.height(), available.top(), available.height())};
}

void KeepOnScreen(QWidget& window) {
    const QRect available = AvailableArea(window);
    if (!available.isValid()) return;
    const QRect frame = Frame(window);
    const QPoint place = PlaceWithin(frame, available);
    if (place != frame.topLeft()) window.move(place);
}

void FitFirstSizeToScreen(QWidget& window) {
    const QRect available = AvailableArea(window);
    if (!available.isValid()) return;
    const int width = std::min(window.width(), available.width() * 9 / 10);
    const int height = std::min(window.height(), available.height() * 9 / 10);
    if (width != window.width() || height != window.height()) window.resize(width, height);
    KeepOnScreen(window);
}

}  // namespace platform
