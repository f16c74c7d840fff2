// The approval of a 999-unit split proposal against the direct commit of the same split, on SQLite
// and on PostgreSQL. Each run starts from a fresh copy of one database (a field of 2,000 units, a
// split history of 1,000 recorded splits, the source unit with its reserves row): the direct run
// commits the split as the dialog's press of "入库" does (split::CommitSplit, approval off); the
// approval run finds the same split stored as a proposal by another engineer (untimed) and applies
// it as --approve-split does past its connection (split::ApproveProposal: the proposal read, the
// working set loaded, every check of the commit made again, the record pointing at the proposal).
// The two alternate run after run, every run is printed, and the median approval is set against
// the median direct commit: the exit status is 1 when the ratio is over 1.5.
//
//   approval_bench [--runs N] [--engine sqlite|postgres|both]
// PostgreSQL runs on a throwaway local server over a unix socket (fsync on), or on
// KELVANE_BENCH_PG when that names one (a superuser that may create databases and roles).
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "DialogBench.h"
#include "HistoryUpkeep.h"
#include "LineageTree.h"
#include "database/ReservesDatabase.h"
#include "database/Transaction.h"
#include "history/Policy.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "split/Commit.h"
#include "split/Decisions.h"
#include "split/Numbering.h"
#include "split/ShareComputation.h"
#include "split/WorkingSet.h"
#include "support/postgres/TestPostgresCluster.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int kNewUnits = 999;
constexpr int kFieldUnits = 2000;
constexpr int kRecordedSplits = 1000;
// A unit of 2006 whose reserves row is of 2007: the new units take 2007's sequences, all free.
const std::string kSource = "ABCDE_2006_001";
const std::string kYear = "2007";

void Fill(ReservesDatabase& db) {
    {
        database::Transaction transaction(db);
        AsOneManualChange(db, [&] {
            db.Execute("Insert into AJCL40(YQT_ID,YQTHYQGZ) values('ABCDE','测试气田')");
            db.Execute("Insert into AJCL43OA(YQT_ID,TJND) values('ABCDE','" + kYear + "')");
            for (int i = 0; i < kFieldUnits; ++i) {
                char id[32];
                std::snprintf(id, sizeof id, "ABCDE_%d_%03d", 2003 + i / 500, i % 500 + 1);
                db.Execute(
                    std::string("Insert into AJCL41A values('") + id +
                    "','ABCDE','一区','井块A','层位B','凝析气','来源C','2006','2007','类型D')");
            }
            db.Execute("Insert into AJCL43GA values('" + kSource + "','ABCDE','" + kYear +
                       "','1000','2000','3000','4000','5000','6000','7000','8000','9000','')");
        });
        transaction.Commit();
    }
    FillLineageTree(db, kRecordedSplits);
}

// The split as the dialog prepares it before the press of "入库": 999 new IDs, the working set,
// shares of 1 % for the first 100 units and 0 % for the rest (adding up to 100 %).
struct PreparedSplit {
    platform::ClientDataSet cdsnew{"cdsnew"}, workingSet{"cds_clientdata"},
        cdsmaindata{"cdsmaindata"};
    split::SourceSnapshot snapshot;
    std::vector<std::string> ids;
};

void Prepare(Tdm_Data& host, PreparedSplit& s) {
    const std::int32_t contextNo = host.ContextRec()->QueryContextNo;
    if (!split::NumberNewUnits(
            host, contextNo, s.cdsnew, kSource, [] { return kYear; }, kNewUnits,
            [&s](const std::string& id) { s.ids.push_back(id); }) ||
        !split::LoadWorkingSet(host, contextNo, s.cdsnew, s.workingSet, kSource, kYear, s.snapshot))
        throw std::runtime_error("the split's queries gave no answer");
    if (s.ids.size() != static_cast<std::size_t>(kNewUnits))
        throw std::runtime_error("numbered " + std::to_string(s.ids.size()) + " new units");
    std::vector<std::string> oldValues;
    for (const char* column : split::OldValueColumns())
        oldValues.push_back(s.workingSet.FieldByName(column).AsString());
    split::AppendNewUnitRows(s.workingSet, std::to_string(kNewUnits),
                             [&s](int k) { return s.ids.at(static_cast<std::size_t>(k)); });
    for (std::size_t i = 0; i < s.ids.size(); ++i) {
        s.workingSet.Locate("JSDY_ID", s.ids[i]);
        split::ComputeShare(s.workingSet, i < 100 ? "1" : "0",
                            [&oldValues](int q) { return oldValues.at(q); });
    }
}

split::CommitOutcome Commit(Tdm_Data& host, PreparedSplit& s, std::string* proposalId) {
    split::CommitRequest request{kSource, s.ids, kYear, kSource};
    request.proposalId = proposalId;
    return split::CommitSplit(host, host.ContextRec()->QueryContextNo, s.cdsmaindata, s.workingSet,
                              s.snapshot, request, [](const std::string&) { return true; });
}

