#pragma once
// Runs the demo host, kelvane-host, as a separate process on the offscreen platform and hands
// back how it ended.
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "support/ProcessRun.h"

// KELVANE_HOST names the binary; otherwise it is build/bin/kelvane-host, found from the plug-in
// at build/lib/KelvaneA.so.
inline QString HostBinary() {
    const QString named = qEnvironmentVariable("KELVANE_HOST");
    if (!named.isEmpty()) return named;
    const QString plugin = qEnvironmentVariable("KELVANE_PLUGIN");
    if (plugin.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(plugin).absolutePath() + "/../bin/kelvane-host");
}

using HostRun = ProcessRun;

// The host with its environment changed by edit, on the offscreen platform unless edit says
// otherwise; started in folder when one is given.
inline HostRun RunHostWith(const QStringList& arguments,
                           const std::function<void(QProcessEnvironment&)>& edit,
                           const QString& folder = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (edit) edit(env);
    return RunProcess(HostBinary(), arguments, env, folder);
}

inline HostRun RunHost(const QStringList& arguments) {
    return RunHostWith(arguments, {});
}
