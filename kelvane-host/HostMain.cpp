// kelvane-host: the demo host. Opens (or creates) a reserves database and either shows the main
// window or calls the split plug-in for one unit straight away.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>

#include "database/ReservesDatabase.h"
#include "database/SqlLiteralQuoting.h"
#include "kelvane-host/DemoData.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "platform/ClientDataSet.h"
#include "platform/EventDispatch.h"

namespace {

constexpr const char* kAppTitle = "储量计算单元拆分演示";

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,
    kExitUsage = 2,
    kExitPlugInResult = 3,  // the plug-in returned something other than 1
};

constexpr const char* kUsage =
    "用法：kelvane-host [选项]\n"
    "  （无选项）          打开用户数据文件夹中的演示数据库；首次启动时创建并填入演示数据\n"
    "  --db PATH           使用 PATH 处的储量数据库；新文件只建表结构，不含数据\n"
    "  --create-db PATH    在新文件 PATH 中建立表结构后退出（PATH 已存在时报错）\n"
    "  --demo-data         与 --create-db 同用：同时填入演示数据\n"
    "  --unit ID           与 --db 同用：不打开主窗口，直接为计算单元 ID 调用拆分插件\n"
    "  --screenshot FILE   与 --unit 同用：选中单元节点后把插件对话框截图存为 PNG 文件，\n"
    "                      然后按“返回”关闭对话框\n"
    "  --plugin PATH       从 PATH 加载插件（默认：程序目录的 ../lib/KelvaneA.so，\n"
    "                      其次为程序旁的 KelvaneA.so）\n"
    "  -h, --help          显示本说明\n"
    "退出码：0 成功；1 出错；2 命令行有误；3 插件的返回值不是 1\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::optional<std::string> db;
    std::optional<std::string> createDb;
    std::optional<std::string> unit;
    std::optional<std::string> plugin;
    std::optional<std::string> screenshot;
    bool demoData = false;
    bool help = false;
};

std::optional<std::string>* ValueOption(Options& options, std::string_view name) {
    if (name == "--db") return &options.db;
    if (name == "--create-db") return &options.createDb;
    if (name == "--unit") return &options.unit;
    if (name == "--plugin") return &options.plugin;
    if (name == "--screenshot") return &options.screenshot;
    return nullptr;
}

// Accepts "--name value" and "--name=value". Qt's own options are not taken: the platform is
// chosen through QT_QPA_PLATFORM.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (name == "--demo-data") {
            if (equals != std::string_view::npos) throw UsageError("--demo-data 不带值");
            options.demoData = true;
        } else if (std::optional<std::string>* slot = ValueOption(options, name)) {
            std::string value;
            if (equals != std::string_view::npos) {
                value = std::string(arg.substr(equals + 1));
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                throw UsageError(std::string(name) + " 缺少值");
            }
            if (value.empty()) throw UsageError(std::string(name) + " 的值不能为空");
            if (slot->has_value()) throw UsageError(std::string(name) + " 只能给出一次");
            *slot = std::move(value);
        } else if (arg.starts_with("-")) {
            throw UsageError("未知选项 " + std::string(arg));
        } else {
            throw UsageError("多余的参数 " + std::string(arg));
        }
    }
    if (options.help) return options;
    if (options.createDb && (options.db || options.unit || options.plugin || options.screenshot))
        throw UsageError("--create-db 只能与 --demo-data 同用");
    if (options.demoData && !options.createDb)
        throw UsageError("--demo-data 需与 --create-db 同用");
    if (options.unit && !options.db) throw UsageError("--unit 需与 --db 同用");
    if (options.screenshot && !options.unit) throw UsageError("--screenshot 需与 --unit 同用");
    return options;
}

bool HasContent(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (!exists) return false;
    const auto size = std::filesystem::file_size(path, error);
    // Something that is there but has no size (a folder, a device) is opened and refused.
    return error || size > 0;
}

// The database layer's message, with the file named when the message does not name it already.
std::string NamingPath(const std::string& prefix, const std::string& path,
                       const std::string& what) {
    if (what.find(path) != std::string::npos) return prefix + what;
    return prefix + "“" + path + "”：" + what;
}

// A file with content must already be a reserves database: it is opened as such and never
// given a schema, so a wrong file stays as it was.
void OpenOrCreateDatabase(const std::string& path) {
    const bool existing = HasContent(path);
    try {
        OpenReservesDatabase(path, existing ? ReservesDatabase::OpenMode::Existing
                                            : ReservesDatabase::OpenMode::OpenOrCreate);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            NamingPath(existing ? "无法打开数据库：" : "无法建立数据库：", path, e.what()));
    }
}

