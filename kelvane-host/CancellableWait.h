#pragma once
// Work that waits on something outside the program and may wait long (a server that does not
// answer): it runs beside the user interface, whose windows stay drawn, and the user may stop
// waiting.
#include <functional>

#include <QString>

class QWidget;

// Runs work on a thread of its own while a modal box over parent says what is being waited for
// ("正在连接 …") and offers "取消"; the wait cursor shows meanwhile. True when work finished; a
// failure in it is raised here. False when the user cancelled: work then runs to its end on its
// own, and whatever it leaves is dropped with it, so work must keep its result in what it
// captures, never in the caller's locals.
bool WaitCancellably(QWidget* parent, const QString& what, std::function<void()> work);

// Test seam: called once the box stands, with the box; nullptr restores the plain wait.
void SetWaitBoxHook(std::function<void(QWidget& box)> hook);
