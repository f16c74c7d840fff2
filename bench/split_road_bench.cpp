// The whole road of one split through the real plug-in module and its real dialog, worked by a
// scripted user: open, pick the unit and a statistics year, generate 10 new units ("|"), give each
// a share (select, type, compute), commit ("入库"). Every step is timed on its own, on a large
// reserves database and on a small one in the same run; the figures are the medians over several
// repetitions and the ratio large/small per step, whose goal is at most 1.5. Each repetition works
// on a fresh copy of its database, a different source unit each time. Afterwards the query plan of
// every statement that one road sent is printed, and full scans of AJCL41A or AJCL43GA are flagged.
//
// The numbering reads every unit of the source's field, so it grows with the field, not with the
// database. The goal is therefore judged on a large database whose fields hold as many units as
// the small one's (200,000 units in 5,000 fields, 40 a field, as 200 units in 5 fields); the
// large database with 300 fields (about 670 units a field) is shown beside it for what it is.
//
//   split_road_bench [--large PATH] [--large-small-fields PATH] [--small PATH] [--reps N]
// Without them the databases are written by generate_reserves_db (200,000 units and 1,000,000
// reserve rows in 300 or in 5,000 fields; 200 units and 1,000 rows in 5 fields) into a temporary
// folder.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include "DialogBench.h"
#include "database/OracleDialect.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int kNewUnits = 10;

struct SourceUnit {
    std::string id;
    std::string year;  // its latest statistics year, picked in the year box
};

// Units with exactly five statistics years, no earlier split involving them and a field with
// AJCL43OA rows, one per field in turn: every repetition works a working set of the same size.
std::vector<SourceUnit> PickSourceUnits(const fs::path& db, int count) {
    Connection connection(db);
    const auto rows = connection.Rows(
        "SELECT JSDY_ID, (SELECT max(TJND) FROM AJCL43GA g WHERE g.JSDY_ID = c.JSDY_ID) FROM ("
        " SELECT a.JSDY_ID, a.YQT_ID,"
        "  row_number() OVER (PARTITION BY a.YQT_ID ORDER BY a.JSDY_ID) AS k FROM AJCL41A a"
        "  WHERE" +
        std::string(kFreshFiveYearUnit) + ") c ORDER BY k, YQT_ID LIMIT " + std::to_string(count));
    std::vector<SourceUnit> units;
    for (const auto& row : rows) units.push_back({row[0], row[1]});
    if (units.empty())
        throw std::runtime_error("no unit with five statistics years in " + db.string());
    return units;
}

std::string Scalar(const fs::path& db, const std::string& sql) {
    return Connection(db).Scalar(sql);
}

// Notes when the dialog is shown: the open step without the scripted user's polling delay.
class ShowWatcher : public QObject {
public:
    Clock::time_point shownAt{};
    bool shown = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!shown && event->type() == QEvent::Show && object->objectName() == "fm_Kelvane") {
            shownAt = Clock::now();
            shown = true;
        }
        return false;
    }
};

enum Step { kOpenShown, kOpenScript, kPickUnit, kPickYear, kGenerate, kShares, kCommit, kSteps };
const char* const kStepNames[kSteps] = {"open (call -> dialog shown)",
                                        "open (call -> script starts)",
                                        "pick the unit",
                                        "pick the year",
                                        "generate 10 (\"|\")",
                                        "10 shares",
                                        "commit (\"入库\")"};

struct RoadTimes {
    double step[kSteps] = {};
};

// Every statement the plug-in sent during a road.
struct Recording {
    std::vector<std::string> queries, commands;
};

// One road on db for source; with recording, through a host that records what it was sent.
RoadTimes RunRoad(const fs::path& db, const SourceUnit& source, MessageLog& messages,
                  Recording* recording = nullptr) {
    const std::string before =
        Scalar(db, "SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = '" + source.id + "'");
    const int failuresBefore = ScriptedUserFailures();
    messages.errors.clear();

    RoadTimes times;
    int listed = 0;
    bool closed = false;
    {
        auto recorder = recording ? std::make_unique<ScriptedHost>() : nullptr;
        ScriptedHost* recorded = recorder.get();
        PlugInHost host(db.string(), std::move(recorder));
        ShowWatcher watcher;
        qApp->installEventFilter(&watcher);
        const auto call = Clock::now();
        host.Run(source.id, [&](QDialog& dialog) {
            times.step[kOpenScript] = Milliseconds(call, Clock::now());
            DialogDriver d(dialog);
            times.step[kPickUnit] = TimeMs([&] { d.PickUnitNode(); });
            const int year =
                d.Get<QComboBox>("cbbox_nd")->findText(QString::fromStdString(source.year));
            times.step[kPickYear] = TimeMs([&] { d.PickYear(year); });
            d.Type("ed_num", QString::number(kNewUnits));
            times.step[kGenerate] = TimeMs([&] { d.Click("btn_part"); });
            listed = static_cast<int>(d.ListItems().size());
            times.step[kShares] = TimeMs([&] {
                for (int i = 0; i < kNewUnits; ++i) d.ComputeShare(i, "10");
            });
            times.step[kCommit] = TimeMs([&] { d.Click("btn_ok"); });
            closed = !dialog.isVisible();
        });
        qApp->removeEventFilter(&watcher);
        times.step[kOpenShown] = watcher.shown ? Milliseconds(call, watcher.shownAt) : 0;
        if (host.WatchdogFired()) throw std::runtime_error("the watchdog closed the dialog");
        if (recording) *recording = {recorded->queries, recorded->commands};
    }

    const std::string after =
        Scalar(db, "SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = '" + source.id + "'");
    std::string problem = RoadProblem(failuresBefore, messages, listed, kNewUnits, closed);
    if (problem.empty() && std::stoi(after) - std::stoi(before) != kNewUnits)
        problem = "the commit wrote " + std::to_string(std::stoi(after) - std::stoi(before)) +
                  " reserve rows";
    if (!problem.empty())
        throw std::runtime_error("road on " + db.string() + " for " + source.id + ": " + problem);
    return times;
}