// Where one run works: a fresh copy of the filled database, and how the proposer and the
// approver reach it.
struct RunPlace {
    std::string engineer;  // the direct commit's and the approver's connection text or path
    std::string proposer;
    std::string owner;  // who may set the policy
    std::string name;   // a server's copy: its database's name
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual const char* Name() const = 0;
    virtual RunPlace FreshCopy() = 0;
    // Makes the waiting proposal another engineer's than the approver's, where a file tells them
    // apart by the operating-system user the client names.
    virtual void HandOver(const RunPlace&) {}
    virtual void Drop(const RunPlace&) = 0;
};

class SqliteEngine : public Engine {
public:
    SqliteEngine() : work_(QDir::tempPath() + "/approval_bench-XXXXXX") {
        base_ = fs::path(work_.path().toStdString()) / "base.db";
        auto db = OpenReservesDatabase(base_.string(), ReservesDatabase::OpenMode::CreateEmpty);
        Fill(*db);
    }
    const char* Name() const override { return "SQLite"; }
    RunPlace FreshCopy() override {
        const fs::path copy = fs::path(work_.path().toStdString()) / "run.db";
        CopyDatabase(base_, copy);
        return {copy.string(), copy.string(), copy.string(), {}};
    }
    void HandOver(const RunPlace& place) override {
        // The history's triggers set aside for the one statement, as its administrator would.
        Connection c(place.engineer, Connection::Setup::kLikeTheHost);
        c.Exec("SAVEPOINT arrange");
        const auto triggers = c.Rows(
            "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'AJCL4%'");
        for (const auto& trigger : triggers) c.Exec("DROP TRIGGER " + trigger[0]);
        c.Exec("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SQ'");
        for (const auto& trigger : triggers) c.Exec(trigger[1]);
        c.Exec("RELEASE arrange");
    }
    void Drop(const RunPlace& place) override { RemoveDatabase(place.engineer); }

private:
    QTemporaryDir work_;
    fs::path base_;
};

void Require(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string(PQerrorMessage(conn)) + " in: " + sql);
}

class PostgresEngine : public Engine {
public:
    PostgresEngine() {
        if (const char* given = std::getenv("KELVANE_BENCH_PG"); given && *given) {
            admin_ = given;
        } else {
            cluster_ = std::make_unique<TestPostgresCluster>(MakeClusterFolder(), /*durable=*/true);
            admin_ = cluster_->ConnectionText();
        }
        const std::string tag = std::to_string(::getpid());
        template_ = "kelvane_approval_" + tag;
        engineer_ = "kelvane_approver_" + tag;
        proposer_ = "kelvane_proposer_" + tag;
        Admin("CREATE DATABASE " + template_ + " TEMPLATE template0 ENCODING 'UTF8'");
        Admin("CREATE ROLE " + engineer_ + " LOGIN");
        Admin("CREATE ROLE " + proposer_ + " LOGIN");
        {
            auto db = OpenReservesDatabase(WithDatabase(admin_, template_),
                                           ReservesDatabase::OpenMode::CreateEmpty);
            Fill(*db);
        }
        // The administrator's guide's grants, copied with the database into every run's copy.
        PGconn* conn = PQconnectdb(WithDatabase(admin_, template_).c_str());
        const std::string reading =
            "AJCL40, AJCL41A_Q_V, AJCL43OA, AJCL41A, AJCL43GA, AJCL49A, "
            "AJCL49B, AJCL49C, AJCL49DA, AJCL49GA";
        for (const std::string& role : {engineer_, proposer_}) {
            Require(conn,
                    "GRANT USAGE ON SCHEMA public, kelvane_oracle, kelvane_history TO " + role);
            Require(conn, "GRANT SELECT ON " + reading + " TO " + role);
        }
        Require(conn, "GRANT INSERT, DELETE ON AJCL41A, AJCL43GA TO " + engineer_);
        PQfinish(conn);
    }
    ~PostgresEngine() override {
        try {
            for (const std::string& copy : copies_)
                Admin("DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)");
            Admin("DROP DATABASE IF EXISTS " + template_ + " WITH (FORCE)");
            Admin("DROP ROLE IF EXISTS " + engineer_);
            Admin("DROP ROLE IF EXISTS " + proposer_);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "approval_bench: %s\n", e.what());
        }
    }
    const char* Name() const override { return "PostgreSQL"; }
    RunPlace FreshCopy() override {
        const std::string name = template_ + "_run" + std::to_string(++runs_);
        Admin("CREATE DATABASE " + name + " TEMPLATE " + template_);
        const std::string server = WithDatabase(admin_, name);
        copies_.push_back(name);
        return {server + " user=" + engineer_, server + " user=" + proposer_, server, name};
    }
    void Drop(const RunPlace& place) override {
        Admin("DROP DATABASE IF EXISTS " + place.name + " WITH (FORCE)");
        std::erase(copies_, place.name);
    }

