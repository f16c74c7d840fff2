#pragma once
// What the benchmarks that work the real dialog through the loaded plug-in share: timing, the
// process environment, and the reserves databases they generate, copy and read.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QStringList>

struct sqlite3;

namespace bench {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to);
double TimeMs(const std::function<void()>& step);
double Median(std::vector<double> values);

// Runs run inside one QApplication on the offscreen platform, a private runtime folder and the
// plug-in built beside this program, unless the environment says otherwise; the offscreen
// platform's notes are kept out of the figures. A thrown error is printed after name; returns the
// exit status (1 after an error).
int RunInApplication(int argc, char** argv, const char* name, const std::function<int()>& run);

// Writes a reserves database to out with generate_reserves_db, built beside this program.
void Generate(const std::filesystem::path& out, const QStringList& arguments);

// Removes a database file with its journal, write-ahead log and shared-memory index; a copy
// replaces all of them at to with the file and the write-ahead log at from.
void RemoveDatabase(const std::filesystem::path& path);
void CopyDatabase(const std::filesystem::path& from, const std::filesystem::path& to);

// A read-write connection with the Oracle functions and case-sensitive LIKE the host's SQL needs.
class Connection {
public:
    enum class Setup {
        kReading,     // nothing more: the file's journal mode stays as it is
        kLikeTheHost  // also the host's busy timeout, FULL synchronous and write-ahead log
    };
    explicit Connection(const std::filesystem::path& path, Setup setup = Setup::kReading);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const std::string& sql);
    // Every row of the query, each value as text (NULL as empty).
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    // Runs one statement to its end, reading every column of every row; returns how many rows.
    int Step(const std::string& sql);
    // The first column of the first row as text ("" for no row or NULL).
    std::string Scalar(const std::string& sql);

private:
    [[noreturn]] void Fail(const std::string& sql);
    sqlite3* db_ = nullptr;
    long long sink_ = 0;
};

}  // namespace bench
