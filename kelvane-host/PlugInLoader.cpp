// How the demo host finds, loads and calls a plug-in module.
#include "kelvane-host/PlugInLoader.h"

#include <dlfcn.h>

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "platform/QuotedName.h"

namespace {

// Loads a plug-in module through the dynamic loader and calls it with the host's objects.
// PlugInModule resolves the entry point once and keeps it; HostSession holds the database
// connection, context and application object that each call hands over. CallPlugIn joins the two,
// creating the global dm_Server at the first call, and HostSession keeps that server's database
// name current when another database is opened.
std::string LoaderError(const std::string& what) {
    const char* detail = dlerror();
    return what + (detail ? std::string("：") + detail : std::string());
}

}  // namespace

TLoadDllPlugIn PlugInModule::Entry() {
    if (entry_) return entry_;
    // A handle without an entry means an earlier call loaded the module but did not find the
    // symbol; then only the lookup is repeated.
    if (!handle_) {
        dlerror();
        // RTLD_NOW makes unresolved symbols fail here, with a message, and not in the middle of a
        // later call; RTLD_LOCAL keeps the module's symbols from libraries loaded after it.
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error(LoaderError("无法加载插件" + platform::Quoted(path_)));
    }
    // Clears an older loader error, so that LoaderError reports the one from dlsym.
    dlerror();
    void* symbol = dlsym(handle_, kPlugInEntryName);
    if (!symbol) {
        throw std::runtime_error(LoaderError("插件" + platform::Quoted(path_) + "没有导出 " +
                                             std::string(kPlugInEntryName)));
    }
    entry_ = reinterpret_cast<TLoadDllPlugIn>(symbol);
    return entry_;
}

std::string DefaultPlugInPath() {
    const QDir binDir(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(
        binDir.filePath(QStringLiteral(KELVANE_PLUGIN_DIR_FROM_BIN "/KelvaneA.so")));
    const QString fromLib = QDir::cleanPath(binDir.filePath("../lib/KelvaneA.so"));
    const QString beside = binDir.filePath("KelvaneA.so");
    for (const QString& candidate : {installed, fromLib, beside}) {
        if (QFileInfo::exists(candidate)) return candidate.toStdString();
    }
    // When none exists, the installation's place is the one worth naming in the error: a user who
    // meets it runs an installed host.
    return installed.toStdString();
}

HostSession::HostSession(std::string databasePath, std::string title,
                         std::unique_ptr<ReservesDatabase> opened)
    : databasePath_(std::move(databasePath)), title_(std::move(title)) {
    if (opened)
        data_.Adopt(std::move(opened));
    else
        data_.Connect(databasePath_);
}

void HostSession::OpenDatabase(const std::string& server) {
    // Connect comes first: if it raises, databasePath_ and the plug-in's server name still give
    // the old database.
    data_.Connect(server);
    UseDatabase(server);
}

void HostSession::OpenDatabase(const std::string& server,
                               std::unique_ptr<ReservesDatabase> opened) {
    data_.Adopt(std::move(opened));
    UseDatabase(server);
}

void HostSession::UseDatabase(const std::string& server) {
    databasePath_ = server;
    // The application server a plug-in reads was set at its first call.
    if (dm_Server) {
        QString kept;
        dm_Server->svr_SetAppServer(QString::fromStdString(server), kept);
    }
}

TStringList HostSession::StartUpParameters() const {
    return TStringList{"AppServer=" + databasePath_, "AppTitle=" + title_};
}

std::int32_t CallPlugIn(PlugInModule& module, HostSession& host, const std::string& unitId,
                        QWidget* window) {
    // Resolved before anything else, so a module that cannot be loaded raises with dm_Server and
    // the host context untouched.
    const TLoadDllPlugIn entry = module.Entry();
    if (!dm_Server) {
        dm_Server = new Tdm_Server(&host.Application());
        QString kept;
        dm_Server->svr_SetAppServer(QString::fromStdString(host.DatabasePath()), kept);
        dm_Server->svr_SetAppTitle(QString::fromStdString(host.Title()));
    }
    // Unit and window are set anew before each call, as the host objects are shared by all calls
    // of the session.
    host.Context().SetCurrentUnit(unitId);
    host.Application().Handle = window;
    TStringList parameters = host.StartUpParameters();
    return entry(&host.Application(), 0, 0, &parameters, &host.Context());
}
