// The two heavy moments of a split into many units, through the real plug-in module and its real
// dialog on a large reserves database: the press of "|" for 999 new units, and the commit of those
// 999 units. Each is set against its floor: the very statements the dialog sent (recorded by the
// host) run directly through the SQLite C API in one transaction, the press's queries with every
// column read, the commit's changes on a fresh copy of the database as it was before the commit.
// A breakdown tells what the dialog spends beyond the floor: time inside the host's RunSQL and
// SqlCommand, and, replayed outside the dialog from the recorded packets, the packet loads, the
// appends to the working set with and without the bound edits, the list items, the commit's checks.
//
//   split_volume_bench [--large PATH] [--count N] [--reps R]
// Without --large the database is written by generate_reserves_db (200,000 units, 1,000,000
// reserve rows) into a temporary folder. The year stays the preset previous year, which no stored
// unit has, so every new number comes from the fallback and 999 of them fit one field and year.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QListWidget>
#include <QTemporaryDir>

#include "DialogBench.h"
#include "database/OracleDialect.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "platform/ClientDataSet.h"
#include "platform/DBEdit.h"
#include "platform/DataSource.h"
#include "split/Statements.h"
#include "split/WorkingSet.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// Records every statement, keeps every answer and adds up the time spent inside the host.
class TimedHost : public ScriptedHost {
public:
    std::vector<QString> answers;  // one for each entry of queries
    double queryMs = 0, commandMs = 0, transactionMs = 0;
    void Reset() { queryMs = commandMs = transactionMs = 0; }

    QString RunSQL(std::int32_t contextNo, const std::string& sql, bool flag) override {
        const auto start = Clock::now();
        QString answer = ScriptedHost::RunSQL(contextNo, sql, flag);
        queryMs += Milliseconds(start, Clock::now());
        answers.push_back(answer);
        return answer;
    }
    void SqlCommand(const std::string& sql) override {
        const auto start = Clock::now();
        ScriptedHost::SqlCommand(sql);
        commandMs += Milliseconds(start, Clock::now());
    }
    void StartTransaction() override {
        const auto start = Clock::now();
        ScriptedHost::StartTransaction();
        transactionMs += Milliseconds(start, Clock::now());
    }
    void Commit() override {
        const auto start = Clock::now();
        ScriptedHost::Commit();
        transactionMs += Milliseconds(start, Clock::now());
    }
};

// Five statistics years, no earlier split involving it, a field with AJCL43OA rows.
std::string PickSourceUnit(const fs::path& db) {
    Connection connection(db, Connection::Setup::kLikeTheHost);
    const std::string id = connection.Scalar("SELECT a.JSDY_ID FROM AJCL41A a WHERE" +
                                             std::string(kFreshFiveYearUnit) +
                                             " ORDER BY a.YQT_ID, a.JSDY_ID LIMIT 1");
    if (id.empty())
        throw std::runtime_error("no unit with five statistics years in " + db.string());
    return id;
}

struct DialogRun {
    double pressMs = 0, commitMs = 0;
    double pressQueryMs = 0;                                                 // inside RunSQL
    double commitCommandMs = 0, commitTransactionMs = 0, commitQueryMs = 0;  // inside the host
    std::vector<std::string> pressQueries, commitCommands;
    std::vector<QString> pressAnswers;
    std::vector<std::string> newUnits;
    std::string year;
};