// ---- query plans ----

// The statement with every quoted literal replaced by ?, so that the ten numbering queries of a
// road count as one statement.
std::string Shape(const std::string& sql) {
    std::string shape;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '\'') {
            shape += sql[i];
            continue;
        }
        for (++i; i < sql.size(); ++i) {
            if (sql[i] == '\'' && i + 1 < sql.size() && sql[i + 1] == '\'') {
                ++i;
            } else if (sql[i] == '\'') {
                break;
            }
        }
        shape += '?';
    }
    return shape;
}

bool IsFullScan(const std::string& detail) {
    for (const char* table : {"AJCL41A", "AJCL43GA"}) {
        for (const char* verb : {"SCAN ", "SCAN TABLE "}) {
            const std::string prefix = std::string(verb) + table;
            if (detail.rfind(prefix, 0) == 0) return true;
        }
    }
    return false;
}

// Prints the plan of each distinct statement; returns the number of flagged full scans.
int PrintQueryPlans(const fs::path& db, const std::vector<std::string>& queries,
                    const std::vector<std::string>& commands) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + db.string());
    RegisterOracleFunctions(handle);
    sqlite3_exec(handle, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);

    struct Sent {
        std::string kind, text;
        int count = 0;
    };
    std::vector<Sent> distinct;
    std::map<std::string, std::size_t> byShape;
    auto add = [&](const std::string& kind, const std::string& text) {
        const std::string shape = Shape(text);
        const auto found = byShape.find(shape);
        if (found != byShape.end()) {
            ++distinct[found->second].count;
            return;
        }
        byShape.emplace(shape, distinct.size());
        distinct.push_back({kind, text, 1});
    };
    for (const std::string& sql : queries) add("RunSQL", sql);
    for (const std::string& sql : commands) add("SqlCommand", EmptyLiteralsToNull(sql));

    std::printf(
        "\nquery plans of the %zu queries and %zu commands of one road on the large "
        "database (%zu distinct statements)\n",
        queries.size(), commands.size(), distinct.size());
    int flagged = 0;
    for (const Sent& sent : distinct) {
        std::printf("\n%s x%d: %s\n", sent.kind.c_str(), sent.count, sent.text.c_str());
        sqlite3_stmt* stmt = nullptr;
        const std::string explain = "EXPLAIN QUERY PLAN " + sent.text;
        if (sqlite3_prepare_v2(handle, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::printf("    (cannot explain: %s)\n", sqlite3_errmsg(handle));
            continue;
        }
        std::map<int, int> depth;
        bool any = false;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            any = true;
            const int id = sqlite3_column_int(stmt, 0), parent = sqlite3_column_int(stmt, 1);
            depth[id] = depth.count(parent) ? depth[parent] + 1 : 0;
            const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
            const bool scan = IsFullScan(detail);
            flagged += scan ? 1 : 0;
            std::printf("    %*s%s%s\n", 2 * depth[id], "", detail.c_str(),
                        scan ? "   <-- FULL SCAN" : "");
        }
        if (!any) std::printf("    (no table access)\n");
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(handle);
    return flagged;
}

struct Options {
    std::string large, largeSmallFields, small;
    int reps = 7;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    ParseArguments(
        argc, argv,
        "split_road_bench [--large PATH] [--large-small-fields PATH] [--small PATH] [--reps N]",
        {{"--large", [&](const char* value) { options.large = value; }},
         {"--large-small-fields", [&](const char* value) { options.largeSmallFields = value; }},
         {"--small", [&](const char* value) { options.small = value; }},
         {"--reps", [&](const char* value) { options.reps = std::max(1, std::atoi(value)); }}});
    return options;
}

