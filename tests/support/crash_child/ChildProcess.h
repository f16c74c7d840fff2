#pragma once
// Runs kelvane-crash-child, the tests' second process, and hands back how it ended.
#include <functional>
#include <utility>

#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include "support/ProcessRun.h"

struct ChildRun : ProcessRun {
    ChildRun() = default;
    explicit ChildRun(ProcessRun run)
        : ProcessRun(std::move(run)), killed(finished && status == QProcess::CrashExit) {}

    bool killed = false;  // ended by a signal (the planned SIGKILL)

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
    return ChildRun(RunProcess(CrashChildBinary(), arguments,
                               QProcessEnvironment::systemEnvironment(), {}, inChild));
}

inline ChildRun RunChild(const QStringList& arguments) {
    return RunChildWith(arguments, {});
}
