// SIGXFSZ turned into a failing write, so a file-size limit cannot kill the host mid-commit.
#include "database/sqlite/SqliteFileSizeSignal.h"

#include <csignal>
#include <mutex>

namespace database::sqlite {

void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
        const bool hostHandles = (current.sa_flags & SA_SIGINFO) != 0 ||
                                 (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (hostHandles) return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    });
#endif
}

}  // namespace database::sqlite
