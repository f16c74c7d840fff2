// The demo host's command line: which database, which unit, which plug-in.
#include "kelvane-host/HostOptions.h"

#include <cstdlib>
#include <sstream>
#include <string_view>
#include <utility>

#include "history/PeriodReport.h"
#include "kelvane-host/Version.h"

// Turns the command line into one Options value and builds the help, hint and version texts
// printed around it. ParseOptions works in two stages: a loop reads each argument into its field,
// then a chain of checks refuses combinations that make no sense, and the first failure leaves as
// a UsageError. The Chinese text below is the master of the help. In a Chinese locale UsageText
// prints it unchanged, otherwise it weaves in the lines of an English table, found by how each
// entry starts. The layout of this literal therefore matters: entries are indented by at most two
// spaces, continuation lines by more.
const char* const kUsage =
    "用法：kelvane-host [选项]\n"
    "  （无选项）          打开设置文件 kelvane-host.conf 的 [database] server= 指定的数据库\n"
    "                      （先找 ~/.config/kelvane-host/，再找 /etc/xdg/kelvane-host/）；\n"
    "                      没有设置时打开用户数据文件夹中的演示数据库（首次启动时创建）\n"
    "  --db PATH           使用 PATH 处的储量数据库；新文件只建表结构，不含数据\n"
    "                      PATH 也可以是 PostgreSQL 服务器：postgresql://用户@主机:5432/库名\n"
    "                      或 \"host=主机 dbname=库名\"（密码用 PGPASSWORD 或 ~/.pgpass）\n"
    "  --create-db PATH    在新文件 PATH 中建立表结构后退出（PATH 已存在时报错）；\n"
    "                      PATH 为服务器时，在空库中建表结构（已有储量表时报错）\n"
    "  --demo-data         与 --create-db 同用：同时填入演示数据\n"
    "  --unit ID           不打开主窗口，直接为计算单元 ID 调用拆分插件\n"
    "  --screenshot FILE   与 --unit 同用：选中单元节点后把插件对话框截图存为 PNG 文件，\n"
    "                      然后按“返回”关闭对话框\n"
    "  --plugin PATH       从 PATH 加载插件（默认：程序目录的 ../lib/kelvane/KelvaneA.so，\n"
    "                      其次为 ../lib/KelvaneA.so 和程序旁的 KelvaneA.so）\n"
    "  --packet SQL        把主机为查询 SQL 交给插件的数据包原样写到标准输出\n"
    "  --show-packet FILE  列出数据包文件 FILE 的字段（名称、类型、宽度）和当前行，\n"
    "                      文本带引号、NULL 为空值；读不了的数据包报告原因并以 2 退出\n"
    "  --history UNIT      列出计算单元 UNIT 的拆分历史（从哪次拆分而来、\n"
    "                      由它拆出了哪些单元），不需要显示\n"
    "  --csv               与 --history 同用：以 CSV（UTF-8，带 BOM）输出\n"
    "  --pdf FILE          与 --history 同用：把审核报告（全部拆分和手工修改，带签署栏）\n"
    "                      存为 PDF 文件 FILE，不需要显示；要么完整写入，要么不写\n"
    "  --undo-split UNIT   撤销以 UNIT 为源单元的最近一次有记录的拆分\n"
    "  --dry-run           与 --undo-split 同用：只列出将恢复和删除的行，不做任何改动\n"
    "  --yes               与 --undo-split 同用：在终端上也不先询问\n"
    "  --upgrade-db        让早先建立的数据库自己写拆分记录：补上拆分记录表和触发器，\n"
    "                      储量数据不变\n"
    "  --verify-history    检查拆分记录的封存链：每条记录的内容与封存值是否相符，\n"
    "                      相符时给出条数和链头；不需要显示\n"
    "  --head HASH         与 --verify-history 同用：并检查报告上印的链头 HASH 是否仍在\n"
    "  --reason TEXT       与 --undo-split、--approve-split 或 --reject-split 同用：理由\n"
    "                      （数据库的拆分规则要求时撤销须填，驳回必填）\n"
    "  --set-policy RULE   设置数据库的拆分规则：reason=off|optional|required（入库和撤销时\n"
    "                      是否询问理由），approval=off|required（是否须经另一位工程师批准）；\n"
    "                      可与 --create-db 同用；服务器上只有所有者能设\n"
    "  --show-policy       列出数据库的拆分规则\n"
    "  --pending           列出待审核的拆分申请和撤销申请\n"
    "  --approve-split N   批准申请 N：照申请写入拆分（或撤销），入库前的检查全部重做\n"
    "  --reject-split N    驳回申请 N（须与 --reason 同用），不改动储量数据\n"
    "  --report            拆分汇总：期间内每次拆分和撤销（有记录的，和由 BDQ_ID 推得、\n"
    "                      标为“无记录”的），按油气田计次数、移除和新建的单元及各储量合计；\n"
    "                      可与 --csv 或 --pdf FILE 同用，不需要显示\n"
    "  --field YQT_ID      与 --report 同用：只汇总油气田 YQT_ID\n"
    "  --from DATE         与 --report 同用：从 DATE（YYYY-MM-DD，含当天）起\n"
    "  --to DATE           与 --report 同用：到 DATE（YYYY-MM-DD，含当天）止\n"
    "  -h, --help          显示本说明\n"
    "  --version           显示版本号\n"
    "退出码：0 成功；1 出错；2 命令行有误；3 插件的返回值不是 1；4 没有可用的显示\n"
    "（--show-packet 另以 2 表示数据包无法读入）\n";