// Creates a new database file; with demo data, a failure while filling removes the half-filled
// file again.
void CreateDatabaseFile(const std::string& path, bool demoData) {
    std::error_code error;
    if (std::filesystem::exists(path, error) || std::filesystem::is_symlink(path, error))
        throw std::runtime_error("“" + path + "”已存在，未做任何改动");
    std::unique_ptr<ReservesDatabase> db;
    try {
        db = OpenReservesDatabase(path, ReservesDatabase::OpenMode::CreateEmpty);
    } catch (const std::exception& e) {
        // The file was not there a moment ago: whatever the failed creation left is ours.
        std::filesystem::remove(path, error);
        throw std::runtime_error(NamingPath("无法建立数据库：", path, e.what()));
    }
    if (!demoData) return;
    try {
        LoadDemoData(*db);
    } catch (const std::exception& e) {
        db.reset();
        std::filesystem::remove(path, error);
        throw std::runtime_error("无法填入演示数据，“" + path + "”已删除：" + e.what());
    }
}

void RemoveWithJournals(const std::string& path) {
    std::error_code error;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, error);
}

// The demo database in the user's data folder. The first start builds it under a temporary name
// and renames it at the end, so an interrupted first start never leaves a half-filled database
// that later starts would take for a complete one.
std::string PrepareDemoDatabase() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("无法创建数据文件夹“" + folder.toStdString() + "”");
    const std::string path = QDir(folder).filePath("demo.db").toStdString();
    if (HasContent(path)) {
        OpenOrCreateDatabase(path);
        return path;
    }
    const std::string building = path + ".new";
    // Journals left by an interrupted start would be replayed into the fresh file.
    RemoveWithJournals(building);
    RemoveWithJournals(path);
    CreateDatabaseFile(building, true);
    std::error_code error;
    std::filesystem::rename(building, path, error);
    if (error) {
        const std::string reason = error.message();
        RemoveWithJournals(building);
        throw std::runtime_error("无法建立演示数据库“" + path + "”：" + reason);
    }
    std::cout << "已创建演示数据库：" << path << std::endl;
    return path;
}

void RequireUnit(HostSession& host, const std::string& unit) {
    platform::ClientDataSet found("unit");
    const QString packet = host.Data().RunSQL(
        host.Data().ContextRec()->QueryContextNo,
        "SELECT JSDY_ID FROM AJCL41A WHERE JSDY_ID = " + database::SqlLiteralQuoting(unit), true);
    if (!packet.isEmpty()) found.SetXMLData(packet.toStdString());
    if (!found.Active() || found.RecordCount() == 0) {
        throw std::runtime_error("计算单元“" + unit + "”不在数据库“" + host.DatabasePath() +
                                 "”的 AJCL41A 中");
    }
}

// Photographs the plug-in's dialog for the README: waits for it to become modal, picks the unit
// node in its tree, grabs it to a PNG file and closes it with its return button.
class DialogScreenshot {
public:
    explicit DialogScreenshot(std::string file) : file_(std::move(file)) {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { platform::Dispatch([this] { Step(); }); });
        timer_.start(100);
    }
    bool Taken() const { return taken_; }
    const std::string& Problem() const { return problem_; }

private:
    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A message box in front of the dialog would wait for a user that is not there.
            problem_ = "插件显示了消息：" + box->text().toStdString();
            box->done(QMessageBox::Ok);
            return;
        }
        auto* tree = modal->findChild<QTreeWidget*>("jsdy_tree");
        if (!tree) return;
        if (!picked_) {
            picked_ = true;
            QTreeWidgetItem* field = tree->topLevelItem(0);
            QTreeWidgetItem* unit = field ? field->child(0) : nullptr;
            if (unit) {
                tree->setCurrentItem(unit);
            } else {
                std::cerr << "kelvane-host: 单元树中没有计算单元节点，截图时未选中单元"
                          << std::endl;
            }
            return;  // one more turn of the loop, so the pick is painted
        }
        timer_.stop();
        taken_ = modal->grab().save(QString::fromStdString(file_), "PNG");
        if (!taken_) problem_ = "无法把截图写入“" + file_ + "”";
        if (auto* cancel = modal->findChild<QAbstractButton*>("btn_cancle")) {
            cancel->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        }
    }

    std::string file_;
    QTimer timer_;
    bool picked_ = false;
    bool taken_ = false;
    std::string problem_;
};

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
        std::cout << "已创建储量数据库：" << *options.createDb << std::endl;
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
