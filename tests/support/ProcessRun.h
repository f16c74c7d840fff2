#pragma once
// Runs one of the tests' other programs (the demo host, the crash child) as a separate process
// and hands back how it ended and what it printed.
#include <functional>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// program with environment, started in folder when one is given; inChild runs in the child
// between fork and exec (a resource limit, say) when one is given.
inline ProcessRun RunProcess(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, const QString& folder = {},
                             const std::function<void()>& inChild = {}) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    if (inChild) process.setChildProcessModifier(inChild);
    process.start(program, arguments);
    ProcessRun run;
    // A watchdog only: a program that wrongly waited for a user, or hangs, would otherwise never
    // end, and the test with it.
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