namespace {

// The English line shown under each entry of the usage text outside a Chinese locale, keyed by how
// the entry starts.
struct EnglishLine {
    // Compared with the line after its indentation, so it is written without leading spaces. For
    // an entry with two spellings the first one is enough: "-h" finds "-h, --help".
    std::string_view start;
    // Carries neither indentation nor line end; UsageText adds both.
    std::string_view english;
};
// Searched from the top, and the first match wins. An entry of kUsage without a row here raises no
// error: it is simply shown in Chinese only, so a new option needs its row here as well as its
// entry there.
constexpr EnglishLine kEnglishLines[] = {
    {"用法：", "Usage: kelvane-host [options]"},
    {"（无选项）",
     "the database named by [database] server= in kelvane-host.conf "
     "(~/.config, then /etc/xdg), else the demo database"},
    {"--db",
     "use database PATH (a file, or a PostgreSQL URI / connection string); "
     "a new file gets the schema, no rows"},
    {"--create-db", "create the schema in a new file or an empty server database and exit"},
    {"--demo-data", "with --create-db: also fill in the demo data"},
    {"--unit", "no main window, split unit ID at once"},
    {"--screenshot", "with --unit: save the dialog as PNG, then close it"},
    {"--plugin", "load the plug-in from PATH instead of ../lib/kelvane/"},
    {"--packet", "print the data packet for query SQL"},
    {"--show-packet", "print the fields and rows of the packet in FILE"},
    {"--history", "print the split lineage of unit UNIT"},
    {"--csv", "with --history: as CSV (UTF-8 with a byte-order mark)"},
    {"--pdf", "with --history: save the signed-off report as PDF file FILE, whole or not at all"},
    {"--undo-split", "undo the newest recorded split of source unit UNIT"},
    {"--dry-run", "with --undo-split: list the rows it would restore and remove, change nothing"},
    {"--yes", "with --undo-split: do not ask first, also on a terminal"},
    {"--upgrade-db", "bring an older database's split history up to date (tables, triggers)"},
    {"--verify-history", "check the split history's chain of seals"},
    {"--head", "with --verify-history: check that head HASH, printed before, is still there"},
    {"--reason", "with --undo-split, --approve-split or --reject-split: why"},
    {"--set-policy",
     "set the database's policy: reason=off|optional|required, approval=off|required"},
    {"--show-policy", "show the database's policy"},
    {"--pending", "list the proposals that wait for approval"},
    {"--approve-split", "approve proposal N: write it, every check of a commit made again"},
    {"--reject-split", "reject proposal N (with --reason), no reserves row changed"},
    {"--report", "every split and undo of a period, summed per field; with --csv or --pdf FILE"},
    {"--field", "with --report: field YQT_ID only"},
    {"--from", "with --report: from DATE (YYYY-MM-DD), that day included"},
    {"--to", "with --report: to DATE (YYYY-MM-DD), that day included"},
    {"-h", "show this help"},
    {"--version", "show the version"},
    {"退出码：",
     "Exit codes: 0 ok; 1 error; 2 wrong command line; 3 plug-in did not return 1; "
     "4 no display"},
    {"（--show-packet", "--show-packet also exits 2 for a packet it cannot read"},
};

// Where an entry's English line starts: under the descriptions of the options.
constexpr std::string_view kEnglishIndent = "                      ";

// Tells whether a usage line opens with this key as a whole word, so that a key which is only the
// beginning of a longer option name does not claim that option's line.
bool StartsEntry(std::string_view text, std::string_view start) {
    if (!text.starts_with(start)) return false;
    // Keys ending in a full-width colon or bracket are complete by themselves, and text may follow
    // without a space, as in "用法：kelvane-host".
    if (start.ends_with("：") || start.ends_with("）")) return true;
    const std::string_view rest = text.substr(start.size());
    // An option's name must end here: at the end of the line, before a space ("--db PATH") or
    // before a comma ("-h, --help").
    return rest.empty() || rest.front() == ' ' || rest.front() == ',';
}

// Gives the English for the first line of an entry, and an empty view for any other line. The view
// points into the constant table, so it stays valid after the call.
std::string_view EnglishFor(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    // Options are indented by two spaces and headings by none. A description line starts at column
    // 22, so it is passed over even if its text happens to begin like an entry.
    if (first == std::string_view::npos || first > 2) return {};  // blank, or a continuation
    for (const EnglishLine& entry : kEnglishLines) {
        if (StartsEntry(line.substr(first), entry.start)) return entry.english;
    }
    return {};
}

// Decides whether the texts are Chinese alone or Chinese with English. With none of the variables
// set the answer is no, so both languages appear.
bool ChineseLocale() {
    // The order is the precedence POSIX gives these variables for messages: LC_ALL overrides
    // LC_MESSAGES, which overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty settles it, whatever the later ones say:
        // LC_ALL=C with LANG=zh_CN.UTF-8 gives false. An empty value counts as unset.
        if (value && *value) return std::string_view(value).starts_with("zh");
    }
    return false;
}

