// The two heavy moments of a split into many units, through the real plug-in module and its real
// dialog on a large reserves database: the press of "|" for 999 new units, and the commit of those
// 999 units (shares of 1 % for the first 100 units and 0 % for the rest, so that they add up to
// 100 % and the commit asks nothing). Each is set against floors computed in the same run from the
// very statements the dialog sent (recorded by the host), on a fresh copy of the database as it was
// before, straight through the SQLite C API with the host's settings (WAL, synchronous = FULL):
//  - strict floor: each statement shape prepared once, its literals bound and re-bound per row
//    (bind, step, reset), every column of every result row read; for the commit's changes that is
//    one prepared statement per table and the delete, in one transaction;
//  - earlier floor: each recorded text prepared anew, as the benchmark measured before.
// The commit counts everything the press of "入库" sends: the master row and the picked unit's
// years before the transaction, and inside it the re-read of the source rows, the changes (the
// split's record among them: the floors write the same record rows) and the read-back of what was
// written, up to its COMMIT, and the emptying of the write-ahead log into the file that follows
// it: the database does that when the event loop next turns after the press, so the commit's
// figure is the press and that turn, and its floors empty the log the same way (a TRUNCATE
// checkpoint) after their COMMIT. The figures without the emptying are printed too, labelled so.
// The undo of that split is timed beside it, against the same strict floor of its own statements
// (neither side empties the log there). The commit's strict floor is given with and without
// those queries.
// The goals, each within 1.5 times its strict floor, are judged on the median of at least nine
// runs of each run's ratio to its own floors; the dialog and the floors go first in turn, and
// every run's figures are printed. The program exits with 1 when a median is over its goal.
// A breakdown tells what the dialog spends beyond the floor: time inside the host's RunSQL and
// SqlCommand, and, replayed outside the dialog from the recorded packets, the packet loads, the
// appends to the working set with and without the bound edits, the list items, the commit's checks.
//
//   split_volume_bench [--large PATH] [--count N] [--reps R (at least 9)]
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
#include <QCoreApplication>
#include <QListWidget>
#include <QTemporaryDir>

#include <sqlite3.h>
#include "DialogBench.h"

#include <map>
#include <optional>

#include "database/LiteralParameters.h"
#include "database/sqlite/SqliteHistoryCapture.h"
#include "database/sqlite/SqliteKeptStatements.h"
#include "database/OracleDialect.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "history/UndoSplit.h"
#include "host/zelDataMod70.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "platform/DBEdit.h"
#include "platform/DataSource.h"
#include "platform/XmlPacket.h"
#include "split/Statements.h"
#include "split/WorkingSet.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// What the host was asked, in order.
struct Sent {
    enum class Kind { Query, Command, Begin, Commit } kind;
    std::string sql;
};

// The texts of one kind, in the order they were sent.
std::vector<std::string> TextsOf(const std::vector<Sent>& sent, Sent::Kind kind) {
    std::vector<std::string> texts;
    for (const Sent& s : sent)
        if (s.kind == kind) texts.push_back(s.sql);
    return texts;
}

// Whether two runs sent the same calls, in the same order.
bool SameSent(const std::vector<Sent>& a, const std::vector<Sent>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Sent& x, const Sent& y) {
        return x.kind == y.kind && x.sql == y.sql;
    });
}

// When a call into the host began and ended.
struct Call {
    Sent::Kind kind;
    Clock::time_point start, end;
    double Ms() const { return Milliseconds(start, end); }
};

// Records every statement, keeps the answers when asked to and adds up the time spent inside the
// host.
class TimedHost : public Tdm_Data {
public:
    std::vector<std::string> answers;  // one for each query, while keepAnswers
    bool keepAnswers = true;
    std::vector<Call> calls;  // one for each call recorded
    // Queries are timed apart outside and inside a transaction.
    double queryMs = 0, transactionQueryMs = 0, commandMs = 0, transactionMs = 0;
    void Reset() { queryMs = transactionQueryMs = commandMs = transactionMs = 0; }

    // What was sent since the last Clear, in order.
    std::vector<Sent> SentSoFar() const {
        std::vector<Sent> sent;
        sent.reserve(recorded_.size());
        for (const Recorded& r : recorded_) sent.push_back({r.kind, texts_.substr(r.at, r.size)});
        return sent;
    }
    void Clear() {
        recorded_.clear();
        texts_.clear();
        calls.clear();
    }
    // Room for what a timed step will send, so that recording it during the step copies the
    // texts without an allocation of its own for each.
    void Reserve(std::size_t callCount, std::size_t textBytes) {
        recorded_.reserve(callCount);
        calls.reserve(callCount);
        texts_.reserve(textBytes);
    }

    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        Record(Sent::Kind::Query, sql);
        const auto start = Clock::now();
        std::string answer = Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
        calls.push_back({Sent::Kind::Query, start, Clock::now()});
        (inTransaction_ ? transactionQueryMs : queryMs) += calls.back().Ms();
        if (keepAnswers) answers.push_back(answer);
        return answer;
    }
    void SqlCommand(const std::string& sql) override {
        Record(Sent::Kind::Command, sql);
        const auto start = Clock::now();
        Tdm_Data::SqlCommand(sql);
        calls.push_back({Sent::Kind::Command, start, Clock::now()});
        commandMs += calls.back().Ms();
    }
    void StartTransaction() override {
        Record(Sent::Kind::Begin, {});
        const auto start = Clock::now();
        Tdm_Data::StartTransaction();
        calls.push_back({Sent::Kind::Begin, start, Clock::now()});
        transactionMs += calls.back().Ms();
        inTransaction_ = true;
    }
    void Commit() override {
        Record(Sent::Kind::Commit, {});
        const auto start = Clock::now();
        Tdm_Data::Commit();
        calls.push_back({Sent::Kind::Commit, start, Clock::now()});
        transactionMs += calls.back().Ms();
        inTransaction_ = false;
    }