DialogRun RunDialog(const fs::path& db, const std::string& source, int count,
                    MessageLog& messages) {
    const int failuresBefore = ScriptedUserFailures();
    messages.errors.clear();
    DialogRun run;
    auto timed = std::make_unique<TimedHost>();
    TimedHost* host = timed.get();
    bool closed = false;
    {
        PlugInHost plugIn(db.string(), std::move(timed));
        plugIn.Run(source, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.PickUnitNode();
            run.year = d.Get<QComboBox>("cbbox_nd")->currentText().toStdString();
            d.Type("ed_num", QString::number(count));

            const std::size_t firstQuery = host->queries.size();
            host->Reset();
            run.pressMs = TimeMs([&] { d.Click("btn_part"); });
            run.pressQueryMs = host->queryMs;
            run.pressQueries.assign(host->queries.begin() + firstQuery, host->queries.end());
            run.pressAnswers.assign(host->answers.begin() + firstQuery, host->answers.end());
            for (const QString& id : d.ListItems()) run.newUnits.push_back(id.toStdString());

            const std::size_t firstCommand = host->commands.size();
            host->Reset();
            run.commitMs = TimeMs([&] { d.Click("btn_ok"); });
            run.commitCommandMs = host->commandMs;
            run.commitTransactionMs = host->transactionMs;
            run.commitQueryMs = host->queryMs;
            run.commitCommands.assign(host->commands.begin() + firstCommand, host->commands.end());
            closed = !dialog.isVisible();
        });
        if (plugIn.WatchdogFired()) throw std::runtime_error("the watchdog closed the dialog");
    }
    const std::string problem =
        RoadProblem(failuresBefore, messages, static_cast<int>(run.newUnits.size()), count, closed);
    if (!problem.empty()) throw std::runtime_error("dialog on " + db.string() + ": " + problem);
    return run;
}

// The press's queries straight through the C API on a connection of its own, in one read
// transaction, every column of every row read.
double FloorPress(const fs::path& db, const std::vector<std::string>& queries) {
    Connection connection(db, Connection::Setup::kLikeTheHost);
    return TimeMs([&] {
        connection.Exec("BEGIN");
        for (const std::string& sql : queries) connection.Step(sql);
        connection.Exec("COMMIT");
    });
}

// The commit's changes, empty literals already taken as NULL, in one write transaction.
double FloorCommit(const fs::path& db, const std::vector<std::string>& commands) {
    std::vector<std::string> converted;
    for (const std::string& sql : commands) converted.push_back(EmptyLiteralsToNull(sql));
    Connection connection(db, Connection::Setup::kLikeTheHost);
    return TimeMs([&] {
        connection.Exec("BEGIN IMMEDIATE");
        for (const std::string& sql : converted) connection.Step(sql);
        connection.Exec("COMMIT");
    });
}

// ---- replays outside the dialog, from what the dialog was sent and answered ----

struct Replays {
    double packetLoadMs = 0;
    double appendUnboundMs = 0, appendBoundMs = 0;
    double listItemsMs = 0;
    double containsMs = 0;
    double locateUnboundMs = 0, locateBoundMs = 0;
    double emptyLiteralsMs = 0;
};

// The 14 new-value edits and the new-unit edit, shown, bound to the working set.
struct BoundEdits {
    QWidget panel;
    platform::DataSource source;
    std::vector<std::unique_ptr<platform::DBEdit>> edits;
    explicit BoundEdits(platform::ClientDataSet& workingSet) {
        for (const char* column : split::OldValueColumns())
            edits.push_back(std::make_unique<platform::DBEdit>(source, column, &panel));
        edits.push_back(std::make_unique<platform::DBEdit>(source, "JSDY_ID", &panel));
        panel.show();
        source.SetDataSet(&workingSet);
    }
    ~BoundEdits() { edits.clear(); }
};

// The working set as the press leaves it: the source rows and the new rows appended.
double AppendNewRows(platform::ClientDataSet& workingSet, const QString& sourceRows,
                     const std::vector<std::string>& newUnits) {
    workingSet.SetXMLData(sourceRows.toStdString());
    return TimeMs([&] {
        split::AppendNewUnitRows(workingSet, std::to_string(newUnits.size()),
                                 [&](int k) { return newUnits[k]; });
    });
}

// What the commit does with the working set: every new unit checked, then located and read.
double LocateAndRead(platform::ClientDataSet& workingSet,
                     const std::vector<std::string>& newUnits) {
    std::size_t sink = 0;
    const double ms = TimeMs([&] {
        for (const std::string& id : newUnits) {
            workingSet.Locate("JSDY_ID", id);
            sink += workingSet.FieldByName("JSDY_ID").AsString().size();
            for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
                sink += workingSet.FieldByName(quantity.name).AsString().size();
        }
    });
    (void)sink;
    return ms;
}

