// kelvane-host: the demo host. Opens (or creates) a reserves database and either shows the main
// window or calls the split plug-in for one unit straight away.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <QApplication>

#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "database/SqlLiteralQuoting.h"
#include "host/HostQuery.h"
#include "kelvane-host/DatabaseFiles.h"
#include "kelvane-host/DialogScreenshot.h"
#include "kelvane-host/HistoryCommands.h"
#include "kelvane-host/ProposalCommands.h"
#include "kelvane-host/PeriodReportCommand.h"
#include "kelvane-host/HostOptions.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PacketCommands.h"
#include "kelvane-host/PlugInLoader.h"
#include "kelvane-host/RuntimeFolder.h"
#include "kelvane-host/StartUpNotice.h"
#include "platform/ClientDataSet.h"
#include "platform/EventDispatch.h"
#include "platform/MessageBoxes.h"

namespace {

constexpr const char* kAppTitle = "储量计算单元拆分演示";

void RequireUnit(HostSession& host, const std::string& unit) {
    platform::ClientDataSet found("unit");
    LoadQuery(host.Data(), host.Data().ContextRec()->QueryContextNo,
              "SELECT JSDY_ID FROM AJCL41A WHERE JSDY_ID = " + database::SqlLiteralQuoting(unit),
              found);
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

// No advice to run without a screen (offscreen): a window no one sees waits for ever.
constexpr const char* kDisplayAdvice =
    "请在图形桌面的终端中启动（经 ssh 时用 ssh -X），脚本中可用 xvfb-run -a 提供虚拟显示。"
    "以下命令不需要显示：--history、--report、--undo-split、--upgrade-db、--verify-history、"
    "--set-policy、--show-policy、--pending、--approve-split、--reject-split、--create-db、--packet、"
    "--show-packet、--help、--version。"
    "未打开或建立任何数据库。";

// Without a display Qt aborts the process; say so instead, and before any database is touched.
bool DisplayIsSet() {
#if defined(Q_OS_LINUX)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::cerr << "kelvane-host: 没有可用的显示（DISPLAY 为空）；" << kDisplayAdvice
                  << std::endl;
        return false;
    }
#endif
    return true;
}

// Qt ends the process with a fatal message when the display named cannot be reached (a stale
// DISPLAY after ssh, a stopped Xvfb). While the application object connects, Qt's messages are
// held back: a fatal one ends the process with a clear message and its own exit code, the others
// are passed on once the connection stands.
QStringList g_heldQtMessages;

void HoldQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        g_heldQtMessages << text;
        return;
    }
    // Qt's own lines (plug-in names, "Reinstalling the application may fix this problem") are
    // not passed on: they name no cause a user can act on.
    Q_UNUSED(text);
    std::cerr << "kelvane-host: 无法连接显示“" << qEnvironmentVariable("DISPLAY").toStdString()
              << "”；" << kDisplayAdvice << std::endl;
    std::_Exit(kExitNoDisplay);
}

class ConnectedApplication {
public:
    ConnectedApplication(int& argc, char** argv) : app_(argc, argv) {
        qInstallMessageHandler(hold_.previous);
        for (const QString& held : g_heldQtMessages) qWarning().noquote() << held;
        g_heldQtMessages.clear();
    }
    int Exec() { return app_.exec(); }

private:
    struct HeldMessages {
        HeldMessages() : previous(qInstallMessageHandler(HoldQtMessage)) {}
        QtMessageHandler previous;
    };
    HeldMessages hold_;  // made before the application object, which connects to the display
    QApplication app_;
};