private:
    struct Recorded {
        Sent::Kind kind;
        std::size_t at, size;  // in texts_
    };
    void Record(Sent::Kind kind, std::string_view sql) {
        recorded_.push_back({kind, texts_.size(), sql.size()});
        texts_.append(sql);
    }
    std::vector<Recorded> recorded_;
    std::string texts_;  // every text sent, one after the other
    bool inTransaction_ = false;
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

// The press of "入库" cut at the calls into the host: each phase's time, and of it the time
// inside the host's RunSQL or SqlCommand.
struct CommitPhases {
    static constexpr int kCount = 7;
    double ms[kCount] = {}, inHost[kCount] = {};
};
constexpr const char* kCommitPhaseNames[CommitPhases::kCount] = {
    "before BEGIN: master row, years, working set, review",
    "BEGIN",
    "re-read of the source rows and its comparison",
    "the changes",
    "read-back and its comparison",
    "COMMIT",
    "after COMMIT until the press returns",
};

CommitPhases PhasesOf(const std::vector<Call>& calls, Clock::time_point pressStart,
                      Clock::time_point pressEnd) {
    CommitPhases phases;
    std::size_t begin = calls.size(), firstChange = calls.size(), lastChange = calls.size(),
                commit = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == Sent::Kind::Begin) begin = i;
        if (calls[i].kind == Sent::Kind::Command) {
            if (firstChange == calls.size()) firstChange = i;
            lastChange = i;
        }
        if (calls[i].kind == Sent::Kind::Commit) commit = i;
    }
    if (begin == calls.size() || commit == calls.size() || lastChange == calls.size())
        throw std::runtime_error("the commit sent no BEGIN, no changes or no COMMIT");
    const Clock::time_point cuts[CommitPhases::kCount + 1] = {pressStart,
                                                              calls[begin].start,
                                                              calls[begin].end,
                                                              calls[firstChange].start,
                                                              calls[lastChange].end,
                                                              calls[commit].start,
                                                              calls[commit].end,
                                                              pressEnd};
    for (int p = 0; p < CommitPhases::kCount; ++p)
        phases.ms[p] = Milliseconds(cuts[p], cuts[p + 1]);
    for (const Call& call : calls)
        for (int p = 0; p < CommitPhases::kCount; ++p)
            if (call.start >= cuts[p] && call.end <= cuts[p + 1]) phases.inHost[p] += call.Ms();
    return phases;
}

struct DialogRun {
    CommitPhases phases;
    double pressMs = 0, commitMs = 0, sharesMs = 0, afterCommitMs = 0, pendingBeforeMs = 0;
    double pressQueryMs = 0;  // inside RunSQL
    // Inside the host: changes, BEGIN and COMMIT, queries before and inside the transaction.
    double commitCommandMs = 0, commitTransactionMs = 0, commitQueryMs = 0,
           commitTransactionQueryMs = 0;
    std::vector<std::string> pressQueries, commitCommands;
    std::vector<Sent> pressSent, commitSent;
    int commitQueries = 0, questions = 0;
    std::vector<std::string> pressAnswers;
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

            const std::size_t firstAnswer = host->answers.size();
            host->Clear();
            host->Reset();
            run.pressMs = TimeMs([&] { d.Click("btn_part"); });
            run.pressQueryMs = host->queryMs;
            run.pressSent = host->SentSoFar();
            run.pressQueries = TextsOf(run.pressSent, Sent::Kind::Query);
            run.pressAnswers.assign(host->answers.begin() + firstAnswer, host->answers.end());
            for (const QString& id : d.ListItems()) run.newUnits.push_back(id.toStdString());

            // Shares adding up to 100 %: the commit has nothing to ask.
            run.sharesMs = TimeMs([&] {
                for (int i = 0; i < count; ++i) d.ComputeShare(i, i < 100 ? "1" : "0");
            });

