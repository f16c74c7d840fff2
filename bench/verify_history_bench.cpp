// The check of the split history's chain over 10,000 records, on SQLite and on PostgreSQL: the
// demo host's --verify-history run as a whole process, its wall time and peak memory (the
// largest resident set, from the kernel's accounting of the finished child), beside the same
// host's --show-policy on the same database, which opens it and reads one row: what the check
// itself adds. The history is written through the history's procedures as the commit records
// splits (bench/LineageTree.h). Exit status 1 when the check does not find the chain whole.
//
//   verify_history_bench [--records N] [--runs R] [--engine sqlite|postgres|both]
// PostgreSQL runs on a throwaway local server over a unix socket (fsync on), or on
// KELVANE_BENCH_PG when that names one.
#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "DialogBench.h"
#include "LineageTree.h"
#include "database/ReservesDatabase.h"
#include "support/postgres/TestPostgresCluster.h"

// Run fills a fresh database for each chosen engine, Measure then starts the host on it in pairs
// of processes, and Print shows the medians and their differences. RunHost is the one place where
// a child is started, timed and reaped. The pairs run one after the other and share a single
// output file, so RunHost reads that file back before the next child truncates it. A check that
// fails in one run travels through Figures to Run's return value, while a child that cannot be
// started or waited for ends the run with an exception.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace bench;

struct ChildRun {
    // The raw status word from wait4, to be read with WIFEXITED and WEXITSTATUS; it is not an exit
    // code.
    int status = -1;
    double ms = 0;
    long peakKib = 0;
    std::string out;
};

