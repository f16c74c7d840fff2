// Every test program runs its tests inside one QApplication on the offscreen platform.
#include <cstdio>

#include <gtest/gtest.h>
#include <QApplication>

namespace {

// The offscreen platform reports what it cannot do (raise a window, grab the keyboard) on every
// modal dialog; those lines only hide the test output that matters.
QtMessageHandler g_previousHandler = nullptr;

void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith("This plugin does not support")) return;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
    auto setDefault = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("XDG_RUNTIME_DIR", KELVANE_RUNTIME_DIR);
    setDefault("KELVANE_PLUGIN", KELVANE_PLUGIN_PATH);
    setDefault("LANG", "zh_CN.UTF-8");
    g_previousHandler = qInstallMessageHandler(QuietOffscreenNotes);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
