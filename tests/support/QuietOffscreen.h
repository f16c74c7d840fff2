#pragma once
// The offscreen platform reports what it cannot do (raise a window, grab the keyboard) on every
// modal dialog; those lines only bury the output that matters. Every other message still goes to
// the handler that was installed before, or to stderr when there was none.
#include <cstdio>

#include <QString>
#include <QtGlobal>

inline void InstallQuietOffscreenNotes() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith("This plugin does not support")) return;
            if (previous)
                previous(type, context, text);
            else
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
}