Replays Replay(const DialogRun& run) {
    Replays replays;
    // Every answer of the press loaded the way the dialog loads it, the numbers read.
    {
        platform::ClientDataSet cdsnew("cdsnew");
        std::size_t sink = 0;
        replays.packetLoadMs = TimeMs([&] {
            for (std::size_t i = 0; i < run.pressAnswers.size(); ++i) {
                cdsnew.Close();
                cdsnew.SetXMLData(run.pressAnswers[i].toStdString());
                if (platform::Field* jg = cdsnew.FindField("JG")) sink += jg->AsString().size();
            }
        });
        (void)sink;
    }
    const QString& sourceRows = run.pressAnswers.back();
    {
        platform::ClientDataSet workingSet("cds_clientdata");
        replays.appendUnboundMs = AppendNewRows(workingSet, sourceRows, run.newUnits);
        replays.containsMs = TimeMs([&] {
            for (const std::string& id : run.newUnits) workingSet.Contains("JSDY_ID", id);
        });
        replays.locateUnboundMs = LocateAndRead(workingSet, run.newUnits);
    }
    {
        platform::ClientDataSet workingSet("cds_clientdata");
        BoundEdits bound(workingSet);
        replays.appendBoundMs = AppendNewRows(workingSet, sourceRows, run.newUnits);
        replays.locateBoundMs = LocateAndRead(workingSet, run.newUnits);
    }
    {
        QListWidget list;
        list.show();
        replays.listItemsMs = TimeMs([&] {
            for (const std::string& id : run.newUnits) list.addItem(QString::fromStdString(id));
        });
    }
    std::size_t sink = 0;
    replays.emptyLiteralsMs = TimeMs([&] {
        for (const std::string& sql : run.commitCommands) sink += EmptyLiteralsToNull(sql).size();
    });
    (void)sink;
    return replays;
}

// The first lines of a figure's table: the dialog's time, the floor it is measured against and
// the ratio.
void PrintAgainstFloor(double dialog, const char* floorLabel, double floor) {
    std::printf("  %-58s %10.1f\n", "dialog", dialog);
    std::printf("  %-58s %10.1f\n", floorLabel, floor);
    std::printf("  %-58s %10.1fx\n", "dialog / floor", floor > 0 ? dialog / floor : 0);
}

// One line of where the time goes.
void PrintPart(const char* label, double ms) {
    std::printf("    %-56s %10.1f\n", label, ms);
}

struct Options {
    std::string large;
    int count = 999;
    int reps = 3;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    ParseArguments(
        argc, argv, "split_volume_bench [--large PATH] [--count N] [--reps R]",
        {{"--large", [&](const char* value) { options.large = value; }},
         {"--count",
          [&](const char* value) { options.count = std::clamp(std::atoi(value), 1, 999); }},
         {"--reps", [&](const char* value) { options.reps = std::max(1, std::atoi(value)); }}});
    return options;
}

