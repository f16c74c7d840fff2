// The demo host's settings files: which reserves database a team works on, and the recent list.
//
// The files are read by a small reader of our own rather than QSettings, which would split a value
// at its commas (a failover text "host=a,b") and stop it at a ';'. Here a value is the whole rest
// of its line; only a line that starts with '#' or ';' is a comment.
#include "kelvane-host/HostSettings.h"

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include "database/ServerText.h"
#include "kelvane-host/SettingsFileBytes.h"
#include "platform/QuotedName.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDatabaseSection = "database";
constexpr std::string_view kServerKey = "server";
constexpr std::string_view kRecentSection = "recent";
constexpr std::string_view kRecentKey = "database";  // database1, database2, … newest first

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

// One line of a settings file as the reader sees it.
struct Line {
    enum class Kind { Blank, Comment, Section, Entry } kind = Kind::Blank;
    std::string name;   // the section's, or the entry's key
    std::string value;  // the entry's value
};

class SettingsError : public std::runtime_error {
public:
    SettingsError(const std::string& file, const std::string& what)
        : std::runtime_error("设置文件" + platform::Quoted(file) + what) {}
};

Line ReadLine(const std::string& text, const std::string& file, int number) {
    // A NUL would cut the value short wherever it is passed on as a C string.
    if (text.find('\0') != std::string::npos)
        throw SettingsError(file, "第 " + std::to_string(number) + " 行含有 NUL 字节，不是文本");
    const std::string line = Trimmed(text);
    if (line.empty()) return {};
    if (line.front() == '#' || line.front() == ';') return {Line::Kind::Comment, {}, {}};
    if (line.front() == '[') {
        if (line.back() != ']' || line.size() < 3)
            throw SettingsError(file, "第 " + std::to_string(number) + " 行的节名不完整：" + line);
        return {Line::Kind::Section, Trimmed(std::string_view(line).substr(1, line.size() - 2)), {}};
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0)
        throw SettingsError(file, "第 " + std::to_string(number) +
                                      " 行不是“名称=值”的形式，也不是注释（# 或 ; 开头）或节名");
    std::string value = Trimmed(std::string_view(line).substr(equals + 1));
    // A value may be written in double quotes; what is inside is taken as it stands.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return {Line::Kind::Entry, Trimmed(std::string_view(line).substr(0, equals)), value};
}

