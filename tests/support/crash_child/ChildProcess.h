#pragma once
// Runs kelvane-crash-child, the tests' second process, and hands back how it ended.
#include <functional>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

struct ChildRun {
    bool finished = false;
    bool killed = false;  // ended by a signal (the planned SIGKILL)
    int exitCode = -1;
    QString out;
    QString err;

    // The IDs the child numbered: its "ids ..." line.
    QStringList Ids() const {
        for (const QString& line : out.split('\n'))
            if (line.startsWith("ids")) return line.mid(3).split(' ', Qt::SkipEmptyParts);
        return {};
    }
    QStringList Lines(const QString& tag) const {
        QStringList found;
        for (const QString& line : out.split('\n'))
            if (line.startsWith(tag + ' ')) found << line.mid(tag.size() + 1);
        return found;
    }
};

inline QString CrashChildBinary() {
    const QString named = qEnvironmentVariable("KELVANE_CRASH_CHILD");
    return named.isEmpty() ? QStringLiteral(KELVANE_CRASH_CHILD) : named;
}

// inChild runs in the child between fork and exec (a resource limit, say); empty for none.
inline ChildRun RunChildWith(const QStringList& arguments, const std::function<void()>& inChild) {
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    if (inChild) process.setChildProcessModifier(inChild);
    process.start(CrashChildBinary(), arguments);
    ChildRun run;
    // A watchdog only: a child that hangs must not hang the test.
    run.finished = process.waitForStarted() && process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.killed = run.finished && process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline ChildRun RunChild(const QStringList& arguments) {
    return RunChildWith(arguments, {});
}
