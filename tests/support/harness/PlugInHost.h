#pragma once
// The host side of a test: the host objects on a real database, the plug-in module loaded the way
// the host loads it, and a scripted user that works the dialog from timers inside its modal loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QStringList>

#include "host/PlugInEntry.h"
#include "host/zelDataMod70.h"
#include "host/zelPublic70.h"
#include "support/harness/ScriptedHost.h"

// Loads the module named by KELVANE_PLUGIN (the built KelvaneA.so) once per process, with the
// demo host's own loader.
TLoadDllPlugIn LoadPlugInEntry();

// Error boxes and confirmations recorded instead of shown; confirmations answered by Answer.
struct MessageLog {
    MessageLog();
    ~MessageLog();
    QStringList errors;
    QStringList notices;  // information boxes
    QStringList warnings;
    QStringList questions;
    bool answer = true;
    // The reason box: what it asked (and whether the reason was required), and the answer given
    // (nullopt: cancelled).
    QStringList reasonQuestions;
    QList<bool> reasonRequired;
    std::optional<QString> reason;
};

class PlugInHost {
public:
    // data: the host data module to hand over (a scripted one, or nullptr for a real one on
    // dbPath).
    explicit PlugInHost(const std::string& dbPath, std::unique_ptr<Tdm_Data> data = nullptr);
    ~PlugInHost();

    // A host whose data module is a ScriptedHost; scripted stays valid as long as the host.
    static std::unique_ptr<PlugInHost> Scripted(const std::string& dbPath, ScriptedHost*& scripted);

    Tdm_Data& Data() { return *data_; }
    THostContext& Context() { return *context_; }

    // Calls LoadDllPlugIn for unitId. script runs once the dialog is shown; it should close the
    // dialog. A watchdog closes it after a time limit so a failing script cannot hang the test.
    // Returns the entry point's result; exceptions from the call propagate.
    int Run(const std::string& unitId, const std::function<void(QDialog&)>& script,
            TLoadDllPlugIn entry = nullptr);

    bool DialogWasShown() const { return shown_; }
    bool WatchdogFired() const { return watchdogFired_; }

private:
    std::string dbPath_;
    std::unique_ptr<Tdm_Data> data_;
    std::unique_ptr<THostContext> context_;
    TApplication application_;
    bool shown_ = false;
    bool watchdogFired_ = false;
};