int Run(const Options& options, const char* program) {
    // The name the data folder is found by, also for a demo database that --packet makes.
    QCoreApplication::setApplicationName("kelvane-host");
    // Packet diagnostics need neither a window nor the plug-in.
    if (options.showPacket) return ShowPacketFile(*options.showPacket, std::cout, std::cerr);
    // Without --db these read the database a plain start opens. Their output alone goes to
    // standard output: which database that is, and a new demo database, are said on stderr.
    const auto commandDatabase = [&options] {
        if (options.db) return *options.db;
        const std::string db = StartDatabase(std::nullopt, std::cerr);
        std::cerr << "kelvane-host: 数据库：" << database::ServerForDisplay(db) << std::endl;
        return db;
    };
    if (options.packet) return WriteQueryPacket(commandDatabase(), *options.packet, std::cout);
    if (options.history && options.pdf) {
        // Fonts and a PDF writer need a GUI application, a display they do not.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int guiArgc = 1;
        char* guiArgv[] = {const_cast<char*>(program), nullptr};
        const QGuiApplication gui(guiArgc, guiArgv);
        return SaveLineageReport(commandDatabase(), *options.history, *options.pdf, std::cout,
                                 std::cerr);
    }
    if (options.report) {
        const history::Period period{options.field.value_or(""), options.from.value_or(""),
                                     options.to.value_or("")};
        if (!options.pdf) return PrintPeriodReport(commandDatabase(), period, options.csv, std::cout);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int guiArgc = 1;
        char* guiArgv[] = {const_cast<char*>(program), nullptr};
        const QGuiApplication gui(guiArgc, guiArgv);
        return SavePeriodReport(commandDatabase(), period, *options.pdf, std::cout);
    }
    if (options.history)
        return PrintLineage(commandDatabase(), *options.history, options.csv, std::cout, std::cerr);
    if (options.undoSplit) {
        // On a terminal the user is asked first, unless told not to; a script is not.
        const bool askFirst = !options.yes && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        return UndoNewestSplit(commandDatabase(), *options.undoSplit, options.dryRun, askFirst,
                               options.reason, std::cin, std::cout, std::cerr);
    }
    if (options.pending) return ListPendingProposals(commandDatabase(), std::cout);
    if (options.approveSplit) {
        const bool askFirst = !options.yes && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        return ApproveProposalCommand(commandDatabase(), *options.approveSplit, options.reason,
                                      options.yes, askFirst, std::cin, std::cout, std::cerr);
    }
    if (options.rejectSplit)
        return RejectProposalCommand(commandDatabase(), *options.rejectSplit, *options.reason,
                                     std::cout, std::cerr);
    if (options.upgradeDb) return UpgradeDatabase(commandDatabase(), std::cout);
    if (options.showPolicy) return ShowPolicy(commandDatabase(), std::cout);
    if (options.setPolicy && !options.createDb)
        return SetPolicy(commandDatabase(), *options.setPolicy, std::cout);
    if (options.verifyHistory)
        return VerifyHistoryChain(commandDatabase(), options.head, std::cout, std::cerr);
    if (options.createDb) {
        CreateDatabaseFile(*options.createDb, options.demoData);
        std::cout << "已创建储量数据库：" << database::ServerForDisplay(*options.createDb)
                  << std::endl;
        if (options.setPolicy) return SetPolicy(*options.createDb, *options.setPolicy, std::cout);
        return kExitOk;
    }

    // Every other mode shows a window: the display is settled before any database is opened or
    // created, so a missing display leaves no new file behind.
    if (!DisplayIsSet()) return kExitNoDisplay;
    ProvideRuntimeFolder();
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(program), nullptr};
    ConnectedApplication app(qtArgc, qtArgv);
    // Boxes that stand over no window carry the product's name, not the program's file name.
    platform::SetProductName(QString::fromUtf8(kAppTitle));
    // No application display name: the window system would append it to every caption, the split
    // dialog's "拆分计算单元" included.
    if (!platform::InstallQtChineseTranslation())
        std::cerr << "kelvane-host: 未找到 Qt 的中文翻译（Debian 软件包 qt6-translations-l10n），"
                     "提示框的按钮将显示英文"
                  << std::endl;

    // Until a window stands, a failure is shown in a box as well: the user started a window.
    std::unique_ptr<HostSession> host;
    try {
        const OpeningNotice notice;
        std::unique_ptr<ReservesDatabase> opened;
        const std::string server = StartDatabase(options.db, std::cout, &opened);
        host = std::make_unique<HostSession>(server, kAppTitle, std::move(opened));
    } catch (...) {
        ReportStartUpFailure(platform::ExceptionMessage(std::current_exception()));
        return kExitFailure;
    }
    PlugInModule module(options.plugin ? *options.plugin : DefaultPlugInPath());
    if (options.unit) return RunUnit(*host, module, *options.unit, options.screenshot);

    HostWindow window(*host, module);
    window.show();
    return app.Exec();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "kelvane-host: " << e.what() << "\n" << UsageHint();
        return kExitUsage;
    }
    if (options.help) {
        std::cout << UsageText();
        return kExitOk;
    }
    if (options.version) {
        std::cout << VersionText();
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
