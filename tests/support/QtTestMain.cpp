// Every test program runs its tests inside one QApplication on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>

#include "support/QuietOffscreen.h"

int main(int argc, char** argv) {
    auto setDefault = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
    };
    // A screen the size of a desk's (Qt's offscreen default is 800 x 800), which the windows fit.
    setDefault("QT_QPA_PLATFORM", "offscreen:configfile=" KELVANE_OFFSCREEN_DESK);
    setDefault("XDG_RUNTIME_DIR", KELVANE_RUNTIME_DIR);
    setDefault("KELVANE_PLUGIN", KELVANE_PLUGIN_PATH);
    setDefault("LANG", "zh_CN.UTF-8");
    // The windows keep their places in the user's settings: a test's go to the build folder.
    setDefault("XDG_CONFIG_HOME", KELVANE_RUNTIME_DIR "/config");
    InstallQuietOffscreenNotes();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
