// The reserves database on PostgreSQL beside SQLite: the numbering query and the commit of 999
// new units, each through the host data module (the plug-in's statement texts, packets, the
// engine's pipeline) against its floor, the same statements prepared and sent straight through
// the engine's C library in one transaction, in the same run; then, through a proxy that delays
// every chunk 10 ms each way and counts round trips, opening the dialog, that commit, and the
// split's whole commit (its checks, re-read, statements, record and read-back) with and without
// the delay. PostgreSQL runs on a throwaway local server over a unix socket (fsync on), or on
// KELVANE_BENCH_PG when that names one.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DelayingProxy.h"
#include "HistoryUpkeep.h"
#include "LineageTree.h"
#include "database/ReservesCatalogue.h"
#include "database/ReservesDatabase.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "database/Transaction.h"
#include "database/OracleExpressions.h"
#include "database/postgres/PostgresBuiltinForms.h"
#include "database/postgres/PostgresStatementNames.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "history/Lineage.h"
#include "history/LineageText.h"
#include "history/PeriodReport.h"
#include "history/PeriodReportText.h"
#include "history/RecordStatements.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "split/Commit.h"
#include "split/Numbering.h"
#include "split/ShareComputation.h"
#include "split/Statements.h"
#include "split/WorkingSet.h"
#include "support/harness/RoundTripCountingHost.h"
#include "support/postgres/TestPostgresCluster.h"

namespace {

using DelayingProxyCounter = std::function<int()>;

// Fill spreads these over four years of 500 units, 2005 to 2008, so the year 2007 that the
// numbering asks about starts with IDs 001 to 500.
constexpr int kFieldUnits = 2000;  // units of the numbered field
// The sequence part of an ID has three digits, so 999 is the largest batch that one year can hold,
// from 001 to 999.
constexpr int kNewUnits = 999;
constexpr int kSplitUnits = 998;
constexpr int kNumberingRuns = 200;
constexpr int kCommitRuns = 5;
// Must be one of the rows Fill writes (2007, sequence 1). The layout matters too: characters 1 to
// 5 are the field, 7 to 10 the year and 12 to 14 the sequence, and the native numbering query cuts
// the ID at those places.
const std::string kSource = "ABCDE_2007_001";
// Lies outside the years 2005 to 2008 that Fill uses, so the new IDs meet no existing unit and
// Reset can delete them by their prefix alone.
const std::string kYear = "2030";

// Lowest time of the runs in microseconds. reset runs before the clock starts, so its cost stays
// out of the figure. With runs at zero the start value 1e300 would come back, and an exception
// from run or reset ends the measurement.
double Best(int runs, const std::function<void()>& run, const std::function<void()>& reset = {}) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (reset) reset();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(end - start).count());
    }
    return best;
}

// UnitId(7, "2030") gives ABCDE_2030_007. The remainder keeps the sequence at three digits, so
// 1000 would wrap to 000; callers stay within 1 to 999.
std::string UnitId(int sequence, const std::string& year = "2007") {
    char id[32];
    std::snprintf(id, sizeof id, "ABCDE_%s_%03d", year.c_str(), sequence % 1000);
    return id;
}

// The values of one split of kNewUnits units: master row values, new IDs, quantities.
struct Split {
    // Nine values which, with the ID in front, fill the ten columns of AJCL41A. The prepared
    // inserts of both floors count on exactly ten parameters.
    split::MasterValues master{"ABCDE", "一区", "井块A", "层位B", "凝析气",
                               "来源C", "2006", "2007",  "类型D"};
    std::vector<std::string> ids;
    // Nine quantities: with the three key values in front and the source ID behind they make the
    // 13 parameters of the reserves insert. The fourth is empty on purpose of the data path: the
    // floors send it as NULL.
    split::QuantityValues quantities{"0.1", "12.5", "3.3333333333333335", "", "7", "8", "9",
                                     "10",  "11"};
    Split() {
        for (int i = 1; i <= kNewUnits; ++i) ids.push_back(UnitId(i, kYear));
    }
};

// The same rows on either engine, through its own statements.
void Fill(ReservesDatabase& db) {
    // One transaction holds all the rows, so filling costs a single durable commit instead of one
    // for each of the 2,000 units.
    database::Transaction transaction(db);
    db.Execute("Insert into AJCL40(YQT_ID,YQTHYQGZ) values('ABCDE','测试气田')");
    // The native numbering query joins this table on YQT_ID, so without a row here it would find
    // no unit to number from.
    db.Execute("Insert into AJCL43OA(YQT_ID,TJND) values('ABCDE','2007')");
    for (int i = 1; i <= kFieldUnits; ++i) {
        // Integer division changes the year after every 500 units: i = 1001 gives 2005 + 1000 /
        // 500 = 2007 and sequence 1000 % 500 + 1 = 1, which is kSource.
        const std::string year = std::to_string(2005 + (i - 1) / 500);
        db.Execute("Insert into AJCL41A values('" + UnitId((i - 1) % 500 + 1, year) +
                   "','ABCDE','一区','井块A','层位B','凝析气','来源C','2006','2007','类型D')");
    }
    transaction.Commit();
}

// Before each commit run: no new units, and the picked unit's reserves row back.
void Reset(ReservesDatabase& db) {
    // A commit run adds the units of kYear with their reserve rows and deletes the source's
    // reserve row. All three effects have to be undone, or the next run would insert IDs that are
    // already there and delete nothing.
    database::Transaction transaction(db);
    bench::AsOneManualChange(db, [&] {
        db.Execute("Delete from AJCL41A where JSDY_ID like 'ABCDE_" + kYear + "_%'");
        db.Execute("Delete from AJCL43GA");
        // Thirteen values in the table's own column order; the last one is left empty, as this
        // unit came from no other.
        db.Execute("Insert into AJCL43GA values('" + kSource +
                   "','ABCDE','2007','1','2','3','4','5','6','7','8','9','')");
    });
    transaction.Commit();
}