// An option where a value is expected ("--create-db --help") is the user's slip, not a file named
// "--help": it is refused, naming the option. A file with such a name is given as "./--help".
void RefuseOptionAsValue(std::string_view name, std::string_view value) {
    // Only a double dash or exactly "-h" is refused. Other values with a single dash, such as
    // "-old.db", pass here and are left to the option's own checks.
    if (value.starts_with("--") || value == "-h") {
        throw UsageError(std::string(name) + " 需要一个值，而“" + std::string(value) +
                         "”是选项（以 - 开头的文件请写作 ./" + std::string(value) + "）");
    }
}

// Maps an option that takes a value to the field that holds it, so that the parser handles all of
// them in one branch. The pointer leads into the caller's Options and lives no longer than that
// object. Null means the name is not such an option, which the parser then reports as unknown or
// superfluous.
std::optional<std::string>* ValueOption(Options& options, std::string_view name) {
    if (name == "--db") return &options.db;
    if (name == "--create-db") return &options.createDb;
    if (name == "--unit") return &options.unit;
    if (name == "--plugin") return &options.plugin;
    if (name == "--screenshot") return &options.screenshot;
    if (name == "--packet") return &options.packet;
    if (name == "--show-packet") return &options.showPacket;
    if (name == "--history") return &options.history;
    if (name == "--undo-split") return &options.undoSplit;
    if (name == "--head") return &options.head;
    if (name == "--reason") return &options.reason;
    if (name == "--set-policy") return &options.setPolicy;
    if (name == "--approve-split") return &options.approveSplit;
    if (name == "--reject-split") return &options.rejectSplit;
    if (name == "--pdf") return &options.pdf;
    if (name == "--field") return &options.field;
    if (name == "--from") return &options.from;
    if (name == "--to") return &options.to;
    return nullptr;
}

}  // namespace