            const int questionsBefore = static_cast<int>(messages.questions.size());
            host->Clear();
            // The bench's own record of each call grows before the clock, not inside the press,
            // and keeps no answer (only the generate press's are replayed).
            const std::size_t calls = 4 * static_cast<std::size_t>(count) + 64;
            host->Reserve(calls, calls * 512);
            host->keepAnswers = false;
            host->Reset();
            // Not part of the press either: the repaints that typing the shares left queued, which
            // the event loop handles before a user can press; a test click would handle them
            // inside the press.
            run.pendingBeforeMs = TimeMs([] { QCoreApplication::processEvents(); });
            const auto pressStart = Clock::now();
            d.Click("btn_ok");
            const auto pressEnd = Clock::now();
            run.commitMs = Milliseconds(pressStart, pressEnd);
            run.phases = PhasesOf(host->calls, pressStart, pressEnd);
            // Not part of the press: the event loop's next turn, in which the database empties
            // the commit's write-ahead log into the file.
            run.afterCommitMs = TimeMs([] { QCoreApplication::processEvents(); });
            run.commitCommandMs = host->commandMs;
            run.commitTransactionMs = host->transactionMs;
            run.commitQueryMs = host->queryMs;
            run.commitTransactionQueryMs = host->transactionQueryMs;
            run.commitSent = host->SentSoFar();
            run.commitCommands = TextsOf(run.commitSent, Sent::Kind::Command);
            run.commitQueries = static_cast<int>(TextsOf(run.commitSent, Sent::Kind::Query).size());
            run.questions = static_cast<int>(messages.questions.size()) - questionsBefore;
            closed = !dialog.isVisible();
        });
        if (plugIn.WatchdogFired()) throw std::runtime_error("the watchdog closed the dialog");
    }
    std::string problem =
        RoadProblem(failuresBefore, messages, static_cast<int>(run.newUnits.size()), count, closed);
    if (problem.empty() && run.questions != 0)
        problem = "the commit asked: " + messages.questions.join(" | ").toStdString();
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