int Run(const Options& options) {
    QTemporaryDir work(QDir::tempPath() + "/split_volume_bench-XXXXXX");
    const fs::path dir = work.path().toStdString();
    fs::path large = options.large;
    if (large.empty()) Generate(large = dir / "large.db", {});
    const std::string source = PickSourceUnit(large);
    std::string units, rows;
    {
        Connection connection(large, Connection::Setup::kLikeTheHost);
        units = connection.Scalar("SELECT count(*) FROM AJCL41A");
        rows = connection.Scalar("SELECT count(*) FROM AJCL43GA");
    }
    const fs::path dialogCopy = dir / "dialog.db", floorCopy = dir / "floor.db";

    MessageLog messages;
    std::vector<double> press, pressFloor, pressQuery, commit, commitFloor, commitCommand,
        commitTransaction, commitQuery;
    DialogRun last;
    // The first road of the process loads the module, fonts and styles: not measured.
    CopyDatabase(large, dialogCopy);
    RunDialog(dialogCopy, source, options.count, messages);
    for (int rep = 0; rep < options.reps; ++rep) {
        CopyDatabase(large, dialogCopy);
        CopyDatabase(large, floorCopy);
        DialogRun run = RunDialog(dialogCopy, source, options.count, messages);
        press.push_back(run.pressMs);
        pressQuery.push_back(run.pressQueryMs);
        commit.push_back(run.commitMs);
        commitCommand.push_back(run.commitCommandMs);
        commitTransaction.push_back(run.commitTransactionMs);
        commitQuery.push_back(run.commitQueryMs);
        pressFloor.push_back(FloorPress(floorCopy, run.pressQueries));
        commitFloor.push_back(FloorCommit(floorCopy, run.commitCommands));
        {
            Connection check(floorCopy, Connection::Setup::kLikeTheHost),
                written(dialogCopy, Connection::Setup::kLikeTheHost);
            const std::string pattern = source.substr(0, 5) + "_" + run.year + "_%";
            const std::string sql =
                "SELECT count(*) FROM AJCL41A WHERE JSDY_ID LIKE '" + pattern + "'";
            if (check.Scalar(sql) != std::to_string(options.count) ||
                written.Scalar(sql) != std::to_string(options.count))
                throw std::runtime_error("the commit did not write " +
                                         std::to_string(options.count) + " units");
        }
        last = std::move(run);
    }
    const Replays replays = Replay(last);

    const int n = options.count;
    std::printf(
        "split volume: %d new units of %s on %s (%s units, %s reserve rows), year %s;\n"
        "median of %d runs, ms\n",
        n, source.c_str(), large.c_str(), units.c_str(), rows.c_str(), last.year.c_str(),
        options.reps);

    const double p = Median(press), pf = Median(pressFloor), pq = Median(pressQuery);
    std::printf("\ngenerate press (\"|\", %d units, %zu queries)\n", n, last.pressQueries.size());
    PrintAgainstFloor(p, "floor: the same queries through the C API, one transaction", pf);
    std::printf("  where the press goes:\n");
    PrintPart("inside Tdm_Data::RunSQL", pq);
    PrintPart("  of which the floor (SQLite itself)", pf);
    PrintPart("  of which packet writing and text conversion", pq - pf);
    PrintPart("packet loads into the datasets (replayed)", replays.packetLoadMs);
    PrintPart("appending the new rows, working set bound (replayed)", replays.appendBoundMs);
    PrintPart("  of which the appends themselves (unbound)", replays.appendUnboundMs);
    PrintPart("  of which the bound edits' refresh",
              replays.appendBoundMs - replays.appendUnboundMs);
    PrintPart("adding the list items (replayed)", replays.listItemsMs);
    PrintPart("rest", p - pq - replays.packetLoadMs - replays.appendBoundMs - replays.listItemsMs);

    const double c = Median(commit), cf = Median(commitFloor), cc = Median(commitCommand),
                 ct = Median(commitTransaction), cq = Median(commitQuery);
    std::printf("\ncommit (\"入库\", %zu statements)\n", last.commitCommands.size());
    PrintAgainstFloor(c, "floor: BEGIN; the same statements; COMMIT on a fresh copy", cf);
    std::printf("  where the commit goes:\n");
    PrintPart("inside Tdm_Data::SqlCommand", cc);
    PrintPart("  of which empty literals to NULL (replayed)", replays.emptyLiteralsMs);
    PrintPart("inside StartTransaction and Commit", ct);
    PrintPart("inside RunSQL (the master row)", cq);
    PrintPart("checking every new unit in the working set (replayed)", replays.containsMs);
    PrintPart("locating and reading every new row, bound (replayed)", replays.locateBoundMs);
    PrintPart("  of which unbound", replays.locateUnboundMs);
    PrintPart("rest", c - cc - ct - cq - replays.containsMs - replays.locateBoundMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunInApplication(argc, argv, "split_volume_bench",
                            [&] { return Run(ParseOptions(argc, argv)); });
}
