// The reserves databases the demo host opens and creates.
#include "kelvane-host/DatabaseFiles.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "kelvane-host/DemoData.h"
#include "kelvane-host/HostSettings.h"
#include "platform/QuotedName.h"

namespace {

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
    const std::string shown = database::ServerForDisplay(path);
    if (what.find(shown) != std::string::npos) return prefix + what;
    return prefix + platform::Quoted(shown) + "：" + what;
}

// The schema in a server database; the demo data in a transaction of its own, so a failure while
// filling leaves the schema and no rows.
void CreateServerDatabase(const std::string& server, bool demoData) {
    std::unique_ptr<ReservesDatabase> db;
    try {
        db = OpenReservesDatabase(server, ReservesDatabase::OpenMode::CreateEmpty);
    } catch (const std::exception& e) {
        throw std::runtime_error(NamingPath("无法建立数据库：", server, e.what()));
    }
    if (!demoData) return;
    try {
        LoadDemoData(*db);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            NamingPath("无法填入演示数据（已撤销，表结构保留）：", server, e.what()));
    }
}

}  // namespace

std::unique_ptr<ReservesDatabase> OpenOrCreateDatabase(const std::string& path) {
    // A server database is never given a schema by opening it: that is --create-db's work.
    const bool existing = database::NamesPostgresServer(path) || HasContent(path);
    try {
        return OpenReservesDatabase(path, existing ? ReservesDatabase::OpenMode::Existing
                                                   : ReservesDatabase::OpenMode::OpenOrCreate);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            NamingPath(existing ? "无法打开数据库：" : "无法建立数据库：", path, e.what()));
    }
}

void CreateDatabaseFile(const std::string& path, bool demoData) {
    if (database::NamesPostgresServer(path)) return CreateServerDatabase(path, demoData);
    std::error_code error;
    if (std::filesystem::exists(path, error) || std::filesystem::is_symlink(path, error))
        throw std::runtime_error(platform::Quoted(path) + "已存在，未做任何改动");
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
        throw std::runtime_error("无法填入演示数据，" + platform::Quoted(path) + "已删除：" +
                                 e.what());
    }
}

namespace {

void RemoveWithJournals(const std::string& path) {
    std::error_code error;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, error);
}

}  // namespace

// The user's data folder for this program. On Linux by the XDG base directory rules:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share when HOME is one; with
// neither there is no data folder, and the demo database is not put somewhere unexpected such as
// /.local/share.
QString DemoDataFolder() {
#if defined(Q_OS_LINUX)
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        base = QDir::isAbsolutePath(home) ? home + "/.local/share" : QString();
    }
    if (base.isEmpty()) {
        throw std::runtime_error(
            "找不到用户数据文件夹：环境变量 XDG_DATA_HOME 与 HOME 都没有给出绝对路径，"
            "演示数据库无处存放。请设置其中之一，或用 --db FILE 指定数据库文件");
    }
    return QDir(base).filePath(QCoreApplication::applicationName());
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

// The demo database in the user's data folder. The first start builds it under a temporary name
// and renames it at the end, so an interrupted first start never leaves a half-filled database
// that later starts would take for a complete one.
std::string PrepareDemoDatabase(std::ostream& note) {
    const QString folder = DemoDataFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("无法创建数据文件夹" + platform::Quoted(folder.toStdString()));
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
        throw std::runtime_error("无法建立演示数据库" + platform::Quoted(path) + "：" + reason);
    }
    note << "已创建演示数据库：" << path << std::endl;
    return path;
}

std::string StartDatabase(const std::optional<std::string>& given, std::ostream& note,
                          std::unique_ptr<ReservesDatabase>* opened) {
    auto keep = [opened](const std::string& server, std::unique_ptr<ReservesDatabase> db) {
        if (opened && database::NamesPostgresServer(server)) *opened = std::move(db);
    };
    if (given) {
        keep(*given, OpenOrCreateDatabase(*given));
        return *given;
    }
    const std::optional<NamedDatabase> named = DatabaseFromSettings();
    if (!named) return PrepareDemoDatabase(note);
    try {
        keep(named->server,
             OpenReservesDatabase(named->server, ReservesDatabase::OpenMode::Existing));
    } catch (const std::exception& e) {
        throw std::runtime_error(NamingPath(
            "无法打开设置文件" + platform::Quoted(named->settingsFile) + "指定的数据库：",
            named->server, e.what()));
    }
    return named->server;
}