// Qt's own options are not taken: the platform is chosen through QT_QPA_PLATFORM.
Options ParseOptions(int argc, char** argv) {
    Options options;
    // Starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Splits at the first equals sign only, so later ones stay in the value:
        // "--set-policy=reason=required" gives the name "--set-policy" and the value
        // "reason=required". Without an equals sign the position is npos, and substr then returns
        // the whole argument as the name.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        // Help and version are compared with the whole argument, not the name, so "--help=x" does
        // not match here and ends as an unknown option.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (name == "--demo-data") {
            // A switch takes no value. One written with an equals sign is refused rather than
            // ignored, since "--demo-data=no" would otherwise switch the demo data on. The other
            // switches below follow the same rule.
            if (equals != std::string_view::npos) throw UsageError("--demo-data 不带值");
            options.demoData = true;
        } else if (name == "--csv") {
            if (equals != std::string_view::npos) throw UsageError("--csv 不带值");
            options.csv = true;
        } else if (name == "--dry-run" || name == "--yes") {
            // Both switches share this branch; the conditional below yields a reference to the
            // chosen field, and the assignment goes through it.
            if (equals != std::string_view::npos) throw UsageError(std::string(name) + " 不带值");
            (name == "--yes" ? options.yes : options.dryRun) = true;
        } else if (name == "--upgrade-db") {
            if (equals != std::string_view::npos) throw UsageError("--upgrade-db 不带值");
            options.upgradeDb = true;
        } else if (name == "--show-policy") {
            if (equals != std::string_view::npos) throw UsageError("--show-policy 不带值");
            options.showPolicy = true;
        } else if (name == "--pending") {
            if (equals != std::string_view::npos) throw UsageError("--pending 不带值");
            options.pending = true;
        } else if (name == "--report") {
            if (equals != std::string_view::npos) throw UsageError("--report 不带值");
            options.report = true;
        } else if (name == "--verify-history") {
            if (equals != std::string_view::npos) throw UsageError("--verify-history 不带值");
            // Reached only after the switches have been ruled out. A null slot sends the argument
            // on to the two error branches.
            options.verifyHistory = true;
        } else if (std::optional<std::string>* slot = ValueOption(options, name)) {
            std::string value;
            if (equals != std::string_view::npos) {
                // The form "--db=PATH": everything after the first equals sign is the value, and
                // it may turn out empty, which is caught below.
                value = std::string(arg.substr(equals + 1));
            } else if (i + 1 < argc) {
                // The form "--db PATH": advancing i consumes the next argument, so the loop does
                // not read it again as an option or as a superfluous argument.
                value = argv[++i];
            } else {
                throw UsageError(std::string(name) + " 缺少值");
            }
            // Keeps a set option from ever holding an empty string. The check of proposal numbers
            // below relies on this, because a search for non-digits finds nothing in an empty text
            // and would let it through.
            if (value.empty()) throw UsageError(std::string(name) + " 的值不能为空");
            RefuseOptionAsValue(name, value);
            // A second value is refused instead of silently replacing the first. Repeating a
            // switch is harmless and is accepted.
            if (slot->has_value()) throw UsageError(std::string(name) + " 只能给出一次");
            *slot = std::move(value);
        } else if (arg.starts_with("-")) {
            throw UsageError("未知选项 " + std::string(arg));
        } else {
            // There are no positional arguments; a path or unit given without its option ends
            // here.
            throw UsageError("多余的参数 " + std::string(arg));
        }
    }
    // Returned before the combinations are checked, so "--csv --help" still shows the help. Errors
    // found in the loop, such as an unknown option, are raised even when help was asked for.
    if (options.help || options.version) return options;
    if (options.createDb && (options.db || options.unit || options.plugin || options.screenshot))
        throw UsageError("--create-db 只能与 --demo-data 同用");
    if (options.demoData && !options.createDb)
        throw UsageError("--demo-data 需与 --create-db 同用");
    if (options.screenshot && !options.unit) throw UsageError("--screenshot 需与 --unit 同用");
    // A packet may be combined with --db, which names the database its query runs on; without it
    // the command uses the database of a plain start.
    if (options.packet && (options.unit || options.plugin))
        throw UsageError("--packet 不能与 --unit 或 --plugin 同用");
    // This mode only reads a packet file and opens no database, so even --db has no meaning beside
    // it.
    if (options.showPacket && (options.db || options.createDb || options.unit || options.plugin ||
                               options.screenshot || options.packet))
        throw UsageError("--show-packet 不能与其他选项同用");
    // The split history's commands need no window: each goes alone, or with --db; without it on
    // the database a plain start opens.
    const int historyCommands =
        int(options.history.has_value()) + int(options.undoSplit.has_value()) +
        int(options.upgradeDb) + int(options.verifyHistory) + int(options.showPolicy) +
        int(options.setPolicy.has_value() && !options.createDb) + int(options.report) +
        int(options.pending) + int(options.approveSplit.has_value()) +
        int(options.rejectSplit.has_value());
    // The sum above counts the commands given, and more than one is a conflict: "--history A
    // --pending" makes 2 and is refused, "--history A --db F" makes 1 and passes. --set-policy is
    // left out of the sum beside --create-db, where it is not a command of its own but sets the
    // rule of the new database.
    if (historyCommands > 0 && (options.unit || options.plugin || options.screenshot ||
                                options.packet || historyCommands > 1))
        throw UsageError(
            "--history、--undo-split、--upgrade-db、--verify-history、--set-policy、--show-policy、"
            "--report、--pending、--approve-split 和 --reject-split 各自只能单独使用或与 --db 同用");
    if (options.csv && !options.history && !options.report)
        throw UsageError("--csv 需与 --history 或 --report 同用");
    // For an undo or an approval the reason stays optional at this stage: whether an undo must
    // have one depends on the policy stored in the database, which is not open yet.
    if (options.reason && !options.undoSplit && !options.approveSplit && !options.rejectSplit)
        throw UsageError("--reason 需与 --undo-split、--approve-split 或 --reject-split 同用");
    // Run dereferences the reason of a rejection without testing it, so this check is what
    // guarantees that it is there.
    if (options.rejectSplit && !options.reason)
        throw UsageError("--reject-split 须与 --reason 同用：驳回须写明理由");
    // Digits only: "12" passes, while "-3", "+3" and "1.5" are refused. The number remains text in
    // Options, and its size is not looked at here.
    for (const auto* number : {&options.approveSplit, &options.rejectSplit})
        if (*number && (*number)->find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("申请的编号“" + **number + "”不是整数");
    if (options.head && !options.verifyHistory)
        throw UsageError("--head 需与 --verify-history 同用");
    if (options.pdf && !options.history && !options.report)
        throw UsageError("--pdf 需与 --history 或 --report 同用");
    if ((options.field || options.from || options.to) && !options.report)
        throw UsageError("--field、--from 和 --to 需与 --report 同用");
    // Each limit is checked only if given. Run passes a missing one on as an empty string.
    for (const auto* day : {&options.from, &options.to})
        if (*day && !history::IsDay(**day))
            throw UsageError("日期“" + **day + "”不对：应为 YYYY-MM-DD，如 2026-01-31");
    // Comparing the texts is enough because year, month and day stand in that order with fixed
    // widths: "2026-02-01" sorts after "2026-01-31". The check of the form above has to come first
    // for this to hold. Equal dates are allowed and mean a single day, as both ends are included.
    if (options.from && options.to && *options.to < *options.from)
        throw UsageError("--to 的日期早于 --from 的日期");
    // Run looks at the PDF file first, for the history as for the report, so a --csv beside it
    // would be dropped without a word.
    if (options.pdf && options.csv) throw UsageError("--pdf 和 --csv 不能同用");
    if (options.dryRun && !options.undoSplit) throw UsageError("--dry-run 需与 --undo-split 同用");
    // Only undoing and approving ask a question on a terminal, so there is nothing for --yes to
    // answer elsewhere.
    if (options.yes && !options.undoSplit && !options.approveSplit)
        throw UsageError("--yes 需与 --undo-split 或 --approve-split 同用");
    return options;
}

