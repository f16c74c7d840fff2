// What the demo host's main window reads around one call of the plug-in so that its status line can
// say what the call changed: the snapshot before the call and the one after it, on the large
// reserves database against the small one of 1,000 units. The plug-in call itself is left out (a
// call that writes nothing), so the figures are the window's own cost per call.
//
// The snapshots read the units of the source unit's field, so their cost follows the field's size
// as well as the database's: beside the large database of the other benchmarks (fields of about
// 667 units) the large one is also measured with fields of the small one's size (about 40 units),
// which is the figure the goal (at most 1.5 times the small database) is about. The same two
// sizes with equal fields are then measured on PostgreSQL (the tests' throwaway server, or the one
// KELVANE_TEST_PG names), when a server can be had.
//
//   host_snapshot_bench [--large PATH] [--equal-fields PATH] [--small PATH] [--runs N]
// Without them the SQLite databases are written by generate_reserves_db (200,000 units and
// 1,000,000 reserve rows in 300 fields, the same in 5,000 fields; 1,000 units and 5,000 reserve
// rows in 25 fields) into a temporary folder. The server's databases are filled by SQL: the same
// unit and field counts, one reserve row per unit, vacuumed.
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
#include "support/postgres/TestServerDatabase.h"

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

// The source unit and the sizes it is measured at.
struct Source {
    std::string unit;
    long long units = 0, fieldUnits = 0;
};

Source SqliteSource(const fs::path& db) {
    const auto [unit, fieldUnits] = PickUnit(db);
    return {unit, std::stoll(Connection(db).Scalar("SELECT count(*) FROM AJCL41A")), fieldUnits};
}

// Fills a server database: units in fields of equal size, IDs "F1000_2007_000" onwards; returns
// the first unit of the first field.
Source FillServerDatabase(TestServerDatabase& db, int units, int fields) {
    const std::string f = std::to_string(fields), field = "'F' || (1000 + i % " + f + ")";
    db.Exec(
        "INSERT INTO AJCL40(YQT_ID, YQTHYQGZ) SELECT 'F' || (1000 + i), '气田' || i FROM "
        "generate_series(0, " +
        std::to_string(fields - 1) + ") i");
    db.Exec("INSERT INTO AJCL41A(JSDY_ID, YQT_ID, QKMC) SELECT " + field +
            " || '_2007_' || lpad((i / " + f + ")::text, 3, '0'), " + field +
            ", '区块' FROM generate_series(0, " + std::to_string(units - 1) + ") i");
    db.Exec(
        "INSERT INTO AJCL43GA(JSDY_ID, YQT_ID, TJND, GQDZCL) SELECT JSDY_ID, YQT_ID, '2020', 1 "
        "FROM AJCL41A");
    db.Exec("VACUUM ANALYZE");
    return {"F1000_2007_000", units,
            std::stoll(db.Scalar("SELECT count(*) FROM AJCL41A WHERE YQT_ID = 'F1000'"))};
}

Figures Measure(const std::string& server, const Source& source, int runs) {
    Figures figures;
    figures.units = source.units;
    figures.fieldUnits = source.fieldUnits;
    const std::string& unit = source.unit;
    HostSession host(server, "储量计算单元拆分演示");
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

struct Column {
    std::string name;
    std::string where;
    Figures figures;
};

// One table: each figure for every column, with its ratio to the first column; the goal is
// judged on the ratio of the column goalColumn.
void PrintTable(const std::vector<Column>& columns, std::size_t goalColumn) {
    for (const Column& column : columns)
        std::printf("  %-12s %s (%lld units, source field %lld units)\n",
                    (column.name + ":").c_str(), column.where.c_str(), column.figures.units,
                    column.figures.fieldUnits);
    std::printf("%-48s", "figure");
    for (const Column& column : columns) std::printf(" %10s", column.name.c_str());
    for (std::size_t i = 1; i < columns.size(); ++i)
        std::printf(" %14s", (columns[i].name + "/" + columns[0].name).c_str());
    std::printf("\n");
    auto line = [&](const char* name, double (*figure)(const Figures&), bool goal) {
        std::printf("%-48s", name);
        for (const Column& column : columns) std::printf(" %10.3f", figure(column.figures));
        const double first = figure(columns[0].figures);
        for (std::size_t i = 1; i < columns.size(); ++i)
            std::printf(" %14.2f", first > 0 ? figure(columns[i].figures) / first : 0);
        if (goal) {
            const double ratio = first > 0 ? figure(columns[goalColumn].figures) / first : 0;
            std::printf("  goal %s <= 1.5: %s", columns[goalColumn].name.c_str(),
                        ratio <= 1.5 ? "ok" : "EXCEEDED");
        }
        std::printf("\n");
    };
    line(
        "snapshot before the call (ms)", [](const Figures& f) { return f.beforeMs; }, false);
    line(
        "snapshot after the call (ms)", [](const Figures& f) { return f.afterMs; }, false);
    line(
        "snapshots before + after (ms)", [](const Figures& f) { return f.SnapshotsMs(); }, true);
    line(
        "  one COUNT(*) of all units, timed apart (ms)", [](const Figures& f) { return f.countMs; },
        false);
    line(
        "heap held by the snapshot during the call (MB)",
        [](const Figures& f) { return f.heldMegabytes; }, false);
    line(
        "the tables' reload after the call (ms)", [](const Figures& f) { return f.reloadMs; },
        false);
    line(
        "whole host side: snapshots + reload (ms)", [](const Figures& f) { return f.HostSideMs(); },
        false);
}

void MeasureOnServer(int runs) {
    std::vector<Column> columns;
    try {
        TestServerDatabase small, equal;
        const Source smallSource = FillServerDatabase(small, 1000, 25);
        const Source equalSource = FillServerDatabase(equal, 200000, 5000);
        columns.push_back({"small", small.Name(), Measure(small.Server(), smallSource, runs)});
        columns.push_back({"eq.fields", equal.Name(), Measure(equal.Server(), equalSource, runs)});
    } catch (const std::exception& e) {
        std::printf("\nPostgreSQL: not measured (%s)\n", e.what());
        return;
    }
    std::printf("\nPostgreSQL, the same around one call, median of %d calls each:\n", runs);
    PrintTable(columns, 1);
}

int Run(const std::string& smallPath, const std::string& largePath, const std::string& equalPath,
        int runs) {
    std::vector<Column> columns;
    for (const auto& [name, path] : {std::pair{"small", smallPath}, std::pair{"large", largePath},
                                     std::pair{"eq.fields", equalPath}})
        columns.push_back({name, path, Measure(path, SqliteSource(path), runs)});
    std::printf(
        "host main window around one call of the plug-in that writes nothing (the call itself "
        "left out);\nSQLite, median of %d calls each. Source unit in a field of about %d units "
        "where the database has one.\n",
        runs, kFieldSize);
    PrintTable(columns, 2);
    std::printf(
        "The count is the one read that grows with the whole database (an index-only count, no "
        "row kept);\nthe rest follows the source unit's field: the snapshot after the call is "
        "that rest alone.\n");
    MeasureOnServer(runs);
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
