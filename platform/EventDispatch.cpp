// Platform stand-in: the application's event loop and its standard exception handler.
#include "EventDispatch.h"

#include <stdexcept>

#include "MessageBoxes.h"

namespace platform {
namespace {

// The innermost open scope; null means errors go to the error box.
CaptureErrors* g_capture = nullptr;

}  // namespace

CaptureErrors::CaptureErrors() : outer_(g_capture) {
    g_capture = this;
}

// Scopes nest like a stack, so they must close in the reverse order of opening.
CaptureErrors::~CaptureErrors() {
    g_capture = outer_;
}

void CaptureErrors::RethrowCaptured() {
    if (captured_) {
        // Cleared before the throw, so a second call does not raise the same error again.
        std::exception_ptr error = captured_;
        captured_ = nullptr;
        std::rethrow_exception(error);
    }
}

QString ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

void Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        if (g_capture) {
            // A later exception in the same scope is dropped without a box.
            if (!g_capture->captured_) g_capture->captured_ = std::current_exception();
            return;
        }
        ShowErrorBox(ExceptionMessage(std::current_exception()));
    }
}

}  // namespace platform
