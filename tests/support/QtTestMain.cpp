// Every test program runs its tests inside one QApplication on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>

#include "support/QuietOffscreen.h"

int main(int argc, char** argv) {
    auto setDefault = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("XDG_RUNTIME_DIR", KELVANE_RUNTIME_DIR);
    setDefault("KELVANE_PLUGIN", KELVANE_PLUGIN_PATH);
    setDefault("LANG", "zh_CN.UTF-8");
    InstallQuietOffscreenNotes();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
