// What the demo host's main window reads around one call of the plug-in so that its status line can
// say what the call changed: the snapshot before the call and the one after it, on the large
// reserves database against the small one of 1,000 units. The plug-in call itself is left out (a
// call that writes nothing), so the figures are the window's own cost per call.
//
// The snapshots read the units of the source unit's field, so their cost follows the field's size
// as well as the database's: beside the large database of the other benchmarks (fields of about
// 667 units) the large one is also measured with fields of the small one's size (about 40 units),
// which is the figure the goal (at most 1.5 times the small database) is about.
//
//   host_snapshot_bench [--large PATH] [--equal-fields PATH] [--small PATH] [--runs N]
// Without them the databases are written by generate_reserves_db (200,000 units and 1,000,000
// reserve rows in 300 fields, the same in 5,000 fields; 1,000 units and 5,000 reserve rows in 25
// fields) into a temporary folder.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "DialogBench.h"
#include "host/HostQuery.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// The field size the source unit is picked by: the small database's fields hold about this many.
constexpr int kFieldSize = 40;

struct Figures {
    long long units = 0, fieldUnits = 0;
    double beforeMs = 0;       // the snapshot before the call
    double afterMs = 0;        // the snapshot after it, the tables reloaded before it
    double reloadMs = 0;       // the tables reloaded alone, as after every call
    double countMs = 0;        // one COUNT(*) of all units through the same host session
    double heldMegabytes = 0;  // heap held by the snapshot while the plug-in runs
    double SnapshotsMs() const { return beforeMs + afterMs; }
    double HostSideMs() const { return beforeMs + afterMs + reloadMs; }
};

double HeapInUseMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A unit of the field nearest kFieldSize units, and that field's size.
std::pair<std::string, long long> PickUnit(const fs::path& db) {
    Connection connection(db);
    const std::string field = connection.Scalar(
        "SELECT YQT_ID FROM AJCL41A WHERE YQT_ID IS NOT NULL GROUP BY YQT_ID ORDER BY "
        "abs(count(*) - " +
        std::to_string(kFieldSize) + "), YQT_ID LIMIT 1");
    const std::string where = " FROM AJCL41A WHERE YQT_ID = '" + field + "'";
    return {connection.Scalar("SELECT min(JSDY_ID)" + where),
            std::stoll(connection.Scalar("SELECT count(*)" + where))};
}

Figures Measure(const fs::path& db, int runs) {
    Figures figures;
    figures.units = std::stoll(Connection(db).Scalar("SELECT count(*) FROM AJCL41A"));
    const auto [unit, fieldUnits] = PickUnit(db);
    figures.fieldUnits = fieldUnits;
    HostSession host(db.string(), "储量计算单元拆分演示");
    PlugInModule module(qEnvironmentVariable("KELVANE_PLUGIN").toStdString());
    HostWindow window(host, module);
    std::vector<double> before, after, reload, count, held;
    for (int run = 0; run < runs + 2; ++run) {
        const double heapAtStart = HeapInUseMegabytes();
        const auto start = Clock::now();
        const HostWindow::Snapshot snapshot = window.TakeSnapshot(unit);
        const auto taken = Clock::now();
        const double heldByIt = HeapInUseMegabytes() - heapAtStart;
        // Where the plug-in would run; afterwards the window reloads, then compares.
        const double reloadOnly = TimeMs([&] { window.Refresh(); });
        const auto afterStart = Clock::now();
        const HostWindow::Snapshot again = window.TakeSnapshotAfter(snapshot);
        const auto afterEnd = Clock::now();
        const QString change = HostWindow::DescribeChange(snapshot, again);
        if (change != QStringLiteral("未写入任何数据。"))
            throw std::runtime_error("a call that writes nothing was described as: " +
                                     change.toStdString());
        const double countOnly = TimeMs([&] {
            platform::ClientDataSet units("units");
            LoadQuery(host.Data(), host.Data().ContextRec()->QueryContextNo,
                      "SELECT COUNT(*) AS N FROM AJCL41A", units);
        });
        if (run < 2) continue;  // the first two warm the caches
        before.push_back(Milliseconds(start, taken));
        after.push_back(Milliseconds(afterStart, afterEnd));
        reload.push_back(reloadOnly);
        count.push_back(countOnly);
        held.push_back(heldByIt);
    }
    figures.beforeMs = Median(before);
    figures.afterMs = Median(after);
    figures.reloadMs = Median(reload);
    figures.countMs = Median(count);
    figures.heldMegabytes = std::max(0.0, Median(held));
    return figures;
}

