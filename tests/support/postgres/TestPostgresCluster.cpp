// Throwaway PostgreSQL clusters for the tests and benchmarks.
#include "support/postgres/TestPostgresCluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glob.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/postgres/ProxySocket.h"

namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell has no escape, so a quote closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The server programs of the newest installed major version.
std::string ServerBin() {
    // An empty variable counts as unset.
    if (const char* bin = std::getenv("KELVANE_PG_BIN"); bin && *bin) return bin;
    glob_t found{};
    std::string bin;
    // The pattern matches the initdb program itself, so a version folder without server programs
    // is not taken; parent_path then cuts the match down to its bin folder.
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        bin = fs::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    ::globfree(&found);
    if (bin.empty())
        throw std::runtime_error("no PostgreSQL server found (apt-get install postgresql)");
    return bin;
}

bool IsRoot() {
    return ::geteuid() == 0;
}

// A command line run as the cluster's owner: the postgres user when we are root.
std::string AsOwner(const std::string& command) {
    // Only the command given here changes user. A redirection inside it is done by the calling
    // shell, so log files are opened with this process's own rights.
    if (!IsRoot()) return command;
    return "runuser -u postgres -- " + command;
}

// Waits for the command; any status but zero raises, also when no shell could be started.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

// mkdtemp fills in the X's in place and creates the folder, so the name is unique. The cluster's
// constructor deletes and recreates the folder, so it must not be used to hand files over.
std::string MakeClusterFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvane-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The order matters: the folder is emptied and handed to its owner before initdb writes there, the
// configuration is complete before the server starts, and the password role comes last because it
// needs a running server.
TestPostgresCluster::TestPostgresCluster(const std::string& folder, bool durable)
    : folder_(folder) {
    const std::string bin = ServerBin();
    StopFolder(folder_);  // what an interrupted earlier run left there
    fs::create_directories(folder_);
    if (IsRoot()) {
        const passwd* owner = ::getpwnam("postgres");
        if (!owner) throw std::runtime_error("no postgres system user to run the test server");
        if (::chown(folder_.c_str(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + folder_ + " to the postgres user");
    }
    ::chmod(folder_.c_str(), 0755);
    const std::string data = folder_ + "/data";
    // -N skips only initdb's own flush to disk; whether the running server flushes is set in
    // postgresql.conf below.
    Run(AsOwner(ShellQuoted(bin + "/initdb") + " -D " + ShellQuoted(data) +
                " -U postgres -E UTF8 --locale=C.UTF-8 -A trust -N >" +
                ShellQuoted(folder_ + "/initdb.log") + " 2>&1"));
    {
        // One role logs in by password only, for the tests of a wrong one.
        std::ofstream hba(data + "/pg_hba.conf", std::ios::trunc);
        // PostgreSQL uses the first line that matches, so the password role must stand above the
        // line that trusts everyone.
        hba << "local all " << kPasswordRole << " scram-sha-256\n"
            << "local all all trust\n"
            << "local replication all trust\n";
    }
    // Appending is enough: when a setting occurs twice in postgresql.conf, the last one counts.
    std::ofstream conf(data + "/postgresql.conf", std::ios::app);
    conf << "listen_addresses = ''\n"
         << "unix_socket_directories = '" << folder_ << "'\n"
         << "max_connections = 60\n";
    // Gives up surviving a crash of the machine for speed, which a throwaway cluster can afford.
    if (!durable) conf << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
    // Closed by hand because the stream is still in scope; the server must find the settings on
    // disk when it starts.
    conf.close();
    Start();
    PGconn* conn = PQconnectdb(ConnectionText().c_str());
    const std::string create =
        std::string("CREATE ROLE ") + kPasswordRole + " LOGIN PASSWORD '" + kPassword + "'";
    PGresult* result = PQexec(conn, create.c_str());
    // Covers a failed connection too: PQexec then returns null, which PQresultStatus reports as a
    // fatal error and PQclear accepts.
    const bool created = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    if (!created) throw std::runtime_error("cannot create the password role");
}

TestPostgresCluster::~TestPostgresCluster() {
    if (detached_) return;
    // An exception leaving a destructor would end the process; swallowed here, it also lets the
    // folder be removed after a failed stop.
    try {
        Stop();
    } catch (...) {
    }
    std::error_code error;
    fs::remove_all(folder_, error);
}

void TestPostgresCluster::Start() {
    if (running_) return;
    // -w returns once the server accepts connections, or fails after 60 seconds, so callers can
    // connect right away. running_ is set only after that success.
    Run(AsOwner(ShellQuoted(ServerBin() + "/pg_ctl") + " -D " + ShellQuoted(folder_ + "/data") +
                " -l " + ShellQuoted(folder_ + "/server.log") + " -w -t 60 start >/dev/null"));
    running_ = true;
}

void TestPostgresCluster::Stop() {
    if (!running_) return;
    // Cleared before the command runs, so after a stop that throws, the destructor does not try a
    // second one.
    running_ = false;
    Run(AsOwner(ShellQuoted(ServerBin() + "/pg_ctl") + " -D " + ShellQuoted(folder_ + "/data") +
                " -m fast -w -t 60 stop >/dev/null"));
}

std::unique_ptr<TestPostgresCluster> TestPostgresCluster::MakeStandby(
    const std::string& folder) const {
    StopFolder(folder);
    fs::create_directories(folder);
    if (IsRoot()) {
        const passwd* owner = ::getpwnam("postgres");
        if (!owner || ::chown(folder.c_str(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + folder + " to the postgres user");
    }
    ::chmod(folder.c_str(), 0755);
    // This constructor only records the folder. Making the object before the backup means that if
    // a later step throws, its destructor removes the half-made folder.
    std::unique_ptr<TestPostgresCluster> standby(new TestPostgresCluster(folder, Adopted{}));
    const std::string data = folder + "/data";
    // -R writes the standby's signal file and its connection settings to this server, -X stream
    // brings the WAL written during the copy, and -c fast avoids waiting for a spread-out
    // checkpoint.
    Run(AsOwner(ShellQuoted(ServerBin() + "/pg_basebackup") + " -h " + ShellQuoted(folder_) +
                " -U postgres -D " + ShellQuoted(data) + " -R -X stream -c fast >" +
                ShellQuoted(folder + "/basebackup.log") + " 2>&1"));
    {
        // The copied configuration still names the primary's socket folder; the line appended here
        // overrides it.
        std::ofstream conf(data + "/postgresql.conf", std::ios::app);
        conf << "unix_socket_directories = '" << folder << "'\n";
    }
    standby->Start();
    return standby;
}

void TestPostgresCluster::Promote() {
    Run(AsOwner(ShellQuoted(ServerBin() + "/pg_ctl") + " -D " + ShellQuoted(folder_ + "/data") +
                " -w -t 60 promote >/dev/null"));
}

void TestPostgresCluster::StopWhenProcessEnds() const {
    // kill -0 sends no signal and only asks whether the process exists. The final & puts the loop
    // in the background, so system returns at once and its status tells only whether the shell
    // could launch it. An immediate stop skips the shutdown checkpoint, which is no loss as the
    // folder is deleted next.
    const std::string watcher =
        "( while kill -0 " + std::to_string(::getpid()) + " 2>/dev/null; do sleep 1; done; " +
        AsOwner(ShellQuoted(ServerBin() + "/pg_ctl") + " -D " + ShellQuoted(folder_ + "/data") +
                " -m immediate stop") +
        "; rm -rf " + ShellQuoted(folder_) + " ) >/dev/null 2>&1 &";
    if (std::system(watcher.c_str()) != 0)
        throw std::runtime_error("cannot start the watcher of " + folder_);
}

void TestPostgresCluster::StopFolder(const std::string& folder) {
    std::error_code error;
    // The server keeps this file while it runs, so without it there is nothing to stop.
    if (fs::exists(folder + "/data/postmaster.pid", error)) {
        // Best effort: a server that is already gone leaves nothing to stop.
        [[maybe_unused]] const int status = std::system(
            AsOwner(ShellQuoted(ServerBin() + "/pg_ctl") + " -D " + ShellQuoted(folder + "/data") +
                    " -m fast -w -t 60 stop >/dev/null 2>&1")
                .c_str());
    }
    // Removes the folder itself, not just its contents; callers that want to use it again create
    // it anew.
    fs::remove_all(folder, error);
}

std::string TestPostgresCluster::ConnectionText(const std::string& dbname) const {
    return "host=" + folder_ + " user=postgres dbname=" + dbname;
}

std::string WithDatabase(const std::string& connection, const std::string& dbname) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    PQfreemem(error);
    if (!options) throw std::runtime_error("KELVANE_TEST_PG is not a connection text");
    std::string out;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string key = option->keyword;
        // The old dbname is left out here and the new one added at the end, so the text names just
        // one.
        if (key == "dbname" || !option->val) continue;
        out += key + "=" + QuotedConnectionValue(option->val) + " ";
    }
    PQconninfoFree(options);
    return out + "dbname=" + QuotedConnectionValue(dbname.c_str());
}

void ExecOnServer(const std::string& server, const std::string& sql) {
    PGconn* conn = PQconnectdb(server.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    // A statement that returns rows has another status and so counts as failed, even if it ran.
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // Copied before PQfinish, which frees the connection's message.
    const std::string error = ok ? "" : PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(error + " in: " + sql);
}

std::string TestServerConnection() {
    if (const char* given = std::getenv("KELVANE_TEST_PG"); given && *given) return given;
    static std::once_flag started;
    static std::unique_ptr<TestPostgresCluster> own;
    // Threads that arrive during the start wait for it. If the start throws, the flag stays unset
    // and the next call tries again.
    std::call_once(started, [] {
        own = std::make_unique<TestPostgresCluster>(MakeClusterFolder());
        // Stopped at exit, also when tests fail; a watcher stops it should the process die.
        std::atexit([] { own.reset(); });
        const std::string watcher =
            "( while kill -0 " + std::to_string(::getpid()) + " 2>/dev/null; do sleep 1; done; " +
            AsOwner(ShellQuoted(ServerBin() + "/pg_ctl") + " -D " +
                    ShellQuoted(own->Folder() + "/data") + " -m immediate stop") +
            "; rm -rf " + ShellQuoted(own->Folder()) + " ) >/dev/null 2>&1 &";
        [[maybe_unused]] const int started = std::system(watcher.c_str());
    });
    return own->ConnectionText();
}