// The strict floor: what the host was asked, in the same order, each statement shape prepared
// once with its literals bound ('' as NULL in a change), every column of every row read.
class PreparedReplay {
public:
    explicit PreparedReplay(const fs::path& db) : connection_(db, Connection::Setup::kLikeTheHost) {
        if (sqlite3_open_v2(db.c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + db.string());
        sqlite3_busy_timeout(handle_, 5000);
        // The history's procedures keep their statements with the connection, as on the host's.
        procedureStatements_.emplace(handle_);
        RegisterOracleFunctions(handle_);
        Exec("PRAGMA case_sensitive_like = ON");
        Exec("PRAGMA synchronous = FULL");
        Exec("PRAGMA journal_mode = WAL");
    }
    ~PreparedReplay() {
        for (auto& [shape, stmt] : prepared_) sqlite3_finalize(stmt);
        procedureStatements_.reset();
        sqlite3_close_v2(handle_);
    }

    // Literals are taken out before the clock starts: the floor binds values it already has.
    struct Step {
        Sent::Kind kind;
        sqlite3_stmt* stmt = nullptr;
        std::vector<std::optional<std::string>> values;
        // A call of the split history's procedures: the file's own work of the record, done as
        // the host's engine does it.
        std::string procedure;
    };
    std::vector<Step> Prepare(const std::vector<Sent>& sent, bool withQueries) {
        std::vector<Step> steps;
        for (const Sent& s : sent) {
            if (s.kind == Sent::Kind::Query && !withQueries) continue;
            Step step{s.kind, nullptr, {}, {}};
            if (s.kind == Sent::Kind::Command && s.sql.rfind("Call KELVANE_HISTORY.", 0) == 0) {
                step.procedure = s.sql;
            } else if (s.kind == Sent::Kind::Query || s.kind == Sent::Kind::Command) {
                const auto shaped = database::ParameteriseLiterals(
                    s.sql, s.kind == Sent::Kind::Command ? database::EmptyLiteral::Null
                                                         : database::EmptyLiteral::Text);
                if (!shaped) throw std::runtime_error("cannot take the literals out of " + s.sql);
                step.values = shaped->values;
                sqlite3_stmt*& stmt = prepared_[shaped->text];
                if (!stmt) {
                    const auto start = Clock::now();
                    const int rc = sqlite3_prepare_v3(handle_, shaped->text.c_str(), -1,
                                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
                    prepareMs_ += Milliseconds(start, Clock::now());
                    if (rc != SQLITE_OK) Fail(shaped->text);
                }
                step.stmt = stmt;
            }
            steps.push_back(std::move(step));
        }
        return steps;
    }
    // emptyLog: after each COMMIT the write-ahead log is emptied into the file, as the host does
    // after a commit; its time is also added to checkpointMs.
    double Run(const std::vector<Step>& steps, bool emptyLog, double& checkpointMs) {
        checkpointMs = 0;
        return TimeMs([&] {
            for (const Step& step : steps) {
                switch (step.kind) {
                    case Sent::Kind::Begin:
                        Exec("BEGIN IMMEDIATE");
                        break;
                    case Sent::Kind::Commit:
                        Exec("COMMIT");
                        if (emptyLog) checkpointMs += TimeMs([&] { EmptyLog(); });
                        break;
                    default:
                        Bound(step);
                }
            }
        });
    }
    std::size_t Shapes() const { return prepared_.size(); }
    // The time its shapes took to prepare, before any timed run.
    double PrepareMs() const { return prepareMs_; }

private:
    void Bound(const Step& step) {
        if (!step.procedure.empty()) {
            database::sqlite::RunHistoryProcedure(handle_, step.procedure);
            return;
        }
        sqlite3_stmt* stmt = step.stmt;
        for (std::size_t i = 0; i < step.values.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (step.values[i])
                sqlite3_bind_text(stmt, index, step.values[i]->data(),
                                  static_cast<int>(step.values[i]->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(stmt, index);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    sink_ += sqlite3_column_bytes(stmt, c);
                else
                    sink_ += static_cast<long long>(sqlite3_column_double(stmt, c));
            }
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) Fail(sqlite3_sql(stmt));
    }
    void Exec(const char* sql) {
        if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
    }
    // The same checkpoint the host runs after a commit; no other connection is in its way here.
    void EmptyLog() {
        if (sqlite3_wal_checkpoint_v2(handle_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr) != SQLITE_OK)
            Fail("checkpoint");
    }
    [[noreturn]] void Fail(const std::string& sql) {
        throw std::runtime_error(std::string(sqlite3_errmsg(handle_)) +
                                 " in: " + sql.substr(0, 200));
    }

    Connection connection_;  // sets the file up as the host does
    sqlite3* handle_ = nullptr;
    std::optional<database::sqlite::KeptStatements> procedureStatements_;
    std::map<std::string, sqlite3_stmt*> prepared_;
    long long sink_ = 0;
    double prepareMs_ = 0;
};

struct StrictFloor {
    double ms = 0;            // with the log emptied after COMMIT when asked
    double checkpointMs = 0;  // of ms, the emptying of the log
    double prepareMs = 0;     // not in ms: preparing the shapes, done before the clock
    std::size_t shapes = 0;
    double WithoutCheckpointMs() const { return ms - checkpointMs; }
};

enum class AfterCommit { KeepLog, EmptyLog };

StrictFloor FloorPrepared(const fs::path& db, const std::vector<Sent>& sent, bool withQueries,
                          AfterCommit after) {
    PreparedReplay replay(db);
    const auto steps = replay.Prepare(sent, withQueries);
    StrictFloor floor;
    floor.ms = replay.Run(steps, after == AfterCommit::EmptyLog, floor.checkpointMs);
    floor.shapes = replay.Shapes();
    floor.prepareMs = replay.PrepareMs();
    return floor;
}

// The earlier floor: the commit's changes, empty literals already taken as NULL, each text
// prepared anew, in one write transaction, the log emptied after it.
double FloorCommit(const fs::path& db, const std::vector<std::string>& commands) {
    std::vector<std::string> converted;
    for (const std::string& sql : commands) converted.push_back(EmptyLiteralsToNull(sql));
    Connection connection(db, Connection::Setup::kLikeTheHost);
    return TimeMs([&] {
        connection.Exec("BEGIN IMMEDIATE");
        for (std::size_t i = 0; i < converted.size(); ++i)
            if (!database::sqlite::RunHistoryProcedure(connection.Handle(), commands[i]))
                connection.Step(converted[i]);
        connection.Exec("COMMIT");
        connection.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
}

// The undo of the split just committed, through the split history's library as a window calls
// it, every call into the host recorded for the floor.
struct UndoRun {
    double ms = 0;
    std::vector<Sent> sent;
    std::size_t removedUnits = 0;
};

UndoRun RunUndo(const fs::path& db, const std::string& source) {
    TimedHost host;
    host.Connect(db.string());
    host.Reserve(256, 256 * 1024);
    host.keepAnswers = false;
    UndoRun run;
    history::UndoOutcome outcome;
    run.ms = TimeMs([&] { outcome = history::UndoSplit(host, host.ContextRec()->QueryContextNo, source); });
    run.sent = host.SentSoFar();
    run.removedUnits = outcome.removedUnits.size();
    return run;
}

// ---- replays outside the dialog, from what the dialog was sent and answered ----

struct Replays {
    double packetWriteMs = 0;
    double packetLoadMs = 0;
    double appendUnboundMs = 0, appendBoundMs = 0;
    double listItemsMs = 0;
    double containsMs = 0;
    double locateUnboundMs = 0, locateBoundMs = 0, locateStillMs = 0;
    double takeApartMs = 0;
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
double AppendNewRows(platform::ClientDataSet& workingSet, const std::string& sourceRows,
                     const std::vector<std::string>& newUnits) {
    workingSet.SetXMLData(sourceRows);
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
    // Every answer of the press written again as the host writes it, a packet of its rows. Timed
    // itself, not taken as what is left of RunSQL beside a floor that does other work than the
    // host.
    {
        std::vector<platform::Packet> answers;
        for (const std::string& answer : run.pressAnswers)
            answers.push_back(platform::ReadPacket(answer));
        std::size_t sink = 0;
        replays.packetWriteMs = TimeMs([&] {
            for (const platform::Packet& answer : answers)
                sink += platform::WritePacket(answer).size();
        });
        (void)sink;
    }
    // Every answer of the press loaded the way the dialog loads it, the numbers read.
    {
        platform::ClientDataSet cdsnew("cdsnew");
        std::size_t sink = 0;
        replays.packetLoadMs = TimeMs([&] {
            for (std::size_t i = 0; i < run.pressAnswers.size(); ++i) {
                cdsnew.Close();
                cdsnew.SetXMLData(run.pressAnswers[i]);
                if (platform::Field* jg = cdsnew.FindField("JG")) sink += jg->AsString().size();
            }
        });
        (void)sink;
    }
    const std::string& sourceRows = run.pressAnswers.back();
    {
        platform::ClientDataSet workingSet("cds_clientdata");
        replays.appendUnboundMs = AppendNewRows(workingSet, sourceRows, run.newUnits);
        replays.containsMs =
            TimeMs([&] { (void)workingSet.FirstMissing("JSDY_ID", run.newUnits); });
        replays.locateUnboundMs = LocateAndRead(workingSet, run.newUnits);
    }
    {
        platform::ClientDataSet workingSet("cds_clientdata");
        BoundEdits bound(workingSet);
        replays.appendBoundMs = AppendNewRows(workingSet, sourceRows, run.newUnits);
        replays.locateBoundMs = LocateAndRead(workingSet, run.newUnits);
    }
    {
        platform::ClientDataSet workingSet("cds_clientdata");
        BoundEdits bound(workingSet);
        AppendNewRows(workingSet, sourceRows, run.newUnits);
        replays.locateStillMs = TimeMs([&] {
            platform::ControlsDisabled still(workingSet);
            LocateAndRead(workingSet, run.newUnits);
        });
    }
    {
        QListWidget list;
        list.show();
        replays.listItemsMs = TimeMs([&] {
            for (const std::string& id : run.newUnits) list.addItem(QString::fromStdString(id));
        });
    }
    // What the engine does with each change before SQLite sees it, on its way by shape: the
    // literals taken out, '' as NULL, into buffers kept from one change to the next.
    std::size_t sink = 0;
    database::ParameterisedStatement shape;
    replays.takeApartMs = TimeMs([&] {
        for (const std::string& sql : run.commitCommands)
            if (database::ParameteriseLiteralsInto(sql, database::EmptyLiteral::Null, shape)) {
                // The values go with the statement's use and their list comes back after it, as
                // in the engine.
                auto values = std::move(shape.values);
                sink += values.size();
                values.clear();
                shape.values = std::move(values);
            }
    });
    (void)sink;
    return replays;
}

// One line of where the time goes.
void PrintPart(const char* label, double ms) {
    std::printf("    %-56s %10.1f\n", label, ms);
}

// The goals are judged on the median of at least this many runs, not on a best one.
constexpr int kLeastRuns = 9;
// Goal: the commit and the undo each within this factor of their strict floors.
constexpr double kGoal = 1.5;

// Each run's ratio to its own floor.
std::vector<double> Ratios(const std::vector<double>& ms, const std::vector<double>& floors) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ms.size() && i < floors.size(); ++i)
        ratios.push_back(floors[i] > 0 ? ms[i] / floors[i] : 0);
    return ratios;
}

struct Options {
    std::string large;
    int count = 999;
    int reps = kLeastRuns;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    ParseArguments(
        argc, argv, "split_volume_bench [--large PATH] [--count N] [--reps R (at least 9)]",
        {{"--large", [&](const char* value) { options.large = value; }},
         {"--count",
          [&](const char* value) { options.count = std::clamp(std::atoi(value), 1, 999); }},
         {"--reps",
          [&](const char* value) { options.reps = std::max(kLeastRuns, std::atoi(value)); }}});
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
    std::vector<double> pressOutside, commitOutside;
    std::vector<double> press, pressFloor, pressStrict, pressQuery, commit, commitFloor,
        commitStrict, commitStrictWrites, commitCommand, commitTransaction, commitQuery,
        commitTransactionQuery, shares, afterCommit, pendingBefore;
    // The same without the emptying of the log after COMMIT: the press alone, the floors
    // without their checkpoint.
    std::vector<double> commitPressOnly, commitStrictKeptLog, commitStrictWritesKeptLog,
        strictCheckpoint, strictPrepare;
    std::size_t commitShapes = 0, commitWriteShapes = 0;
    std::vector<double> undo, undoStrict;
    std::size_t undoShapes = 0, undoStatements = 0;
    std::vector<double> phaseMs[CommitPhases::kCount], phaseInHostMs[CommitPhases::kCount];
    const fs::path strictCopy = dir / "strict.db";
    std::vector<bool> runFloorsFirst;
    DialogRun last;
    // The first road of the process loads the module, fonts and styles: not measured. Its
    // statements and the state its commit leaves are what the first run's floors replay when
    // they go first.
    const fs::path committedCopy = dir / "committed.db";
    CopyDatabase(large, dialogCopy);
    last = RunDialog(dialogCopy, source, options.count, messages);
    CopyDatabase(dialogCopy, committedCopy);
    std::vector<Sent> lastUndoSent = RunUndo(dialogCopy, source).sent;

    // The commit's floors from what a run of the dialog sent, each on a fresh copy of the
    // database as it was before.
    const auto floorsOfCommit = [&](const DialogRun& recorded) {
        CopyDatabase(large, floorCopy);
        pressFloor.push_back(FloorPress(floorCopy, recorded.pressQueries));
        pressStrict.push_back(
            FloorPrepared(floorCopy, recorded.pressSent, true, AfterCommit::KeepLog).ms);
        commitFloor.push_back(FloorCommit(floorCopy, recorded.commitCommands));
        // Each strict floor on a fresh copy of its own: the rows it writes must not be there yet.
        CopyDatabase(large, strictCopy);
        const StrictFloor withReads =
            FloorPrepared(strictCopy, recorded.commitSent, true, AfterCommit::EmptyLog);
        CopyDatabase(large, strictCopy);
        const StrictFloor writesOnly =
            FloorPrepared(strictCopy, recorded.commitSent, false, AfterCommit::EmptyLog);
        commitStrict.push_back(withReads.ms);
        commitStrictWrites.push_back(writesOnly.ms);
        commitStrictKeptLog.push_back(withReads.WithoutCheckpointMs());
        commitStrictWritesKeptLog.push_back(writesOnly.WithoutCheckpointMs());
        strictCheckpoint.push_back(withReads.checkpointMs);
        strictPrepare.push_back(withReads.prepareMs);
        commitShapes = withReads.shapes;
        commitWriteShapes = writesOnly.shapes;
        Connection check(floorCopy, Connection::Setup::kLikeTheHost);
        const std::string pattern = source.substr(0, 5) + "_" + recorded.year + "_%";
        if (check.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID LIKE '" + pattern + "'") !=
            std::to_string(options.count))
            throw std::runtime_error("the floor did not write " + std::to_string(options.count) +
                                     " units");
    };
    // The undo's strict floor from what an undo sent, on a copy of the state its commit left.
    const auto floorOfUndo = [&](const std::vector<Sent>& sent) {
        const fs::path undoFloorCopy = dir / "undo-floor.db";
        CopyDatabase(committedCopy, undoFloorCopy);
        const StrictFloor undoFloor =
            FloorPrepared(undoFloorCopy, sent, true, AfterCommit::KeepLog);
        undoStrict.push_back(undoFloor.ms);
        undoShapes = undoFloor.shapes;
    };
    // Each run's floors and its dialog take turns going first, so that a drift of the machine
    // over the runs (caches, other processes) falls on both sides alike. Floors that go first
    // replay what the run before sent, which must be what this run sends.
    for (int rep = 0; rep < options.reps; ++rep) {
        const bool floorsFirst = rep % 2 == 1;
        runFloorsFirst.push_back(floorsFirst);
        if (floorsFirst) {
            floorsOfCommit(last);
            floorOfUndo(lastUndoSent);
        }
        CopyDatabase(large, dialogCopy);
        DialogRun run = RunDialog(dialogCopy, source, options.count, messages);
        if (floorsFirst && (!SameSent(run.pressSent, last.pressSent) ||
                            !SameSent(run.commitSent, last.commitSent)))
            throw std::runtime_error("the dialog sent other statements than in the run before");
        press.push_back(run.pressMs);
        pressQuery.push_back(run.pressQueryMs);
        // What the press spent outside the host, each run's own: no figure of another run or of
        // a replay is taken away from it.
        pressOutside.push_back(run.pressMs - run.pressQueryMs);
        commitOutside.push_back(run.commitMs - run.commitCommandMs - run.commitTransactionMs -
                                run.commitQueryMs - run.commitTransactionQueryMs);
        // The press and the turn of the event loop after it, in which the log is emptied.
        commit.push_back(run.commitMs + run.afterCommitMs);
        commitPressOnly.push_back(run.commitMs);
        for (int p = 0; p < CommitPhases::kCount; ++p) {
            phaseMs[p].push_back(run.phases.ms[p]);
            phaseInHostMs[p].push_back(run.phases.inHost[p]);
        }
        afterCommit.push_back(run.afterCommitMs);
        pendingBefore.push_back(run.pendingBeforeMs);
        commitCommand.push_back(run.commitCommandMs);
        commitTransaction.push_back(run.commitTransactionMs);
        commitQuery.push_back(run.commitQueryMs);
        commitTransactionQuery.push_back(run.commitTransactionQueryMs);
        shares.push_back(run.sharesMs);
        if (!floorsFirst) floorsOfCommit(run);
        {
            Connection written(dialogCopy, Connection::Setup::kLikeTheHost);
            const std::string pattern = source.substr(0, 5) + "_" + run.year + "_%";
            if (written.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID LIKE '" + pattern +
                               "'") != std::to_string(options.count))
                throw std::runtime_error("the commit did not write " +
                                         std::to_string(options.count) + " units");
        }
        // The undo of those units, on the database as the commit left it; its strict floor on a
        // copy of that state.
        CopyDatabase(dialogCopy, committedCopy);
        const UndoRun undone = RunUndo(dialogCopy, source);
        if (undone.removedUnits != static_cast<std::size_t>(options.count))
            throw std::runtime_error("the undo did not remove the new units");
        if (floorsFirst && !SameSent(undone.sent, lastUndoSent))
            throw std::runtime_error("the undo sent other statements than in the run before");
        undo.push_back(undone.ms);
        if (!floorsFirst) floorOfUndo(undone.sent);
        undoStatements = undone.sent.size();
        lastUndoSent = undone.sent;
        last = std::move(run);
    }
    const Replays replays = Replay(last);

    const int n = options.count;
    std::printf(
        "split volume: %d new units of %s on %s (%s units, %s reserve rows), year %s;\n"
        "median of %d runs, the dialog's and the floors' going first in turn, ms\n",
        n, source.c_str(), large.c_str(), units.c_str(), rows.c_str(), last.year.c_str(),
        options.reps);

    const double p = Median(press), pf = Median(pressFloor), pq = Median(pressQuery),
                 ps = Median(pressStrict);
    std::printf("\ngenerate press (\"|\", %d units, %zu queries)\n", n, last.pressQueries.size());
    std::printf("  %-58s %10.1f\n", "dialog", p);
    std::printf("  %-58s %10.1f\n", "strict floor: each query shape prepared once, re-bound", ps);
    std::printf("  %-58s %10.2fx\n", "dialog / strict floor", ps > 0 ? p / ps : 0);
    std::printf("  %-58s %10.1f\n", "earlier floor: each text prepared anew, one transaction", pf);
    std::printf("  %-58s %10.2fx\n", "dialog / earlier floor", pf > 0 ? p / pf : 0);
    std::printf("  where the press goes:\n");
    PrintPart("inside Tdm_Data::RunSQL", pq);
    PrintPart("  of which writing the answers as packets (replayed)", replays.packetWriteMs);
    PrintPart("outside the host (each run's press less its calls)", Median(pressOutside));
    PrintPart("  of which packet loads into the datasets (replayed)", replays.packetLoadMs);
    PrintPart("  of which appending the new rows, working set bound (replayed)",
              replays.appendBoundMs);
    // The bound edits' refresh is the gap between the two, too small beside their spread to be
    // printed as a difference of its own.
    PrintPart("    the same unbound (replayed)", replays.appendUnboundMs);
    PrintPart("  of which adding the list items (replayed)", replays.listItemsMs);

    const double c = Median(commit), cf = Median(commitFloor), cc = Median(commitCommand),
                 ct = Median(commitTransaction), cq = Median(commitQuery),
                 ctq = Median(commitTransactionQuery), cs = Median(commitStrict),
                 csw = Median(commitStrictWrites);
    const double cp = Median(commitPressOnly), csk = Median(commitStrictKeptLog),
                 cswk = Median(commitStrictWritesKeptLog);
    std::printf(
        "\ncommit (\"入库\", %zu changes and %d queries, all counted: the master row and the\n"
        "picked unit's years before the transaction; inside it the re-read of the source rows,\n"
        "the changes and the read-back of what was written, up to COMMIT; then the emptying of\n"
        "the write-ahead log into the file, which the dialog's database does when the event loop\n"
        "turns after the press and each floor does after its COMMIT; the events left queued\n"
        "before the press are not counted)\n",
        last.commitCommands.size(), last.commitQueries);
    std::printf("  %-58s %10.1f\n", "dialog: the press and the turn that empties the log", c);
    std::printf("  %-58s %10.1f\n",
                "strict floor: changes and queries, each of the shapes prepared once", cs);
    std::printf("  %-58s %10zu\n", "  (statement shapes)", commitShapes);
    const double commitRatio = Median(Ratios(commit, commitStrict));
    std::printf("  %-58s %10.2fx  goal <= %.1f %s\n", "dialog / strict floor, median of the runs'",
                commitRatio, kGoal, commitRatio <= kGoal ? "ok" : "EXCEEDED");
    std::printf("  %-58s %10.2fx\n", "  (the medians' ratio)", cs > 0 ? c / cs : 0);
    // The dialog's connection prepares each shape when it first meets it, inside the press.
    std::printf("  %-58s %10.1f\n", "  not in the floor: preparing its shapes, before its clock",
                Median(strictPrepare));
    std::printf("  %-58s %10.1f\n", "strict floor, changes only: one statement per table re-bound",
                csw);
    std::printf("  %-58s %10zu\n", "  (statement shapes)", commitWriteShapes);
    std::printf("  %-58s %10.2fx\n", "dialog / strict floor of the changes only",
                csw > 0 ? c / csw : 0);
    std::printf("  without emptying the log (the press alone; the floors without their checkpoint):\n");
    std::printf("    %-56s %10.1f\n", "dialog, the press alone", cp);
    std::printf("    %-56s %10.1f\n", "strict floor without its checkpoint", csk);
    std::printf("    %-56s %10.2fx\n", "press alone / strict floor without its checkpoint",
                csk > 0 ? cp / csk : 0);
    std::printf("    %-56s %10.1f\n", "strict floor of the changes only, without its checkpoint",
                cswk);
    std::printf("    %-56s %10.2fx\n", "press alone / that floor", cswk > 0 ? cp / cswk : 0);
    std::printf("    %-56s %10.1f\n", "the strict floor's checkpoint itself",
                Median(strictCheckpoint));
    std::printf("  %-58s %10.1f\n", "earlier floor: the changes, each text prepared anew, log emptied",
                cf);
    std::printf("  %-58s %10.2fx\n", "dialog / earlier floor", cf > 0 ? c / cf : 0);
    std::printf("  where the commit goes:\n");
    PrintPart("inside Tdm_Data::SqlCommand", cc);
    PrintPart("  of which taking each change's literals out (replayed)", replays.takeApartMs);
    PrintPart("inside StartTransaction and Commit", ct);
    PrintPart("inside RunSQL before the transaction (master, years)", cq);
    PrintPart("inside RunSQL in the transaction (re-read, read-back)", ctq);
    PrintPart("outside the host (each run's press less its calls)", Median(commitOutside));
    PrintPart("  of which checking every new unit in the working set (replayed)",
              replays.containsMs);
    // The commit reads the new rows with the edits held still.
    PrintPart("  of which locating and reading every new row, held still (replayed)",
              replays.locateStillMs);
    PrintPart("    the same bound (replayed)", replays.locateBoundMs);
    PrintPart("    the same unbound (replayed)", replays.locateUnboundMs);
    std::printf("  the press by phase, cut at the calls into the host (medians; in the host):\n");
    for (int p = 0; p < CommitPhases::kCount; ++p)
        std::printf("    %-56s %10.1f %8.1f\n", kCommitPhaseNames[p], Median(phaseMs[p]),
                    Median(phaseInHostMs[p]));
    std::printf("  %-58s %10.1f\n", "not in the commit: events queued before the press (repaints)",
                Median(pendingBefore));
    std::printf("  %-58s %10.1f\n", "after the press: next turn of the event loop (log emptied)",
                Median(afterCommit));
    const std::size_t recordStatements =
        std::count_if(last.commitCommands.begin(), last.commitCommands.end(),
                      [](const std::string& sql) { return sql.rfind("Insert into AJCL49", 0) == 0; });
    std::printf("  %-58s %10zu\n", "  of the changes, the split's record", recordStatements);

    const double u = Median(undo), us = Median(undoStrict);
    std::printf(
        "\nundo of that split (history::UndoSplit, %zu calls into the host: its reads in the\n"
        "transaction, the record of the undo, the rows put back and the %d units removed)\n",
        undoStatements, n);
    std::printf("  %-58s %10.1f\n", "undo", u);
    std::printf("  %-58s %10.1f\n", "strict floor: the same statements, each shape prepared once",
                us);
    std::printf("  %-58s %10zu\n", "  (statement shapes)", undoShapes);
    const double undoRatio = Median(Ratios(undo, undoStrict));
    std::printf("  %-58s %10.2fx  goal <= %.1f %s\n", "undo / strict floor, median of the runs'",
                undoRatio, kGoal, undoRatio <= kGoal ? "ok" : "EXCEEDED");
    std::printf("  %-58s %10.2fx\n", "  (the medians' ratio)", us > 0 ? u / us : 0);
    std::printf("\n(not timed as a step: computing the %d shares through the dialog, %.0f ms)\n", n,
                Median(shares));

    // Every run, so that a median can be told from a lucky run.
    std::printf("\nevery run, ms (commit: the press and the turn that empties the log)\n");
    std::printf("  %3s  %-12s %8s %8s %7s   %8s %8s %7s\n", "run", "first", "commit", "floor",
                "ratio", "undo", "floor", "ratio");
    const std::vector<double> commitRatios = Ratios(commit, commitStrict),
                              undoRatios = Ratios(undo, undoStrict);
    for (std::size_t i = 0; i < commit.size(); ++i)
        std::printf("  %3zu  %-12s %8.1f %8.1f %6.2fx   %8.1f %8.1f %6.2fx\n", i + 1,
                    runFloorsFirst[i] ? "floors" : "dialog", commit[i], commitStrict[i],
                    commitRatios[i], undo[i], undoStrict[i], undoRatios[i]);
    const auto over = [](const std::vector<double>& ratios) {
        return std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > kGoal; });
    };
    std::printf("  runs over %.1fx: commit %td of %zu, undo %td of %zu\n", kGoal,
                over(commitRatios), commitRatios.size(), over(undoRatios), undoRatios.size());
    if (commitRatio > kGoal || undoRatio > kGoal) {
        std::fprintf(stderr,
                     "split_volume_bench: a median ratio is over its goal of %.1fx "
                     "(commit %.2fx, undo %.2fx)\n",
                     kGoal, commitRatio, undoRatio);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunInApplication(argc, argv, "split_volume_bench",
                            [&] { return Run(ParseOptions(argc, argv)); });
}
