// The demo host's main window on the large reserves database against the same window on a small
// one of 1,000 units: each measured as a whole process that opens the database, shows the window,
// lets it paint, scrolls the unit table down ten pages and exits. The figures are that process's
// own accounting (CPU time, peak resident memory) and its wall time, the median of several runs
// each, with the ratios large/small, whose goal is at most 1.5.
//
//   host_window_bench [--large PATH] [--small PATH] [--runs N]
// Without them the databases are written by generate_reserves_db (200,000 units and 1,000,000
// reserve rows; 1,000 units and 5,000 reserve rows) into a temporary folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "DialogBench.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// The measured process: the main window on db, shown, painted, scrolled ten pages.
int ShowWindow(int argc, char** argv, const std::string& db) {
    return RunInApplication(argc, argv, "host_window_bench", [&] {
        HostSession host(db, "储量计算单元拆分演示");
        PlugInModule module(qEnvironmentVariable("KELVANE_PLUGIN").toStdString());
        HostWindow window(host, module);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("window not shown");
        QApplication::processEvents();
        auto* units = window.findChild<QAbstractItemView*>("units_table");
        if (!units) throw std::runtime_error("no unit table");
        QScrollBar* bar = units->verticalScrollBar();
        for (int page = 0; page < 10; ++page) {
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
        }
        return 0;
    });
}

struct ProcessFigures {
    double cpuSeconds = 0, wallSeconds = 0, peakMegabytes = 0;
};

ProcessFigures RunChild(const std::string& self, const fs::path& db) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), "--window", db.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the window process on " + db.string() + " failed");
    ProcessFigures figures;
    figures.wallSeconds = Milliseconds(start, Clock::now()) / 1000;
    figures.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    figures.peakMegabytes = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    return figures;
}

std::string UnitCount(const fs::path& db) {
    return Connection(db).Scalar("SELECT count(*) FROM AJCL41A");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--window") return ShowWindow(1, argv, argv[2]);
    try {
        std::string large, small;
        int runs = 5;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string arg = argv[i];
            if (arg == "--large")
                large = argv[i + 1];
            else if (arg == "--small")
                small = argv[i + 1];
            else if (arg == "--runs")
                runs = std::max(1, std::atoi(argv[i + 1]));
            else
                throw std::runtime_error(
                    "usage: host_window_bench [--large PATH] [--small PATH] "
                    "[--runs N]");
        }
        // The child finds the plug-in and a quiet platform the way the benchmarks set them.
        if (qEnvironmentVariableIsEmpty("KELVANE_PLUGIN"))
            qputenv("KELVANE_PLUGIN",
                    QByteArray::fromStdString((fs::read_symlink("/proc/self/exe").parent_path() /
                                               ".." / "lib" / "KelvaneA.so")
                                                  .string()));
        QTemporaryDir work(QDir::tempPath() + "/host_window_bench-XXXXXX");
        const fs::path dir = work.path().toStdString();
        if (large.empty()) Generate(large = (dir / "large.db").string(), {});
        if (small.empty())
            Generate(small = (dir / "small.db").string(),
                     {"--units", "1000", "--reserves", "5000", "--fields", "25"});
        const std::string self = fs::read_symlink("/proc/self/exe").string();

        std::vector<double> cpu[2], wall[2], peak[2];
        const fs::path dbs[2] = {small, large};
        RunChild(self, small);  // warms the file cache and the fonts
        RunChild(self, large);
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < 2; ++k) {
                const int which = (k + run) % 2;
                const ProcessFigures figures = RunChild(self, dbs[which]);
                cpu[which].push_back(figures.cpuSeconds);
                wall[which].push_back(figures.wallSeconds);
                peak[which].push_back(figures.peakMegabytes);
            }
        }
        std::printf(
            "host main window, whole process (open the database, show, paint, scroll 10 pages, "
            "exit);\nsmall: %s (%s units), large: %s (%s units); median of %d runs\n",
            small.c_str(), UnitCount(small).c_str(), large.c_str(), UnitCount(large).c_str(), runs);
        std::printf("%-26s %10s %10s %12s  %s\n", "figure", "small", "large", "large/small",
                    "goal <= 1.5");
        auto line = [](const char* name, const std::vector<double>& s,
                       const std::vector<double>& l) {
            const double a = Median(s), b = Median(l), ratio = a > 0 ? b / a : 0;
            std::printf("%-26s %10.3f %10.3f %12.2f  %s\n", name, a, b, ratio,
                        ratio <= 1.5 ? "ok" : "EXCEEDED");
        };
        line("CPU time (s)", cpu[0], cpu[1]);
        line("peak memory (MB)", peak[0], peak[1]);
        line("wall time (s)", wall[0], wall[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_window_bench: %s\n", e.what());
        return 1;
    }
}