// Several measurements taken in turn, run after run, so that a slower spell of a shared machine
// falls on each of them alike: the best time of each.
std::vector<double> BestInTurn(int runs, const std::vector<std::function<void()>>& each) {
    // Results keep the order of the given functions, so a caller picks them out by index. There is
    // no reset between runs, so the functions must leave the rows as they found them.
    std::vector<double> best(each.size(), 1e300);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < each.size(); ++k) {
            const auto start = std::chrono::steady_clock::now();
            each[k]();
            const auto end = std::chrono::steady_clock::now();
            best[k] =
                std::min(best[k], std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    return best;
}

// One numbering query through the host data module, loaded into a dataset as the dialog does;
// taken: the form a database without proposals is asked, or the one that also reads the waiting
// split proposals.
std::function<void()> HostNumbering(Tdm_Data& host, std::string& jg,
                                    split::TakenIds taken = split::TakenIds::Stored) {
    // std::function copies its target, so the dataset sits behind a shared pointer and the copies
    // use the same one. host and jg are held by reference and must outlive the returned function.
    auto cdsnew = std::make_shared<platform::ClientDataSet>("cdsnew");
    // The statement text is built once, when the function is made, so the timed part holds the
    // query, its packet and the loading but not the building of the text.
    return [&host, &jg, cdsnew, sql = split::NumberingQuery(kSource, "2007", "1", taken)] {
        const QString packet = host.RunSQL(host.ContextRec()->QueryContextNo, sql, true);
        // The same dataset serves run after run, so it is closed before the next packet is loaded
        // into it.
        cdsnew->Close();
        cdsnew->SetXMLData(packet.toStdString());
        jg = cdsnew->FieldByName("JG").AsString();
    };
}

// resetOn: the engine that puts the rows back before each run, outside the figures; the host's
// own by default.
double HostCommit(Tdm_Data& host, const Split& s, ReservesDatabase* resetOn = nullptr,
                  int runs = kCommitRuns) {
    // 999 unit inserts, 999 reserves inserts and one delete, 1,999 statements in all. They are
    // built before the clock starts, and the floors send the same work in the same order.
    std::vector<std::string> statements;
    for (const std::string& id : s.ids) statements.push_back(split::UnitInsert(id, s.master));
    for (const std::string& id : s.ids)
        statements.push_back(split::ReservesInsert(id, "ABCDE", "2007", s.quantities, kSource));
    statements.push_back(split::ReservesDelete(kSource));
    return Best(
        runs,
        [&] {
            // The commit belongs inside the clock: it is where the engine has to make the rows
            // durable, and a statement batch that was never committed would not compare with the
            // floors.
            database::Transaction transaction(host);
            for (const std::string& sql : statements) host.SqlCommand(sql);
            transaction.Commit();
        },
        [&] { Reset(resetOn ? *resetOn : host.Database()); });
}

// What opening the dialog for a unit asks: the host's connection, the rights check, and the
// dialog's queries of the source unit.
void OpenDialog(const std::string& server) {
    // A new host for every call, so that connecting is part of what the caller times and counts.
    Tdm_Data host;
    host.Connect(server);
    host.CheckWriteAccess();
    const std::int32_t context = host.ContextRec()->QueryContextNo;
    // The answers are dropped: what counts here is the cost of asking and of building the packets.
    for (const std::string& sql :
         {split::PreviousYearQuery(), split::YearsQuery(kSource), split::FieldNodeQuery(kSource),
          split::UnitNodeQuery(kSource), split::SourceRowsQuery(kSource, "2007")})
        host.RunSQL(context, sql, true);
}

// The split's own commit of kSplitUnits units of the source (beside the source's 001, the most
// three-digit sequences leave), as the dialog makes it: the rights check, the master row and the
// picked unit's years, the re-read of the source, the statements, the read-back, the split's
// record where the database keeps one, COMMIT. Best of runs, each on the rows as Fill and
// PrepareSplit leave them (put back through engine, outside the figures); the round trips are
// those of one run, counted from its first exchange.
struct SplitFigures {
    // SplitCommit sets this to 1e300 before its first run, so that the first time measured
    // replaces it.
    double ms = 0;
    // Stays 0 when no counter is given, as on a direct connection.
    int roundTrips = 0;
};


// Room for kSplitUnits new IDs of the source's year: the field's other units of it go, with the
// reserve rows and the records of earlier runs.
void PrepareSplit(ReservesDatabase& engine) {
    // Comes first because it puts the source's reserve row back, which the last commit deleted.
    Reset(engine);
    database::Transaction transaction(engine);
    bench::AsOneManualChange(engine, [&] {
        // Fill leaves sequences 001 to 500 in 2007, which would give room for 499 more. With the
        // source's 001 alone left, the numbering can hand out 002 to 999, the 998 units of
        // kSplitUnits. The deleted units are not put back, so measurements that need the full
        // field have to come earlier.
        engine.Execute("Delete from AJCL41A where JSDY_ID like 'ABCDE_2007_%' and JSDY_ID<>'" +
                       kSource + "'");
    });
    bench::EmptySplitHistory(engine);
    transaction.Commit();
}

// Goes through the dialog's steps up to the commit without timing them: numbering, loading the
// working set, appending the new rows, computing the shares. The clock and the counter cover
// CommitSplit alone. One host connection serves all the runs.
SplitFigures SplitCommit(const std::string& server, ReservesDatabase& engine,
                         const DelayingProxyCounter& counter = {}, int runs = kCommitRuns) {
    Tdm_Data host;
    host.Connect(server);
    const std::int32_t contextNo = host.ContextRec()->QueryContextNo;
    SplitFigures figures{1e300, 0};
    for (int run = 0; run < runs; ++run) {
        // Works through the engine given by the caller, not through host, so with a direct engine
        // none of these statements pass the proxy.
        PrepareSplit(engine);
        // New datasets, IDs and snapshot for each run, so nothing of the previous split carries
        // over.
        platform::ClientDataSet cdsnew("cdsnew"), workingSet("cds_clientdata"),
            cdsmaindata("cdsmaindata");
        std::vector<std::string> ids;
        split::SourceSnapshot snapshot;
        // The order matters: numbering fills ids through the callback, and the working set is
        // loaded only if that succeeded. Both use cdsnew in turn. The snapshot handed to
        // LoadWorkingSet goes on to CommitSplit below.
        if (!split::NumberNewUnits(host, contextNo, cdsnew, kSource,
                                   [] { return std::string("2007"); }, kSplitUnits,
                                   [&ids](const std::string& id) { ids.push_back(id); }) ||
            !split::LoadWorkingSet(host, contextNo, cdsnew, workingSet, kSource, "2007", snapshot))
            throw std::runtime_error("the split's queries gave no answer");
        // Copied before the new rows are appended: FieldByName reads the current row, and the
        // steps below move to other rows.
        std::vector<std::string> oldValues;
        for (const char* column : split::OldValueColumns())
            oldValues.push_back(workingSet.FieldByName(column).AsString());
        // The unit count goes in as text. The callback gives the ID for position k, counted from
        // zero, and at() throws if more rows are asked for than were numbered.
        split::AppendNewUnitRows(workingSet, std::to_string(kSplitUnits),
                                 [&ids](int k) { return ids.at(static_cast<std::size_t>(k)); });
        // ComputeShare gets the dataset but no ID, so Locate has to make the unit's row the
        // current one first. Every unit gets the same entry "1".
        for (const std::string& id : ids) {
            workingSet.Locate("JSDY_ID", id);
            split::ComputeShare(workingSet, "1", [&oldValues](int i) { return oldValues.at(i); });
        }
        // Read after all the preparation, so the queries made through the same host above are not
        // counted.
        const int before = counter ? counter() : 0;
        const auto start = std::chrono::steady_clock::now();
        // The callback answers true to whatever text it is given, so the commit runs through with
        // nobody at the screen.
        const split::CommitOutcome outcome = split::CommitSplit(
            host, contextNo, cdsmaindata, workingSet, snapshot, {kSource, ids, "2007", kSource},
            [](const std::string&) { return true; });
        const auto end = std::chrono::steady_clock::now();
        // A commit that was turned down would be quicker than a real one and could pass for the
        // best time, so anything but Written ends the measurement.
        if (outcome != split::CommitOutcome::Written)
            throw std::runtime_error("the split was not written");
        // Overwritten by each run, so the last run's count remains, while the time beside it is
        // the lowest of all runs.
        if (counter) figures.roundTrips = counter() - before;
        figures.ms =
            std::min(figures.ms, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return figures;
}

// ------------------------------------------------------------------------------ PostgreSQL floor

void Require(PGconn* conn, PGresult* result) {
    // Takes over the result and frees it on every path, so the status has to be read first. The
    // error text belongs to the connection and is still there after PQclear. A null result counts
    // as a fatal error to libpq and ends in the exception as well.
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(conn));
}

// Parameter arrays in the form libpq takes them, one inner vector per row. The pointers are
// borrowed from the Split and from kSource, which must outlive this and stay unchanged; a null
// pointer stands for SQL NULL.
struct PreparedValues {
    std::vector<std::vector<const char*>> units, reserves;
};

PreparedValues Parameters(const Split& s) {
    PreparedValues values;
    for (const std::string& id : s.ids) {
        std::vector<const char*> unit{id.c_str()};
        // Oracle stores an empty string as NULL, and the floor follows that rule, so an empty
        // value becomes a null pointer rather than a pointer to an empty text.
        for (const std::string& v : s.master) unit.push_back(v.empty() ? nullptr : v.c_str());
        values.units.push_back(unit);
        // The order must follow the columns of ReservesInsertTemplate: three keys, nine
        // quantities, then the source ID for BDQ_ID.
        std::vector<const char*> reserves{id.c_str(), "ABCDE", "2007"};
        for (const std::string& q : s.quantities)
            reserves.push_back(q.empty() ? nullptr : q.c_str());
        reserves.push_back(kSource.c_str());
        values.reserves.push_back(reserves);
    }
    return values;
}

// One text for both floors. The column names come from kReserveQuantities, while the placeholders
// are written out for 13 columns, so a change in the number of quantities needs a change of the
// VALUES list, of the parameter counts in the calls and of Split.
std::string ReservesInsertTemplate() {
    std::string sql = "INSERT INTO AJCL43GA(JSDY_ID,YQT_ID,TJND";
    for (const auto& q : database::kReserveQuantities) sql += std::string(",") + q.name;
    return sql + ",BDQ_ID) VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13)";
}

// The numbering statement as the engine sends it, with or without the server's built-in forms
// (the compatibility schema's calls alone, as the client wrote it before).
std::string ServerNumbering(bool builtinForms) {
    // The text comes out of the same translation the engine uses, so the floor measures the
    // server's work on the very statement and not on a copy kept by hand.
    return database::OracleStatementForServer(
        split::NumberingQuery(kSource, "2007", "1"), database::postgres::ReservesRelations(),
        builtinForms ? database::postgres::ServerForms::BuiltIn
                     : database::postgres::ServerForms::Compatibility);
}

// Prepared statements belong to their connection and last as long as it does, so they are made
// here once, outside any timing. The server checks tables and functions when it prepares, so the
// schema must already exist.
PGconn* ConnectFloor(const std::string& server) {
    PGconn* conn = PQconnectdb(server.c_str());
    if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
    // Naming pg_catalog puts it behind the compatibility schema; left out of the path, it would be
    // searched first and its functions would win over those of the same name. The tables are found
    // in public, last.
    Require(conn, PQexec(conn, "SET search_path = kelvane_oracle, pg_catalog, public"));
    Require(conn,
            PQprepare(conn, "unit", "INSERT INTO AJCL41A VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10)",
                      10, nullptr));
    // The type list is null, so the server takes each parameter's type from the column it goes
    // into, and all values can be sent as text.
    Require(conn, PQprepare(conn, "reserves", ReservesInsertTemplate().c_str(), 13, nullptr));
    Require(conn, PQprepare(conn, "delete", "DELETE FROM AJCL43GA WHERE JSDY_ID=$1", 1, nullptr));
    // The statement as the engine sends it.
    Require(conn, PQprepare(conn, "numbering", ServerNumbering(true).c_str(), 0, nullptr));
    // The same answer in PostgreSQL's own functions, without Oracle's rules for odd IDs.
    const std::string native =
        "SELECT max(pg_catalog.substr(pg_catalog.btrim(a.jsdy_id, ' '), 1, 11) ||"
        " pg_catalog.lpad((pg_catalog.substr(pg_catalog.btrim(a.jsdy_id, ' '), 12, 3)::numeric"
        " + 1)::text, 3, '0')) AS jg FROM public.ajcl41a a, public.ajcl43oa o"
        " WHERE o.yqt_id = a.yqt_id AND a.yqt_id = pg_catalog.substr('" + kSource +
        "', 1, 5) AND pg_catalog.substr(a.jsdy_id, 7, 4) LIKE '%2007%'";
    // With Fill's rows the largest 2007 ID is ABCDE_2007_500: its first 11 characters are kept,
    // 500 + 1 is padded to three digits, and the answer is ABCDE_2007_501. The end of main
    // compares it with the other forms.
    Require(conn, PQprepare(conn, "native numbering", native.c_str(), 0, nullptr));
    return conn;
}

// One run of a numbering statement sent as text, parsed and planned anew, as the engine sends it.
std::function<void()> PostgresNumberingText(PGconn* conn, std::string& jg, std::string sql) {
    // Holds its own copy of the text, but conn and jg belong to the caller and must outlive the
    // function.
    return [conn, &jg, sql = std::move(sql)] {
        PGresult* result = PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        jg = PQgetvalue(result, 0, 0);
        PQclear(result);
    };
}

// One run of a numbering statement prepared on the floor's connection.
std::function<void()> PostgresNumberingFloor(PGconn* conn, std::string& jg, const char* name) {
    // The name is kept as a bare pointer, so it has to outlive the function; the callers pass
    // string literals.
    return [conn, &jg, name] {
        PGresult* result = PQexecPrepared(conn, name, 0, nullptr, nullptr, nullptr, 0);
        jg = PQgetvalue(result, 0, 0);
        PQclear(result);
    };
}

// The same rows in one transaction, sent in one of two ways: waiting for each answer, or all at
// once in libpq's pipeline mode. The rows are put back through engine, a separate connection,
// before each run.
double PostgresCommitFloor(PGconn* conn, ReservesDatabase& engine, const PreparedValues& v,
                           bool pipelined) {
    const char* source[] = {kSource.c_str()};
    return Best(
        kCommitRuns,
        [&] {
            // Every statement waits for its answer here: BEGIN, 999 + 999 inserts, the delete and
            // COMMIT make 2,001 round trips.
            if (!pipelined) {
                Require(conn, PQexec(conn, "BEGIN"));
                for (const auto& unit : v.units)
                    Require(conn,
                            PQexecPrepared(conn, "unit", 10, unit.data(), nullptr, nullptr, 0));
                for (const auto& row : v.reserves)
                    Require(conn,
                            PQexecPrepared(conn, "reserves", 13, row.data(), nullptr, nullptr, 0));
                Require(conn, PQexecPrepared(conn, "delete", 1, source, nullptr, nullptr, 0));
                Require(conn, PQexec(conn, "COMMIT"));
                return;
            }
            // PQexec is not allowed in pipeline mode, so BEGIN and COMMIT below also go through
            // the parameter form, with no parameters.
            PQenterPipelineMode(conn);
            PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
            for (const auto& unit : v.units)
                PQsendQueryPrepared(conn, "unit", 10, unit.data(), nullptr, nullptr, 0);
            for (const auto& row : v.reserves)
                PQsendQueryPrepared(conn, "reserves", 13, row.data(), nullptr, nullptr, 0);
            PQsendQueryPrepared(conn, "delete", 1, source, nullptr, nullptr, 0);
            PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
            // Sends what is still buffered and marks the end of the batch. The server answers the
            // mark with the PGRES_PIPELINE_SYNC result the loop below waits for.
            PQpipelineSync(conn);
            for (;;) {
                PGresult* result = PQgetResult(conn);
                // In pipeline mode a null result closes the answers of one statement and not the
                // whole batch, so the loop goes on to the next one.
                if (!result) continue;
                const ExecStatusType status = PQresultStatus(result);
                PQclear(result);
                if (status == PGRES_PIPELINE_SYNC) break;
                // The first failing statement carries the cause; those after it would merely be
                // reported as aborted.
                if (status == PGRES_FATAL_ERROR) throw std::runtime_error(PQerrorMessage(conn));
            }
            // libpq refuses to leave pipeline mode while answers are outstanding, which is why the
            // loop reads up to the sync mark. The next run then enters the mode anew.
            PQexitPipelineMode(conn);
        },
        [&] { Reset(engine); });
}

// ---------------------------------------------------------------------------------- SQLite floor

void Check(int rc, sqlite3* db) {
    // Accepts the three codes that mean success for some call, so prepare, exec and step can all
    // go through it.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The numbering statement prepared once through SQLite's C API, run as often as asked.
class SqliteNumberingFloor {
public:
    explicit SqliteNumberingFloor(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        // Has to come before the prepare: SQLite looks up function names while preparing, and the
        // numbering statement is written with Oracle's functions.
        RegisterOracleFunctions(db_);
        // SQLite's LIKE ignores the case of ASCII letters unless told otherwise, while Oracle's
        // respects it.
        sqlite3_exec(db_, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
        Check(sqlite3_prepare_v2(db_, split::NumberingQuery(kSource, "2007", "1").c_str(), -1,
                                 &stmt_, nullptr),
              db_);
    }
    ~SqliteNumberingFloor() {
        // The statement goes before its connection, as sqlite3_close refuses to close one that
        // still has statements.
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    // A copy would finalize the same statement and close the same connection a second time.
    SqliteNumberingFloor(const SqliteNumberingFloor&) = delete;
    SqliteNumberingFloor& operator=(const SqliteNumberingFloor&) = delete;

    void Run(std::string& jg) {
        // The text returned by SQLite is valid until the statement is reset, so it is copied into
        // jg first; NULL becomes an empty string. The reset also ends the read, which would
        // otherwise stay open while other connections write to the file.
        Check(sqlite3_step(stmt_), db_);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 0));
        jg = text ? text : "";
        sqlite3_reset(stmt_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

void Bind(sqlite3_stmt* stmt, const std::vector<const char*>& values) {
    // SQLite counts parameters from 1. SQLITE_STATIC means the text is not copied, so the strings
    // must stay alive until the statement has been stepped.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i])
            sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i], -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(stmt, static_cast<int>(i + 1));
    }
}

double SqliteCommitFloor(const std::string& path, ReservesDatabase& engine,
                         const PreparedValues& v) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // COMMIT then waits for the disk, matching the fsync of the PostgreSQL side.
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt *unit = nullptr, *reserves = nullptr, *remove = nullptr;
    std::string reservesSql = ReservesInsertTemplate();
    // Turns $1 into ?1, $2 into ?2 and so on up to ?13, SQLite's numbered parameters, so Bind
    // reaches them by position.
    for (std::size_t at; (at = reservesSql.find('$')) != std::string::npos;) reservesSql[at] = '?';
    Check(sqlite3_prepare_v2(db, "INSERT INTO AJCL41A VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &unit,
                             nullptr),
          db);
    Check(sqlite3_prepare_v2(db, reservesSql.c_str(), -1, &reserves, nullptr), db);
    Check(sqlite3_prepare_v2(db, "DELETE FROM AJCL43GA WHERE JSDY_ID=?", -1, &remove, nullptr), db);
    const double time = Best(
        kCommitRuns,
        [&] {
            // Takes the write lock at the start instead of at the first insert.
            Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            for (const auto& values : v.units) {
                Bind(unit, values);
                Check(sqlite3_step(unit), db);
                // A stepped statement must be reset before new values can be bound to it.
                sqlite3_reset(unit);
            }
            for (const auto& values : v.reserves) {
                Bind(reserves, values);
                Check(sqlite3_step(reserves), db);
                sqlite3_reset(reserves);
            }
            // The vector is gone after the call, but the pointer in it leads to kSource, which
            // lives as long as the program, so the bound text is still valid at the step.
            Bind(remove, {kSource.c_str()});
            Check(sqlite3_step(remove), db);
            sqlite3_reset(remove);
            Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        },
        [&] { Reset(engine); });
    // All three statements have to go before the connection can be closed.
    sqlite3_finalize(unit);
    sqlite3_finalize(reserves);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    return time;
}

// ------------------------------------------------------------------------------------- lineage

constexpr int kLineageRuns = 3;

// The reserve rows and the split history emptied, for a tree of recorded splits.
void EmptyForLineage(ReservesDatabase& engine) {
    // The split commits measured earlier leave a record behind. It would be counted among the
    // splits of the report, and main expects exactly the number it fills in.
    database::Transaction transaction(engine);
    bench::AsOneManualChange(engine, [&] { engine.Execute("Delete from AJCL43GA"); });
    bench::EmptySplitHistory(engine);
    transaction.Commit();
}

// Serves both the history and the report. splits is the number found in the answer, which main
// checks against the number recorded.
struct LineageFigures {
    double ms = 0;
    int roundTrips = 0;
    std::size_t splits = 0;
};

// What --history does past its connection: the lineage read through the host and written as the
// table. Best of runs; the round trips of one run.
LineageFigures History(const std::string& server, const std::string& unit,
                       const DelayingProxyCounter& counter = {}) {
    Tdm_Data host;
    host.Connect(server);
    // Called for its effect, ahead of the counter and the clock, so that opening the database
    // falls outside the figures.
    host.Database();
    LineageFigures figures;
    const int before = counter ? counter() : 0;
    // Best returns microseconds, and the division by 1000 gives milliseconds.
    figures.ms = Best(kLineageRuns,
                      [&] {
                          const history::Lineage lineage =
                              history::ReadLineage(host, host.ContextRec()->QueryContextNo, unit);
                          figures.splits = lineage.madeOf.size() + lineage.cameFrom.size();
                          // Writing the table is part of the timed work, and the check makes sure
                          // that there was a result to write.
                          if (history::LineageTable(lineage).empty())
                              throw std::runtime_error("no text");
                      }) /
                 1000;
    // The counter ran through all three runs, so the difference is divided by them: 12 exchanges
    // give 4. The division is in whole numbers and drops a remainder.
    if (counter) figures.roundTrips = (counter() - before) / kLineageRuns;
    return figures;
}

// The floor of a lineage on SQLite: the recursive query of its units alone, through the C library.
double SqliteLineageUnitsFloor(const std::string& path, const std::string& unit) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string sql = history::LineageUnitsQuery(unit, true);
    // The statement is prepared inside the clock in each run, so parsing and planning count here,
    // unlike in the numbering floor.
    const double us = Best(kLineageRuns, [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
    });
    sqlite3_close(db);
    return us / 1000;
}

// What --report does past its connection: every split of the database read through the host,
// summed per field and written as the table. Best of runs; the round trips of one run.
LineageFigures PeriodReport(const std::string& server, const DelayingProxyCounter& counter = {}) {
    // Counts its own exchanges, which gives a figure for SQLite too, where there is no proxy to
    // ask.
    RoundTripCountingHost host;
    host.Connect(server);
    host.Database();
    LineageFigures figures;
    const int before = counter ? counter() : 0;
    // Connecting and opening must not count, so the host's counter starts again here.
    host.roundTrips = 0;
    figures.ms = Best(kLineageRuns,
                      [&] {
                          const history::PeriodReport report = history::ReadPeriodReport(
                              host, host.ContextRec()->QueryContextNo, {});
                          figures.splits = report.entries.size();
                          if (history::PeriodReportTable(report).empty())
                              throw std::runtime_error("no text");
                      }) /
                 1000;
    // The proxy's count is used where there is one, otherwise the host's. Either covers all three
    // runs and is divided down to one.
    figures.roundTrips = (counter ? counter() - before : host.roundTrips) / kLineageRuns;
    return figures;
}

// The floor of a period's report on SQLite: its queries alone, each row stepped through, in the C
// library.
double SqlitePeriodReportFloor(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string ofPeriod = history::PeriodRecordsCondition("", "", "");
    const std::vector<std::string> sqls = {
        history::UnrecordedRowsQuery("", true), history::PeriodHeadsQuery(ofPeriod),
        history::PeriodNewUnitsQuery(ofPeriod), history::PeriodTotalsQuery(ofPeriod),
        history::PeriodCopiesQuery(ofPeriod),   history::UnrecordedDeletedCopiesQuery("")};
    const double us = Best(kLineageRuns, [&] {
        // All six statements are prepared and read to the end in each run; the columns are not
        // fetched, so neither conversion nor summing is in this figure.
        for (const std::string& sql : sqls) {
            sqlite3_stmt* stmt = nullptr;
            Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
            }
            sqlite3_finalize(stmt);
        }
    });
    sqlite3_close(db);
    return us / 1000;
}

// unit changes the label and nothing else: a caller that passes "ms" has already divided its
// microseconds by 1000.
void Row(const char* what, double sqlite, double postgres, const char* unit = "us") {
    std::printf("  %-38s %12.1f %s %12.1f %s\n", what, sqlite, unit, postgres, unit);
}

void Ratio(const char* what, double sqlite, double postgres) {
    std::printf("  %-38s %12.2f x  %12.2f x\n", what, sqlite, postgres);
}

}  // namespace