private:
    void Admin(const std::string& sql) {
        PGconn* conn = PQconnectdb(admin_.c_str());
        try {
            Require(conn, sql);
        } catch (...) {
            PQfinish(conn);
            throw;
        }
        PQfinish(conn);
    }
    std::unique_ptr<TestPostgresCluster> cluster_;
    std::string admin_, template_, engineer_, proposer_;
    std::vector<std::string> copies_;  // made and not dropped yet
    int runs_ = 0;
};

double DirectRun(Engine& engine) {
    const RunPlace place = engine.FreshCopy();
    double ms = 0;
    {
        Tdm_Data host;
        host.Connect(place.engineer);
        PreparedSplit s;
        Prepare(host, s);
        split::CommitOutcome outcome{};
        ms = TimeMs([&] { outcome = Commit(host, s, nullptr); });
        if (outcome != split::CommitOutcome::Written)
            throw std::runtime_error("the direct commit was not written");
    }
    engine.Drop(place);
    return ms;
}

double ApprovalRun(Engine& engine) {
    const RunPlace place = engine.FreshCopy();
    std::string id;
    {
        Tdm_Data host;
        host.Connect(place.owner);
        history::SetApprovalRule(host, history::ApprovalRule::Required);
    }
    {
        Tdm_Data proposer;
        proposer.Connect(place.proposer);
        PreparedSplit s;
        Prepare(proposer, s);
        if (Commit(proposer, s, &id) != split::CommitOutcome::Proposed || id.empty())
            throw std::runtime_error("the split was not stored as a proposal");
    }
    engine.HandOver(place);
    double ms = 0;
    {
        Tdm_Data host;
        host.Connect(place.engineer);
        host.Database();  // connected, as --approve-split is before it decides
        split::Approval approval;
        ms = TimeMs([&] {
            approval = split::ApproveProposal(host, host.ContextRec()->QueryContextNo, id, "已核对",
                                              [](const std::string&) { return true; });
        });
        if (approval.undo || approval.outcome != split::CommitOutcome::Written ||
            approval.newUnits != static_cast<std::size_t>(kNewUnits))
            throw std::runtime_error("the approval did not write the split");
    }
    engine.Drop(place);
    return ms;
}

struct Options {
    int runs = 9;
    bool sqlite = true, postgres = true;
};

// The runs of one engine, direct commit and approval in turn (which goes first alternating);
// returns the ratio of the medians.
double Measure(Engine& engine, int runs) {
    std::vector<double> direct, approval;
    // A first pair not counted: the process's first connection and statements.
    DirectRun(engine);
    ApprovalRun(engine);
    std::printf("%s: commit of %d new units (field of %d units, %d recorded splits), ms\n",
                engine.Name(), kNewUnits, kFieldUnits, kRecordedSplits);
    std::printf("  %4s %12s %12s %8s\n", "run", "direct", "approval", "ratio");
    for (int run = 0; run < runs; ++run) {
        double d = 0, a = 0;
        if (run % 2 == 0) {
            d = DirectRun(engine);
            a = ApprovalRun(engine);
        } else {
            a = ApprovalRun(engine);
            d = DirectRun(engine);
        }
        direct.push_back(d);
        approval.push_back(a);
        std::printf("  %4d %12.1f %12.1f %7.2fx\n", run + 1, d, a, a / d);
        std::fflush(stdout);
    }
    const double md = Median(direct), ma = Median(approval), ratio = ma / md;
    std::printf("  %-17s %12.1f %12.1f\n", "median", md, ma);
    std::printf("  %-30s %7.2fx  goal <= 1.5 %s\n\n", "approval / direct commit", ratio,
                ratio <= 1.5 ? "ok" : "EXCEEDED");
    return ratio;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    ParseArguments(argc, argv, "approval_bench [--runs N] [--engine sqlite|postgres|both]",
                   {{"--runs", [&](const char* v) { options.runs = std::max(1, std::atoi(v)); }},
                    {"--engine", [&](const char* v) {
                         const std::string e = v;
                         options.sqlite = e == "sqlite" || e == "both";
                         options.postgres = e == "postgres" || e == "both";
                     }}});
    return options;
}

int Run(const Options& options) {
    int rc = 0;
    if (options.sqlite) {
        SqliteEngine engine;
        if (Measure(engine, options.runs) > 1.5) rc = 1;
    }
    if (options.postgres) {
        PostgresEngine engine;
        if (Measure(engine, options.runs) > 1.5) rc = 1;
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    return RunInApplication(argc, argv, "approval_bench",
                            [&] { return Run(ParseOptions(argc, argv)); });
}