int Run(const std::string& smallPath, const std::string& largePath, const std::string& equalPath,
        int runs) {
    const Figures small = Measure(smallPath, runs), large = Measure(largePath, runs),
                  equal = Measure(equalPath, runs);
    std::printf(
        "host main window around one call of the plug-in that writes nothing (the call itself "
        "left out);\nmedian of %d calls each. Source unit in a field of about %d units where the "
        "database has one.\n",
        runs, kFieldSize);
    std::printf("  small:        %s (%lld units, source field %lld units)\n", smallPath.c_str(),
                small.units, small.fieldUnits);
    std::printf("  large:        %s (%lld units, source field %lld units)\n", largePath.c_str(),
                large.units, large.fieldUnits);
    std::printf("  equal fields: %s (%lld units, source field %lld units)\n", equalPath.c_str(),
                equal.units, equal.fieldUnits);
    std::printf("%-48s %9s %9s %9s %8s %8s\n", "figure", "small", "large", "eq.fields", "lg/sm",
                "eq/sm");
    auto line = [](const char* name, double s, double l, double e, bool goal) {
        const double lr = s > 0 ? l / s : 0, er = s > 0 ? e / s : 0;
        std::printf(
            "%-48s %9.3f %9.3f %9.3f %8.2f %8.2f%s\n", name, s, l, e, lr, er,
            goal ? (er <= 1.5 ? "  goal eq/sm <= 1.5: ok" : "  goal eq/sm <= 1.5: EXCEEDED") : "");
    };
    line("snapshot before the call (ms)", small.beforeMs, large.beforeMs, equal.beforeMs, false);
    line("snapshot after the call (ms)", small.afterMs, large.afterMs, equal.afterMs, false);
    line("snapshots before + after (ms)", small.SnapshotsMs(), large.SnapshotsMs(),
         equal.SnapshotsMs(), true);
    line("  one COUNT(*) of all units, timed apart (ms)", small.countMs, large.countMs,
         equal.countMs, false);
    line("heap held by the snapshot during the call (MB)", small.heldMegabytes, large.heldMegabytes,
         equal.heldMegabytes, false);
    line("the tables' reload after the call (ms)", small.reloadMs, large.reloadMs, equal.reloadMs,
         false);
    line("whole host side: snapshots + reload (ms)", small.HostSideMs(), large.HostSideMs(),
         equal.HostSideMs(), false);
    std::printf(
        "The count is the one read that grows with the whole database (an index-only count, no "
        "row kept);\nthe rest follows the source unit's field: the snapshot after the call is "
        "that rest alone.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string large, small, equal;
    int runs = 20;
    try {
        ParseArguments(argc, argv,
                       "host_snapshot_bench [--large PATH] [--equal-fields PATH] [--small PATH] "
                       "[--runs N]",
                       {{"--large", [&](const char* v) { large = v; }},
                        {"--equal-fields", [&](const char* v) { equal = v; }},
                        {"--small", [&](const char* v) { small = v; }},
                        {"--runs", [&](const char* v) { runs = std::max(1, std::atoi(v)); }}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_snapshot_bench: %s\n", e.what());
        return 1;
    }
    return RunInApplication(argc, argv, "host_snapshot_bench", [&] {
        QTemporaryDir work(QDir::tempPath() + "/host_snapshot_bench-XXXXXX");
        const fs::path dir = work.path().toStdString();
        if (large.empty()) Generate(large = (dir / "large.db").string(), {});
        if (equal.empty())
            Generate(equal = (dir / "equal-fields.db").string(), {"--fields", "5000"});
        if (small.empty())
            Generate(small = (dir / "small.db").string(),
                     {"--units", "1000", "--reserves", "5000", "--fields", "25"});
        return Run(small, large, equal, runs);
    });
}