// Returns 1 after an exception, when the numbering answers differ, when a checked lineage or
// report finds the wrong number of splits, or when the SQLite report takes more than two round
// trips. The other printed goals are for the reader and do not change the result.
int main() {
    // Declared outside the try block, so a throwaway server outlives the hosts and engines
    // connected to it. An empty pointer later tells the clean-up that the server was given from
    // outside.
    std::unique_ptr<TestPostgresCluster> cluster;
    std::string admin;
    // A variable that is set but empty counts as not set.
    if (const char* given = std::getenv("KELVANE_BENCH_PG"); given && *given) {
        admin = given;
    } else {
        cluster = std::make_unique<TestPostgresCluster>(MakeClusterFolder(), /*durable=*/true);
        admin = cluster->ConnectionText();
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("postgres_bench_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".db");
    // The process ID keeps two benchmarks running on the same server from using one database.
    const std::string dbname = "kelvane_bench_" + std::to_string(::getpid());
    int rc = 0;
    try {
        {
            PGconn* conn = PQconnectdb(admin.c_str());
            // template0 allows any encoding to be chosen, whereas the default template would
            // insist on its own.
            Require(
                conn,
                PQexec(
                    conn,
                    ("CREATE DATABASE " + dbname + " TEMPLATE template0 ENCODING 'UTF8'").c_str()));
            PQfinish(conn);
        }
        const std::string server = WithDatabase(admin, dbname);
        // CreateEmpty sets up the schema, so both engines are opened and filled before the hosts
        // and floors connect to the same databases.
        auto pgEngine = OpenReservesDatabase(server, ReservesDatabase::OpenMode::CreateEmpty);
        auto sqliteEngine =
            OpenReservesDatabase(path.string(), ReservesDatabase::OpenMode::CreateEmpty);
        Fill(*pgEngine);
        Fill(*sqliteEngine);

        Tdm_Data pgHost, sqliteHost;
        pgHost.Connect(server);
        sqliteHost.Connect(path.string());
        const Split s;
        // Points into s, declared just above, which therefore has to stay in place until the last
        // commit floor has run.
        const PreparedValues values = Parameters(s);

        std::string jgPgHost, jgPgFloor, jgSqliteHost, jgSqliteFloor, jgPgNative, jgPgText,
            jgPgCalls;
        std::string jgPgWaiting, jgSqliteWaiting;
        PGconn* floor = ConnectFloor(server);
        SqliteNumberingFloor sqliteFloor(path.string());
        // Comes before the commits, which leave 999 more units in the field after their last run;
        // here every form works on the same 2,000. Each form writes to its own string, so the
        // answers can be compared at the end.
        const std::vector<double> numbering = BestInTurn(
            kNumberingRuns,
            {HostNumbering(pgHost, jgPgHost), HostNumbering(sqliteHost, jgSqliteHost),
             PostgresNumberingFloor(floor, jgPgFloor, "numbering"),
             PostgresNumberingFloor(floor, jgPgNative, "native numbering"),
             [&] { sqliteFloor.Run(jgSqliteFloor); },
             PostgresNumberingText(floor, jgPgText, ServerNumbering(true)),
             PostgresNumberingText(floor, jgPgCalls, ServerNumbering(false)),
             HostNumbering(pgHost, jgPgWaiting, split::TakenIds::StoredAndWaiting),
             HostNumbering(sqliteHost, jgSqliteWaiting, split::TakenIds::StoredAndWaiting)});
        // The indices follow the order of the list above; a form inserted there shifts all those
        // behind it.
        const double pgNumbering = numbering[0], sqliteNumbering = numbering[1],
                     pgNumberingFloor = numbering[2], pgNumberingNative = numbering[3],
                     sqliteNumberingFloor = numbering[4], pgNumberingText = numbering[5],
                     pgNumberingCalls = numbering[6], pgNumberingWaiting = numbering[7],
                     sqliteNumberingWaiting = numbering[8];

        const double pgCommit = HostCommit(pgHost, s);
        const double sqliteCommit = HostCommit(sqliteHost, s);
        // The floor's connection sends nothing but the measured statements; the rows are put back
        // through pgEngine.
        const double pgCommitFloor = PostgresCommitFloor(floor, *pgEngine, values, false);
        const double pgCommitPipelined = PostgresCommitFloor(floor, *pgEngine, values, true);
        const double sqliteCommitFloor = SqliteCommitFloor(path.string(), *sqliteEngine, values);
        PQfinish(floor);

        std::printf(
            "numbering query (%d units in the field, best of %d, each in turn) and commit of %d "
            "new units (best of %d)\n",
            kFieldUnits, kNumberingRuns, kNewUnits, kCommitRuns);
        std::printf("  %-38s %15s %15s\n", "", "SQLite", "PostgreSQL");
        Row("numbering, host data module -> dataset", sqliteNumbering, pgNumbering);
        Row("numbering, floor: prepared, C library", sqliteNumberingFloor, pgNumberingFloor);
        Ratio("numbering, host / floor", sqliteNumbering / sqliteNumberingFloor,
              pgNumbering / pgNumberingFloor);
        std::printf("  %-38s %15s %12.1f us\n", "numbering, PostgreSQL's own functions", "",
                    pgNumberingNative);
        std::printf("  %-38s %15s %12.2f x (goal <= 2)\n", "numbering, host / own functions", "",
                    pgNumbering / pgNumberingNative);
        std::printf("  %-38s %15s %12.1f us %6.2f x own functions\n",
                    "numbering, engine's text, libpq", "", pgNumberingText,
                    pgNumberingText / pgNumberingNative);
        std::printf("  %-38s %15s %12.1f us %6.2f x own functions\n",
                    "  the same, ORA_* calls alone", "", pgNumberingCalls,
                    pgNumberingCalls / pgNumberingNative);
        Row("numbering, also waiting proposals, host", sqliteNumberingWaiting, pgNumberingWaiting);
        Ratio("  the same / stored units alone", sqliteNumberingWaiting / sqliteNumbering,
              pgNumberingWaiting / pgNumbering);
        Row("commit, host data module", sqliteCommit / 1000, pgCommit / 1000, "ms");
        Row("commit, floor: prepared, one transaction", sqliteCommitFloor / 1000,
            pgCommitFloor / 1000, "ms");
        Ratio("commit, host / floor", sqliteCommit / sqliteCommitFloor, pgCommit / pgCommitFloor);
        std::printf("  %-38s %15s %12.1f ms\n", "commit, prepared and pipelined (PG)", "",
                    pgCommitPipelined / 1000);
        std::printf("  %-38s %15s %12.2f x\n", "commit, host / pipelined prepared", "",
                    pgCommit / pgCommitPipelined);

        // Through a proxy that holds every chunk 10 ms each way.
        bench::DelayingProxy proxy(server, std::chrono::milliseconds(10));
        proxy.ResetRoundTrips();
        // A single run, because the trips read afterwards are meant to be those of one opening.
        const double openDelayed = Best(1, [&] { OpenDialog(proxy.Server()); });
        const int openTrips = proxy.RoundTrips();
        Tdm_Data farHost;
        farHost.Connect(proxy.Server());
        PGconn* farFloor = ConnectFloor(proxy.Server());
        // Opening the database is done before the counter is cleared, so the commit's count starts
        // at its own first exchange.
        farHost.Database();
        proxy.ResetRoundTrips();
        // Run once for the count alone; the timed runs follow. The rows are put back through the
        // direct engine, so the resets neither pass the proxy nor add to the trips.
        HostCommit(farHost, s, pgEngine.get(), 1);
        const int commitTrips = proxy.RoundTrips();
        const double farCommit = HostCommit(farHost, s, pgEngine.get()) / 1000;
        // Pipelined only: at 20 ms or more for each round trip, the 2,001 of the waiting form
        // would take over 40 seconds a run.
        const double farFloorCommit = PostgresCommitFloor(farFloor, *pgEngine, values, true) / 1000;
        PQfinish(farFloor);
        // No need to clear the proxy's counter first, as SplitCommit works with the difference
        // between two readings.
        const SplitFigures farSplit =
            SplitCommit(proxy.Server(), *pgEngine, [&proxy] { return proxy.RoundTrips(); });
        const SplitFigures nearSplit = SplitCommit(server, *pgEngine);
        std::printf("through a proxy adding 10 ms each way\n");
        std::printf("  %-38s %12.1f ms %6d round trips (goal <= 8)\n", "open the dialog for a unit",
                    openDelayed / 1000, openTrips);
        std::printf("  %-38s %12.1f ms %6d round trips (goal <= 4)\n", "commit, host data module",
                    farCommit, commitTrips);
        std::printf("  %-38s %12.1f ms %6d round trips (goal <= 4)\n",
                    "the split's whole commit, 998 units", farSplit.ms, farSplit.roundTrips);
        std::printf("  %-38s %12.1f ms\n", "the same without the proxy (0 ms)", nearSplit.ms);
        std::printf("  %-38s %12.1f ms\n", "commit, prepared and pipelined", farFloorCommit);
        std::printf("  %-38s %12.2f x (goal <= 1.5)\n", "commit, host / pipelined prepared",
                    farCommit / farFloorCommit);

        // A unit split into 999, each of them split again: 1,000 recorded splits.
        EmptyForLineage(*pgEngine);
        EmptyForLineage(*sqliteEngine);
        bench::FillLineageTree(*pgEngine, 1000);
        bench::FillLineageTree(*sqliteEngine, 1000);
        const LineageFigures nearTree = History(server, bench::kTreeRoot);
        proxy.ResetRoundTrips();
        const LineageFigures farTree =
            History(proxy.Server(), bench::kTreeRoot, [&proxy] { return proxy.RoundTrips(); });
        const LineageFigures sqliteTree = History(path.string(), bench::kTreeRoot);
        std::printf("--history of a unit split into 999, each split again (%zu splits)\n",
                    farTree.splits);
        std::printf("  %-38s %12.1f ms\n", "SQLite", sqliteTree.ms);
        std::printf("  %-38s %12.1f ms\n", "PostgreSQL, no proxy (0 ms)", nearTree.ms);
        std::printf("  %-38s %12.1f ms %6d round trips (goal <= 10)\n",
                    "PostgreSQL through the proxy (10 ms)", farTree.ms, farTree.roundTrips);
        std::printf("  %-38s %12.2f x (goal <= 2)\n", "10 ms / 0 ms", farTree.ms / nearTree.ms);
        // Times for different amounts of work would not compare, so each of the three reads must
        // have found the whole tree.
        if (farTree.splits != 1000 || nearTree.splits != 1000 || sqliteTree.splits != 1000) rc = 1;
        const LineageFigures nearPeriod = PeriodReport(server);
        proxy.ResetRoundTrips();
        const LineageFigures farPeriod =
            PeriodReport(proxy.Server(), [&proxy] { return proxy.RoundTrips(); });
        std::printf("--report of the same 1,000 splits\n");
        std::printf("  %-38s %12.1f ms\n", "PostgreSQL, no proxy (0 ms)", nearPeriod.ms);
        std::printf("  %-38s %12.1f ms %6d round trips (goal <= 3)\n",
                    "PostgreSQL through the proxy (10 ms)", farPeriod.ms, farPeriod.roundTrips);
        std::printf("  %-38s %12.2f x (goal <= 2)\n", "10 ms / 0 ms", farPeriod.ms / nearPeriod.ms);
        if (nearPeriod.splits != 1000 || farPeriod.splits != 1000) rc = 1;

        // 10,000 recorded splits in one SQLite file: the whole tree, and a leaf's chain.
        const std::filesystem::path large = path.string() + ".lineage";
        {
            auto engine =
                OpenReservesDatabase(large.string(), ReservesDatabase::OpenMode::CreateEmpty);
            const std::string leaf = bench::FillLineageTree(*engine, 10000);
            // Closes the filling connection, so the measurements below open the finished file by
            // themselves.
            engine.reset();
            const LineageFigures whole = History(large.string(), bench::kTreeRoot);
            // The same file read from the other end: the chain from the last unit made back to the
            // first, instead of everything below the root.
            const LineageFigures chain = History(large.string(), leaf);
            const double wholeFloor = SqliteLineageUnitsFloor(large.string(), bench::kTreeRoot);
            const double chainFloor = SqliteLineageUnitsFloor(large.string(), leaf);
            std::printf("--history on SQLite, 10,000 recorded splits\n");
            std::printf("  %-38s %12.1f ms %6zu splits\n", "the first unit, whole tree", whole.ms,
                        whole.splits);
            std::printf("  %-38s %12.1f ms\n", "  floor: its units' query, C library", wholeFloor);
            std::printf("  %-38s %12.2f x\n", "  host / floor", whole.ms / wholeFloor);
            std::printf("  %-38s %12.1f ms %6zu splits\n", "the last unit made, its chain",
                        chain.ms, chain.splits);
            std::printf("  %-38s %12.1f ms\n", "  floor: its units' query, C library", chainFloor);
            std::printf("  %-38s %12.2f x\n", "  host / floor", chain.ms / chainFloor);
            if (whole.splits != 10000) rc = 1;
            const LineageFigures period = PeriodReport(large.string());
            const double periodFloor = SqlitePeriodReportFloor(large.string());
            std::printf("--report on SQLite, 10,000 recorded splits\n");
            std::printf("  %-38s %12.1f ms %6d round trips (goal <= 2), %zu splits\n",
                        "every split, per field", period.ms, period.roundTrips, period.splits);
            std::printf("  %-38s %12.1f ms\n", "  floor: its queries, C library", periodFloor);
            std::printf("  %-38s %12.2f x\n", "  host / floor", period.ms / periodFloor);
            // The one place where a round trip goal decides the exit code.
            if (period.splits != 10000 || period.roundTrips > 2) rc = 1;
        }
        // SQLite may leave these files beside the database, depending on its journal mode. A
        // missing file is no error, but a failed removal throws here and ends in the handler
        // below.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(large.string() + suffix);

        std::printf("  JG: SQLite %s / %s, PostgreSQL %s / %s / %s\n", jgSqliteHost.c_str(),
                    jgSqliteFloor.c_str(), jgPgHost.c_str(), jgPgFloor.c_str(), jgPgNative.c_str());
        // A fast query with a wrong answer is worth nothing, so all nine forms must agree, each
        // compared directly or through another. The forms that also read waiting proposals must
        // give the same ID, as the benchmark puts no proposal in the way.
        if (jgPgHost != jgSqliteHost || jgPgHost != jgPgFloor || jgPgHost != jgPgNative ||
            jgPgHost != jgPgText || jgPgHost != jgPgCalls || jgSqliteHost != jgSqliteFloor ||
            jgPgWaiting != jgPgHost || jgSqliteWaiting != jgSqliteHost)
            rc = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "postgres_bench: %s\n", e.what());
        rc = 1;
    }
    // Reached after a failure as well. The error code form is used so that a file that cannot be
    // removed neither throws outside the try block nor changes the result.
    std::error_code error;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path.string() + suffix, error);
    if (!cluster) {
        PGconn* conn = PQconnectdb(admin.c_str());
        // FORCE ends sessions still connected to the database, which would otherwise make the drop
        // fail. The outcome is not looked at, so it leaves the exit code alone.
        PQclear(PQexec(conn, ("DROP DATABASE IF EXISTS " + dbname + " WITH (FORCE)").c_str()));
        PQfinish(conn);
    }
    return rc;
}
