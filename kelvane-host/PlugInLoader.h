#pragma once
// How the demo host calls a plug-in module: the module, loaded once, and the host objects a call
// hands over (application object, data module connected to the database, host context).
#include <cstdint>
#include <memory>
#include <string>

#include "database/ReservesDatabase.h"
#include "host/PlugInEntry.h"
#include "host/zelDataMod70.h"
#include "host/zelPublic70.h"

class QWidget;

// The plug-in module at a path. It is loaded on first use and stays loaded for the life of the
// process: the module registers Qt meta-objects and its dialog's classes, which must not vanish
// under Qt at exit.
class PlugInModule {
public:
    explicit PlugInModule(std::string path) : path_(std::move(path)) {}
    PlugInModule(const PlugInModule&) = delete;
    PlugInModule& operator=(const PlugInModule&) = delete;

    const std::string& Path() const { return path_; }
    // The entry point; raises std::runtime_error with the loader's message when the module or its
    // entry cannot be found.
    TLoadDllPlugIn Entry();

private:
    std::string path_;
    void* handle_ = nullptr;
    TLoadDllPlugIn entry_ = nullptr;
};

// The plug-in module the host uses when none is named, relative to the executable: the installed
// layout's library folder (../lib/kelvane/KelvaneA.so), then the build's (../lib/KelvaneA.so),
// then KelvaneA.so beside it. Needs a QCoreApplication.
std::string DefaultPlugInPath();

// The host side of every plug-in call: one data module connected to the database, one host
// context on it and the host's application object, which owns the application-server module
// (that module clears dm_Server as it dies with the application object).
class HostSession {
public:
    // opened: the database at databasePath, opened already; connected anew without it.
    HostSession(std::string databasePath, std::string title,
                std::unique_ptr<ReservesDatabase> opened = nullptr);
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    const std::string& DatabasePath() const { return databasePath_; }
    // Works on the reserves database server from now on (it must exist); the one in use stays
    // when it cannot be opened. Raises with the database's message.
    void OpenDatabase(const std::string& server);
    // The same with server opened already (opened elsewhere, so that the wait could be cancelled).
    void OpenDatabase(const std::string& server, std::unique_ptr<ReservesDatabase> opened);
    const std::string& Title() const { return title_; }
    Tdm_Data& Data() { return data_; }
    THostContext& Context() { return context_; }
    TApplication& Application() { return application_; }
    // The start-up parameters handed to the plug-in: AppServer and AppTitle.
    TStringList StartUpParameters() const;

private:
    // Names server as the database in use, also to a plug-in that has run already.
    void UseDatabase(const std::string& server);

    std::string databasePath_;
    std::string title_;
    TApplication application_;
    Tdm_Data data_;
    THostContext context_{&data_};
};

// Calls the plug-in for one unit, with window (may be null) as the owner of its windows, and
// returns what the entry point returned. Exceptions from the plug-in pass through.
std::int32_t CallPlugIn(PlugInModule& module, HostSession& host, const std::string& unitId,
                        QWidget* window);