// The lines of an existing file; raises naming the file when it is there and cannot be trusted or
// read.
std::vector<std::string> FileLines(const std::string& file, SettingsScope scope) {
    std::istringstream in(SettingsFileBytes(file, scope));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (lines.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool Exists(const std::string& file) {
    std::error_code error;
    // A dangling link or a file we may not look at still counts: it is reported, not skipped.
    return fs::symlink_status(file, error).type() != fs::file_type::not_found && !error;
}

// Writes the user's file with section's entries replaced by entries: the entries of the section
// that replaced() names are dropped, the new ones go at the end of the section, or into a new
// section at the end of the file; every other line stays as it was.
void WriteSection(const std::string& user, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& entries,
                  const std::function<bool(const std::string& name)>& replaced) {
    std::vector<std::string> lines =
        Exists(user) ? FileLines(user, SettingsScope::User) : std::vector<std::string>{};
    std::vector<std::string> out;
    std::string current;
    bool written = false;
    auto write = [&] {
        for (const auto& [key, value] : entries) out.push_back(key + "=" + value);
        written = true;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = ReadLine(lines[i], user, static_cast<int>(i + 1));
        if (line.kind == Line::Kind::Section) {
            if (current == section && !written) write();
            current = line.name;
        }
        if (current == section && line.kind == Line::Kind::Entry && replaced(line.name)) continue;
        out.push_back(lines[i]);
    }
    if (current == section && !written) write();
    if (!written) {
        if (!out.empty() && !Trimmed(out.back()).empty()) out.push_back("");
        out.push_back("[" + section + "]");
        write();
    }

    std::error_code error;
    fs::create_directories(fs::path(user).parent_path(), error);
    QSaveFile file(QString::fromStdString(user));
    QByteArray bytes;
    for (const std::string& line : out) bytes += QByteArray::fromStdString(line) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw SettingsError(user, "无法写入：" + file.errorString().toStdString());
    // A file made new under a umask such as 002 would be writable by the group, and refused when
    // it is next read.
    fs::permissions(user, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
}

// Every entry of a section, in the order of the file.
std::vector<Line> SectionEntries(const std::vector<std::string>& lines, const std::string& file,
                                 std::string_view section) {
    std::vector<Line> entries;
    std::string current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line line = ReadLine(lines[i], file, static_cast<int>(i + 1));
        if (line.kind == Line::Kind::Section) current = line.name;
        if (line.kind == Line::Kind::Entry && current == section) entries.push_back(line);
    }
    return entries;
}

// The server a file names, empty when it names none (the last server= of [database] counts).
std::string ServerIn(const std::string& file, SettingsScope scope) {
    std::string server;
    for (const Line& entry : SectionEntries(FileLines(file, scope), file, kDatabaseSection))
        if (entry.name == kServerKey) server = entry.value;
    return server;
}

// A file path is taken relative to the settings file's folder, not to wherever the host starts.
NamedDatabase Named(const std::string& server, const std::string& file) {
    if (database::NamesPostgresServer(server) || IsAbsolute(server)) return {server, file};
    return {(fs::path(file).parent_path() / server).lexically_normal().string(), file};
}

}  // namespace

std::string UserSettingsFile() {
    std::string base = EnvironmentValue("XDG_CONFIG_HOME");
    if (!IsAbsolute(base)) {
        const std::string home = EnvironmentValue("HOME");
        base = IsAbsolute(home) ? home + "/.config" : std::string();
    }
    if (base.empty()) return {};
    return (fs::path(base) / kSettingsFileName).string();
}

std::vector<std::string> SiteSettingsFiles() {
    std::string dirs = EnvironmentValue("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<std::string> files;
    std::istringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (IsAbsolute(dir)) files.push_back((fs::path(dir) / kSettingsFileName).string());
    return files;
}

std::optional<NamedDatabase> DatabaseFromSettings() {
    if (const std::string user = UserSettingsFile(); !user.empty() && Exists(user)) {
        const std::string server = ServerIn(user, SettingsScope::User);
        if (!server.empty()) return Named(server, user);
    }
    for (const std::string& site : SiteSettingsFiles()) {
        if (!Exists(site)) continue;
        const std::string server = ServerIn(site, SettingsScope::Site);
        if (server.empty())
            throw SettingsError(site,
                                "没有指定数据库：应在 [database] 节中写 server=文件路径或连接字符串"
                                "（例如 server=service=reserves）");
        return Named(server, site);
    }
    return std::nullopt;
}

std::vector<std::string> RecentDatabases() {
    const std::string user = UserSettingsFile();
    if (user.empty() || !Exists(user)) return {};
    std::vector<std::pair<int, std::string>> numbered;
    for (const Line& entry :
         SectionEntries(FileLines(user, SettingsScope::User), user, kRecentSection)) {
        if (!entry.name.starts_with(kRecentKey) || entry.value.empty()) continue;
        const std::string number = entry.name.substr(kRecentKey.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            number.size() > 3)
            continue;
        numbered.emplace_back(std::stoi(number), entry.value);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> recent;
    for (auto& [number, server] : numbered)
        if (std::find(recent.begin(), recent.end(), server) == recent.end())
            recent.push_back(std::move(server));
    return recent;
}

void RememberRecentDatabase(const std::string& server) {
    const std::string user = UserSettingsFile();
    if (user.empty()) {
        throw std::runtime_error(
            "找不到用户设置文件夹：环境变量 XDG_CONFIG_HOME 与 HOME 都没有给出绝对路径，"
            "最近打开的数据库未记下");
    }
    // A password never reaches the file: a server is kept as it is shown.
    const std::string kept = database::ServerForDisplay(server);
    if (kept.empty() || kept.find_first_of("\r\n") != std::string::npos) return;
    if (database::NamesPostgresServer(server) && !database::NamesPostgresServer(kept)) return;

    std::vector<std::string> recent = RecentDatabases();
    std::erase(recent, kept);
    recent.insert(recent.begin(), kept);
    if (recent.size() > kRecentDatabases) recent.resize(kRecentDatabases);

    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < recent.size(); ++i)
        entries.emplace_back(std::string(kRecentKey) + std::to_string(i + 1), recent[i]);
    WriteSection(user, std::string(kRecentSection), entries,
                 [](const std::string& name) { return name.starts_with(kRecentKey); });
}

std::optional<std::string> UserSetting(const std::string& section, const std::string& key) {
    const std::string user = UserSettingsFile();
    if (user.empty() || !Exists(user)) return std::nullopt;
    std::optional<std::string> value;
    for (const Line& entry : SectionEntries(FileLines(user, SettingsScope::User), user, section))
        if (entry.name == key) value = entry.value;
    return value;
}

void RememberUserSettings(const std::string& section,
                          const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string user = UserSettingsFile();
    if (user.empty()) throw std::runtime_error("找不到用户设置文件夹：环境变量 XDG_CONFIG_HOME 与 HOME 都没有给出绝对路径");
    WriteSection(user, section, entries, [&](const std::string& name) {
        return std::ranges::any_of(entries, [&](const auto& entry) { return entry.first == name; });
    });
}
