#pragma once
// PostgreSQL servers for tests: a throwaway cluster in a temporary folder (initdb, a unix socket
// in that folder only, no TCP port; run as the postgres system user when we are root, since
// initdb refuses root), and the server the tests of this process use: the one KELVANE_TEST_PG
// names, else a cluster of the process's own that is stopped when the process ends.
#include <memory>
#include <string>

class TestPostgresCluster {
public:
    // initdb in folder (made empty first) and start; durable: keep fsync on (benchmarks).
    explicit TestPostgresCluster(const std::string& folder, bool durable = false);
    ~TestPostgresCluster();  // stops the server and removes the folder
    TestPostgresCluster(const TestPostgresCluster&) = delete;
    TestPostgresCluster& operator=(const TestPostgresCluster&) = delete;

    void Stop();
    void Start();
    // The superuser's connection text for dbname.
    std::string ConnectionText(const std::string& dbname = "postgres") const;
    const std::string& Folder() const { return folder_; }
    // Leaves the server running and the folder in place when this object goes (a CTest fixture
    // stops it in a later step with StopFolder).
    void Detach() { detached_ = true; }
    static void StopFolder(const std::string& folder);

    // A streaming standby of this server in folder (pg_basebackup -R), with its socket there,
    // started. Stopped and removed when the object goes.
    std::unique_ptr<TestPostgresCluster> MakeStandby(const std::string& folder) const;
    // Promotes a standby to a primary and waits until it takes writes.
    void Promote();
    // Should this process die before the object goes (a test's time limit), a watcher stops the
    // server and removes the folder.
    void StopWhenProcessEnds() const;

    // A role that must log in with this password (scram over the socket), for the tests of a
    // wrong password.
    static constexpr const char* kPasswordRole = "kelvane_password_test";
    static constexpr const char* kPassword = "Geheim-7f3c";

private:
    struct Adopted {};
    TestPostgresCluster(const std::string& folder, Adopted) : folder_(folder) {}

    std::string folder_;
    bool running_ = false;
    bool detached_ = false;
};

// The connection text of the server the tests of this process use (superuser or a role that may
// create databases): KELVANE_TEST_PG, else a cluster started on first use and stopped at exit.
std::string TestServerConnection();

// The connection text base with dbname replaced.
std::string WithDatabase(const std::string& connection, const std::string& dbname);

// Runs one statement that returns no rows on a session of its own to server; throws the server's
// message when it fails.
void ExecOnServer(const std::string& server, const std::string& sql);

// A fresh throwaway folder under /tmp that the postgres user may enter.
std::string MakeClusterFolder();
