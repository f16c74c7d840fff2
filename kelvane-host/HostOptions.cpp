// The demo host's command line: which database, which unit, which plug-in.
#include "kelvane-host/HostOptions.h"

#include <string_view>
#include <utility>

const char* const kUsage =
    "用法：kelvane-host [选项]\n"
    "  （无选项）          打开用户数据文件夹中的演示数据库；首次启动时创建并填入演示数据\n"
    "  --db PATH           使用 PATH 处的储量数据库；新文件只建表结构，不含数据\n"
    "                      PATH 也可以是 PostgreSQL 服务器：postgresql://用户@主机:5432/库名\n"
    "                      或 \"host=主机 dbname=库名\"（密码用 PGPASSWORD 或 ~/.pgpass）\n"
    "  --create-db PATH    在新文件 PATH 中建立表结构后退出（PATH 已存在时报错）；\n"
    "                      PATH 为服务器时，在空库中建表结构（已有储量表时报错）\n"
    "  --demo-data         与 --create-db 同用：同时填入演示数据\n"
    "  --unit ID           与 --db 同用：不打开主窗口，直接为计算单元 ID 调用拆分插件\n"
    "  --screenshot FILE   与 --unit 同用：选中单元节点后把插件对话框截图存为 PNG 文件，\n"
    "                      然后按“返回”关闭对话框\n"
    "  --plugin PATH       从 PATH 加载插件（默认：程序目录的 ../lib/KelvaneA.so，\n"
    "                      其次为程序旁的 KelvaneA.so）\n"
    "  -h, --help          显示本说明\n"
    "退出码：0 成功；1 出错；2 命令行有误；3 插件的返回值不是 1\n";

namespace {

std::optional<std::string>* ValueOption(Options& options, std::string_view name) {
    if (name == "--db") return &options.db;
    if (name == "--create-db") return &options.createDb;
    if (name == "--unit") return &options.unit;
    if (name == "--plugin") return &options.plugin;
    if (name == "--screenshot") return &options.screenshot;
    return nullptr;
}

}  // namespace

// Qt's own options are not taken: the platform is chosen through QT_QPA_PLATFORM.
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
