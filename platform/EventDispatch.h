#pragma once
// Platform stand-in: the application's event loop and its standard exception handler.
// Every event handler runs through Dispatch: no exception may cross Qt's event loop. An exception
// ends the handler and is shown in the standard error box; the dialog stays open and what the
// handler did before stays done.
//
// Where an error must leave the call that raised the event (an expansion started from code), the
// caller opens a CaptureErrors scope: the first exception is kept instead of shown, and
// RethrowCaptured rethrows it once the call has returned.
#include <exception>
#include <functional>

#include <QString>

namespace platform {

void Dispatch(const std::function<void()>& handler);

class CaptureErrors {
public:
    CaptureErrors();
    ~CaptureErrors();
    CaptureErrors(const CaptureErrors&) = delete;
    CaptureErrors& operator=(const CaptureErrors&) = delete;
    void RethrowCaptured();

private:
    CaptureErrors* outer_;
    std::exception_ptr captured_;
    friend void Dispatch(const std::function<void()>& handler);
};

// The message an exception carries, as shown to the user.
QString ExceptionMessage(std::exception_ptr error);

}  // namespace platform
