#pragma once
// Runs the demo host, kelvane-host, as a separate process on the offscreen platform and hands
// back how it ended.
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// KELVANE_HOST names the binary; otherwise it is build/bin/kelvane-host, found from the plug-in
// at build/lib/KelvaneA.so.
inline QString HostBinary() {
    const QString named = qEnvironmentVariable("KELVANE_HOST");
    if (!named.isEmpty()) return named;
    const QString plugin = qEnvironmentVariable("KELVANE_PLUGIN");
    if (plugin.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(plugin).absolutePath() + "/../bin/kelvane-host");
}

struct HostRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// The host with its environment changed by edit, on the offscreen platform unless edit says
// otherwise; started in folder when one is given.
inline HostRun RunHostWith(const QStringList& arguments,
                           const std::function<void(QProcessEnvironment&)>& edit,
                           const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (edit) edit(env);
    process.setProcessEnvironment(env);
    process.start(HostBinary(), arguments);
    HostRun run;
    // A watchdog only: a host that wrongly opened its window or waited for a user would otherwise
    // never end.
    run.finished = process.waitForStarted() && process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline HostRun RunHost(const QStringList& arguments) {
    return RunHostWith(arguments, {});
}