// kelvane-host with arguments, its output kept in a file beside the databases.
ChildRun RunHost(const fs::path& host, const std::vector<std::string>& arguments,
                 const fs::path& outFile) {
    std::vector<std::string> all = {host.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of all, so all must be complete before this loop and
    // unchanged until the spawn. The null entry pushed after it marks the end of the list for
    // posix_spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added: stdout is opened on the file
    // first, then stderr is duplicated from it. In the other order stderr would stay on the
    // bench's own stdout.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ChildRun run;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + host.string());
    posix_spawn_file_actions_destroy(&actions);
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children reaped so far, which would hide the smaller of a pair.
    if (wait4(pid, &run.status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    // The clock stops before the output is read, so the time covers process start to exit and
    // nothing of the bench's own file reading.
    run.ms = Milliseconds(start, Clock::now());
    run.peakKib = usage.ru_maxrss;
    std::ifstream in(outFile);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

struct Figures {
    double ms = 0, baselineMs = 0;
    long peakKib = 0, baselinePeakKib = 0;
    bool whole = false;
    std::string said;
};

// Takes the median of each figure separately, so the time and the peak reported may come from
// different runs. Alternating check and baseline lets a slow drift of the machine fall on both
// alike.
Figures Measure(const fs::path& host, const std::string& where, int runs, const fs::path& out) {
    Figures f;
    std::vector<double> ms, baseMs;
    std::vector<double> peak, basePeak;
    f.whole = true;
    for (int run = 0; run < runs; ++run) {
        const ChildRun verify = RunHost(host, {"--db", where, "--verify-history"}, out);
        const ChildRun base = RunHost(host, {"--db", where, "--show-policy"}, out);
        // A child killed by a signal has no exit status and counts as a failure too; one bad run
        // is enough, and later good ones do not restore the flag.
        if (!WIFEXITED(verify.status) || WEXITSTATUS(verify.status) != 0) f.whole = false;
        f.said = verify.out;
        ms.push_back(verify.ms);
        baseMs.push_back(base.ms);
        peak.push_back(static_cast<double>(verify.peakKib));
        basePeak.push_back(static_cast<double>(base.peakKib));
    }
    f.ms = Median(ms);
    f.baselineMs = Median(baseMs);
    f.peakKib = static_cast<long>(Median(peak));
    f.baselinePeakKib = static_cast<long>(Median(basePeak));
    return f;
}

void Print(const char* engine, int records, const Figures& f) {
    std::printf(
        "%s, --verify-history over %d recorded splits (and the manual change of the root)\n",
        engine, records);
    std::printf("  %-48s %10.1f ms %10.1f MiB peak\n", "--verify-history", f.ms,
                f.peakKib / 1024.0);
    std::printf("  %-48s %10.1f ms %10.1f MiB peak\n", "--show-policy (opens, reads one row)",
                f.baselineMs, f.baselinePeakKib / 1024.0);
    // The kernel's peaks are in KiB on Linux. With peaks of 30720 and 20480 over 10000 records,
    // this line shows 10.0 MiB and the next 10240 / 10000, printed as 1.0 KiB per record.
    std::printf("  %-48s %10.1f ms %10.1f MiB\n", "the check's own", f.ms - f.baselineMs,
                (f.peakKib - f.baselinePeakKib) / 1024.0);
    std::printf("  %-48s %10.1f KiB\n", "  per record",
                static_cast<double>(f.peakKib - f.baselinePeakKib) / records);
    std::printf("  %s\n", f.whole ? "whole" : "NOT WHOLE");
    std::string said = f.said;
    // A carriage return left in would send the terminal's cursor back over the text already
    // printed.
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    std::printf("  host said: %s\n", said.c_str());
}

struct Options {
    int records = 10000, runs = 3;
    bool sqlite = true, postgres = true;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    ParseArguments(
        argc, argv, "verify_history_bench [--records N] [--runs R] [--engine sqlite|postgres|both]",
        {{"--records", [&](const char* v) { options.records = std::max(1, std::atoi(v)); }},
         {"--runs", [&](const char* v) { options.runs = std::max(1, std::atoi(v)); }},
         {"--engine", [&](const char* v) {
              const std::string e = v;
              options.sqlite = e == "sqlite" || e == "both";
              options.postgres = e == "postgres" || e == "both";
          }}});
    return options;
}

int Run(const Options& options, const fs::path& host) {
    QTemporaryDir work(QDir::tempPath() + "/verify_history_bench-XXXXXX");
    const fs::path dir = work.path().toStdString();
    const fs::path out = dir / "host.out";
    int rc = 0;
    if (options.sqlite) {
        const fs::path file = dir / "history.db";
        {
            // The inner scope destroys db before Measure starts, so the bench's own connection is
            // not open beside the host's.
            auto db = OpenReservesDatabase(file.string(), ReservesDatabase::OpenMode::CreateEmpty);
            FillLineageTree(*db, options.records);
        }
        const Figures f = Measure(host, file.string(), options.runs, out);
        Print("SQLite", options.records, f);
        if (!f.whole) rc = 1;
    }
    if (options.postgres) {
        std::unique_ptr<TestPostgresCluster> cluster;
        std::string admin;
        if (const char* given = std::getenv("KELVANE_BENCH_PG"); given && *given) {
            admin = given;
        } else {
            cluster = std::make_unique<TestPostgresCluster>(MakeClusterFolder(), /*durable=*/true);
            admin = cluster->ConnectionText();
        }
        const std::string name = "kelvane_verify_" + std::to_string(::getpid());
        // The process id keeps benches running at once on a given server apart. template0 accepts
        // an encoding that differs from the server's default template.
        ExecOnServer(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
        const std::string server = WithDatabase(admin, name);
        try {
            {
                auto db = OpenReservesDatabase(server, ReservesDatabase::OpenMode::CreateEmpty);
                FillLineageTree(*db, options.records);
            }
            const Figures f = Measure(host, server, options.runs, out);
            Print("PostgreSQL", options.records, f);
            if (!f.whole) rc = 1;
        } catch (...) {
            // The database must go on failure as well, since a server named by the environment
            // outlives this process. FORCE ends sessions still connected, which would otherwise
            // make the drop fail.
            ExecOnServer(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            throw;
        }
        ExecOnServer(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // Resolved from the running executable, so the host is found beside it whatever the current
    // folder is.
    const fs::path host = fs::read_symlink("/proc/self/exe").parent_path() / "kelvane-host";
    return RunInApplication(argc, argv, "verify_history_bench",
                            [&] { return Run(ParseOptions(argc, argv), host); });
}
