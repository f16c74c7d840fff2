#pragma once
// The wait cursor while a piece of work runs that may take longer than a moment (a commit, an
// undo, reading a history, writing a report): the user sees that the program is working, not
// stuck.
#include <QApplication>

namespace platform {

// Shows the wait cursor over every window of the application while it lives; nests.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The user's own cursor again while it lives, inside a BusyCursor: for a question the work asks.
class NotBusy {
public:
    NotBusy() : busy_(QApplication::overrideCursor() != nullptr) {
        if (busy_) QApplication::restoreOverrideCursor();
    }
    ~NotBusy() {
        if (busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    NotBusy(const NotBusy&) = delete;
    NotBusy& operator=(const NotBusy&) = delete;

private:
    bool busy_;
};

}  // namespace platform
