// The demo host's main window on the large reserves database against the same window on a small
// one of 1,000 units: each measured as a whole process that opens the database, shows the window,
// lets it paint, scrolls the unit table down ten pages and exits. The figures are that process's
// own accounting (CPU time, peak resident memory) and its wall time, the median of several runs
// each, with the ratios large/small, whose goal is at most 1.5.
//
// Then the unit filter on the large database, inside one process: typing a filter (a unit ID
// prefix, a field's ID, a field's name, a text in the names of many fields) until the window shows
// the first page and the count, then ten pages down, against clearing the filter and the same ten
// pages, the unfiltered window's own reading; the median of the runs. The goal for each ratio
// filtered/unfiltered is at most 1.5, for the text in many fields' names at most 3.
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

// Scrolls the unit table ten pages down, reading the pages the view asks for.
void ScrollTenPages(HostWindow& window) {
    auto* units = window.findChild<QAbstractItemView*>("units_table");
    if (!units) throw std::runtime_error("no unit table");
    QScrollBar* bar = units->verticalScrollBar();
    for (int page = 0; page < 10; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::processEvents();
    }
}

// The filter texts, taken from the database: a unit in the middle of the ID order gives its
// field's ID, the first ten characters of its ID (field and year) and its field's name.
struct FilterText {
    std::string name;
    std::string text;
    double goal;
};
std::vector<FilterText> FilterTexts(const std::string& db) {
    Connection connection(db);
    const std::string unit = connection.Scalar(
        "SELECT JSDY_ID FROM AJCL41A ORDER BY JSDY_ID LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM "
        "AJCL41A)");
    const std::string field =
        connection.Scalar("SELECT YQT_ID FROM AJCL41A WHERE JSDY_ID = '" + unit + "'");
    const std::string name =
        connection.Scalar("SELECT YQTHYQGZ FROM AJCL40 WHERE YQT_ID = '" + field + "'");
    return {{"unit ID prefix " + unit.substr(0, 10), unit.substr(0, 10), 1.5},
            {"field ID " + field, field, 1.5},
            {"field name " + name, name, 1.5},
            {"text in many names 气田", "气田", 3.0}};
}

// The measured filters, in one process on db: "median-ms unfiltered", then per filter
// "median-ms goal name", one line each, into out.
int TimeFilters(int argc, char** argv, const std::string& db, const std::string& out, int runs) {
    return RunInApplication(argc, argv, "host_window_bench", [&] {
        const std::vector<FilterText> filters = FilterTexts(db);
        HostSession host(db, "储量计算单元拆分演示");
        PlugInModule module(qEnvironmentVariable("KELVANE_PLUGIN").toStdString());
        HostWindow window(host, module);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("window not shown");
        QApplication::processEvents();
        std::vector<std::vector<double>> times(filters.size());
        std::vector<double> unfiltered;
        for (int run = 0; run < runs + 1; ++run) {  // the first run warms the caches
            for (std::size_t i = 0; i < filters.size(); ++i) {
                const double filtered = TimeMs([&] {
                    window.SetFilter(QString::fromStdString(filters[i].text));
                    QApplication::processEvents();
                    ScrollTenPages(window);
                });
                const double cleared = TimeMs([&] {
                    window.SetFilter({});
                    QApplication::processEvents();
                    ScrollTenPages(window);
                });
                if (run == 0) continue;
                times[i].push_back(filtered);
                unfiltered.push_back(cleared);
            }
        }
        std::FILE* file = std::fopen(out.c_str(), "w");
        if (!file) throw std::runtime_error("cannot write " + out);
        std::fprintf(file, "%.3f unfiltered\n", Median(unfiltered));
        for (std::size_t i = 0; i < filters.size(); ++i)
            std::fprintf(file, "%.3f %.2f %s\n", Median(times[i]), filters[i].goal,
                         filters[i].name.c_str());
        std::fclose(file);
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
    if (argc == 5 && std::string(argv[1]) == "--filters")
        return TimeFilters(1, argv, argv[2], argv[3], std::max(1, std::atoi(argv[4])));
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

        const std::string figures = (dir / "filters.txt").string();
        const std::string runsText = std::to_string(runs);
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            execl(self.c_str(), self.c_str(), "--filters", large.c_str(), figures.c_str(),
                  runsText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the filter process on " + large + " failed");
        std::FILE* file = std::fopen(figures.c_str(), "r");
        if (!file) throw std::runtime_error("no figures in " + figures);
        double unfiltered = 0;
        char rest[512];
        if (std::fscanf(file, "%lf %511[^\n]", &unfiltered, rest) != 2)
            throw std::runtime_error("unreadable " + figures);
        std::printf(
            "\nunit filter on the large database: typed until the first page and the count are "
            "shown,\nthen 10 pages down, against clearing it and the same 10 pages (%.1f ms); "
            "median of %d runs\n",
            unfiltered, runs);
        std::printf("%-44s %10s %12s  %s\n", "filter", "ms", "/unfiltered", "goal");
        double ms = 0, goal = 0;
        while (std::fscanf(file, "%lf %lf %511[^\n]", &ms, &goal, rest) == 3) {
            const double ratio = unfiltered > 0 ? ms / unfiltered : 0;
            std::printf("%-44s %10.1f %12.2f  <= %.1f %s\n", rest, ms, ratio, goal,
                        ratio <= goal ? "ok" : "EXCEEDED");
        }
        std::fclose(file);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_window_bench: %s\n", e.what());
        return 1;
    }
}