int Run(const Options& options) {
    QTemporaryDir work(QDir::tempPath() + "/split_road_bench-XXXXXX");
    const fs::path dir = work.path().toStdString();
    fs::path large = options.large, largeSmallFields = options.largeSmallFields,
             small = options.small;
    if (large.empty()) Generate(large = dir / "large.db", {});
    if (largeSmallFields.empty())
        Generate(largeSmallFields = dir / "large-small-fields.db", {"--fields", "5000"});
    if (small.empty()) Generate(small = dir / "small.db", {"--small"});

    struct Database {
        const char* name;
        fs::path pristine, copy;
        std::vector<SourceUnit> sources;
        std::vector<double> steps[kSteps];
        std::vector<double> roads;
        double fieldUnits = 0;  // units in the source units' fields, on average
    };
    constexpr int kSmall = 0, kLargeSmallFields = 1, kLarge = 2, kDatabases = 3;
    Database dbs[kDatabases] = {
        {"small", small, dir / "small-road.db", {}, {}, {}},
        {"large, small fields", largeSmallFields, dir / "large-small-fields-road.db", {}, {}, {}},
        {"large", large, dir / "large-road.db", {}, {}, {}}};
    for (Database& db : dbs) {
        db.sources = PickSourceUnits(db.pristine, options.reps);
        const std::string units = Scalar(db.pristine, "SELECT count(*) FROM AJCL41A");
        const std::string rows = Scalar(db.pristine, "SELECT count(*) FROM AJCL43GA");
        for (const SourceUnit& source : db.sources)
            db.fieldUnits +=
                std::stod(Scalar(db.pristine, "SELECT count(*) FROM AJCL41A WHERE YQT_ID = '" +
                                                  source.id.substr(0, 5) + "'"));
        db.fieldUnits /= static_cast<double>(db.sources.size());
        std::printf(
            "%s: %s (%s units, %s reserve rows), %zu source units from %s, %.0f units in their "
            "fields on average\n",
            db.name, db.pristine.c_str(), units.c_str(), rows.c_str(), db.sources.size(),
            db.sources.front().id.c_str(), db.fieldUnits);
    }

    MessageLog messages;
    // The first road of the process loads the module, fonts and styles: not measured.
    for (Database& db : dbs) {
        CopyDatabase(db.pristine, db.copy);
        RunRoad(db.copy, db.sources.front(), messages);
    }
    for (int rep = 0; rep < options.reps; ++rep) {
        // The order rotates, so that no database always runs right after another.
        for (int k = 0; k < kDatabases; ++k) {
            Database& db = dbs[(k + rep) % kDatabases];
            CopyDatabase(db.pristine, db.copy);
            const SourceUnit& source = db.sources[rep % db.sources.size()];
            const RoadTimes times = RunRoad(db.copy, source, messages);
            double road = 0;
            for (int s = 0; s < kSteps; ++s) db.steps[s].push_back(times.step[s]);
            for (int s = kOpenScript; s < kSteps; ++s) road += times.step[s];
            db.roads.push_back(road);
        }
    }

    int over = 0;
    auto table = [&](const Database& smaller, const Database& larger, bool judged) {
        std::printf(
            "\nsplit road, %d new units, median of %d repetitions (ms): %s against %s,\n"
            "fields of %.0f against %.0f units%s\n",
            kNewUnits, options.reps, larger.name, smaller.name, larger.fieldUnits,
            smaller.fieldUnits,
            judged ? " (fields of equal size: the goal applies)"
                   : " (the numbering in \"generate\" reads the whole field, so it grows\n"
                     "with the field's size; shown, not judged)");
        std::printf("%-30s %12s %12s %12s  %s\n", "step", "small", "large", "large/small",
                    judged ? "goal <= 1.5" : "");
        auto line = [&](const char* name, const std::vector<double>& small,
                        const std::vector<double>& large) {
            const double s = Median(small), l = Median(large);
            const double ratio = s > 0 ? l / s : 0;
            const bool ok = ratio <= 1.5;
            if (judged) over += ok ? 0 : 1;
            std::printf("%-30s %12.3f %12.3f %12.2f  %s\n", name, s, l, ratio,
                        !judged ? ""
                        : ok    ? "ok"
                                : "EXCEEDED");
        };
        for (int s = 0; s < kSteps; ++s) line(kStepNames[s], smaller.steps[s], larger.steps[s]);
        line("whole road (script + steps)", smaller.roads, larger.roads);
    };
    table(dbs[kSmall], dbs[kLargeSmallFields], true);
    table(dbs[kSmall], dbs[kLarge], false);

    // One more road on the large database, recording every statement the plug-in sent.
    CopyDatabase(large, dbs[kLarge].copy);
    Recording recording;
    RunRoad(dbs[kLarge].copy, dbs[kLarge].sources.front(), messages, &recording);
    CopyDatabase(large, dbs[kLarge].copy);
    const int scans = PrintQueryPlans(dbs[kLarge].copy, recording.queries, recording.commands);
    std::printf("\nfull scans of AJCL41A / AJCL43GA: %d\n", scans);
    std::printf("steps over the 1.5 goal (fields of equal size): %d\n", over);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunInApplication(argc, argv, "split_road_bench",
                            [&] { return Run(ParseOptions(argc, argv)); });
}