// Each English line goes after the whole entry, its continuation lines included; an option's
// English line starts under the option's description. The last entry says where to report
// problems: to the release's maintainer.
std::string UsageText() {
    // Made before the branch because both forms of the text end with it; the bilingual one adds an
    // English counterpart after it.
    const std::string report =
        std::string("请向 KelvaneA 的开发者报告问题：") + kKelvaneMaintainer + "\n";
    if (ChineseLocale()) return kUsage + report;
    std::istringstream chinese{std::string(kUsage)};
    std::string text;
    // The English line of the entry being copied, held back until that entry is complete. For --db
    // it waits while the two continuation lines are copied and is written when the --create-db
    // line arrives.
    std::string pending;
    for (std::string line; std::getline(chinese, line);) {
        // Three spaces are enough to tell: entries start with none or two, continuation lines with
        // many more.
        const bool continuation = line.starts_with("   ");
        if (!continuation) {
            text += pending;
            pending.clear();
        }
        text += line + '\n';
        // Empty for continuation lines, so they leave the waiting English line as it is.
        const std::string_view english = EnglishFor(line);
        if (!english.empty()) {
            // Headings such as "退出码：" start at the margin, and their English does too; an option's
            // English is moved under its description.
            pending = (line.starts_with(' ') ? std::string(kEnglishIndent) : std::string()) +
                      std::string(english) + '\n';
        }
    }
    // The last entry has no successor to flush its English line, so it is added here, before the
    // closing lines.
    return text + pending + report + "Report problems to " + kKelvaneMaintainer + "\n";
}

// Printed by main after the message of a UsageError, which goes first on a line of its own. The
// English sentence follows the Chinese one and does not replace it.
std::string UsageHint() {
    std::string hint = "请用 kelvane-host --help 查看全部选项。\n";
    if (!ChineseLocale()) hint += "Try kelvane-host --help for all options.\n";
    return hint;
}

// In the form of GNU programs: program, package and version; copyright; licence; warranty.
std::string VersionText() {
    // The licence's name stays in English, as the licence itself names it; outside a Chinese
    // locale each line is followed by its English form, as in the usage text.
    const bool chinese = ChineseLocale();
    const std::string copyright = std::string(" (C) ") + kKelvaneCopyright + "\n";
    const std::string licence =
        "Apache License 2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n";
    // Already in English, so this line is printed once in every locale.
    std::string text = std::string("kelvane-host (KelvaneA) ") + kKelvaneVersion + "\n";
    text += "版权所有" + copyright;
    if (!chinese) text += "Copyright" + copyright;
    text += "许可证：" + licence;
    if (!chinese) text += "License: " + licence;
    text += "在适用法律允许的范围内，本软件不附带任何担保。\n";
    if (!chinese) text += "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}
