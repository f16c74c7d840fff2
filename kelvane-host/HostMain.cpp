// kelvane-host: the demo host. Opens (or creates) a reserves database and either shows the main
// window or calls the split plug-in for one unit straight away.
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>

#include "database/ServerText.h"
#include "database/SqlLiteralQuoting.h"
#include "kelvane-host/DatabaseFiles.h"
#include "kelvane-host/DialogScreenshot.h"
#include "kelvane-host/HostOptions.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "platform/ClientDataSet.h"
#include "platform/EventDispatch.h"

namespace {

constexpr const char* kAppTitle = "储量计算单元拆分演示";

void RequireUnit(HostSession& host, const std::string& unit) {
    platform::ClientDataSet found("unit");
    const QString packet = host.Data().RunSQL(
        host.Data().ContextRec()->QueryContextNo,
        "SELECT JSDY_ID FROM AJCL41A WHERE JSDY_ID = " + database::SqlLiteralQuoting(unit), true);
    if (!packet.isEmpty()) found.SetXMLData(packet.toStdString());
    if (!found.Active() || found.RecordCount() == 0) {
        throw std::runtime_error("计算单元“" + unit + "”不在数据库“" +
                                 database::ServerForDisplay(host.DatabasePath()) +
                                 "”的 AJCL41A 中");
    }
}

int RunUnit(HostSession& host, PlugInModule& module, const std::string& unit,
            const std::optional<std::string>& screenshotFile) {
    RequireUnit(host, unit);
    module.Entry();  // a module that cannot be loaded is reported as such, not as a plug-in error
    std::optional<DialogScreenshot> screenshot;
    if (screenshotFile) screenshot.emplace(*screenshotFile);
    std::int32_t result = 0;
    try {
        result = CallPlugIn(module, host, unit, nullptr);
    } catch (...) {
        std::cerr << "kelvane-host: 拆分插件出错："
                  << platform::ExceptionMessage(std::current_exception()).toStdString()
                  << std::endl;
        return kExitFailure;
    }
    if (screenshot) {
        if (!screenshot->Problem().empty())
            std::cerr << "kelvane-host: " << screenshot->Problem() << std::endl;
        if (!screenshot->Taken()) {
            if (screenshot->Problem().empty())
                std::cerr << "kelvane-host: 插件未显示对话框，没有截图" << std::endl;
            return kExitFailure;
        }
    }
    if (result != 1) {
        std::cerr << "kelvane-host: 插件返回了 " << result << "（应为 1）" << std::endl;
        return kExitPlugInResult;
    }
    return kExitOk;
}

int Run(const Options& options, const char* program) {
    if (options.createDb) {
        CreateDatabaseFile(*options.createDb, options.demoData);
        std::cout << "已创建储量数据库：" << database::ServerForDisplay(*options.createDb)
                  << std::endl;
        return kExitOk;
    }

    // The database is settled before any window system is needed, so a wrong file is reported
    // the same way with or without a display.
    QCoreApplication::setApplicationName("kelvane-host");
    std::string databasePath;
    if (options.db) {
        databasePath = *options.db;
        OpenOrCreateDatabase(databasePath);
    } else {
        databasePath = PrepareDemoDatabase();
    }

#if defined(Q_OS_LINUX)
    // Without a display Qt would abort; say so instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        throw std::runtime_error(
            "没有可用的显示（DISPLAY 为空）；可用 xvfb-run -a 启动，或设置 "
            "QT_QPA_PLATFORM=offscreen");
    }
#endif
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(program), nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));

    HostSession host(databasePath, kAppTitle);
    PlugInModule module(options.plugin ? *options.plugin : DefaultPlugInPath());
    if (options.unit) return RunUnit(host, module, *options.unit, options.screenshot);

    HostWindow window(host, module);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "kelvane-host: " << e.what() << "\n\n" << kUsage;
        return kExitUsage;
    }
    if (options.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    try {
        return Run(options, argv[0]);
    } catch (...) {
        std::cerr << "kelvane-host: "
                  << platform::ExceptionMessage(std::current_exception()).toStdString()
                  << std::endl;
        return kExitFailure;
    }
}
