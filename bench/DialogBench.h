#pragma once
// What the benchmarks that work the real dialog through the loaded plug-in share: timing, the
// process environment, and the reserves databases they generate, copy and read.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QStringList>

#include "Timing.h"
#include "support/harness/PlugInHost.h"

struct sqlite3;

namespace bench {

// Runs run inside one QApplication on the offscreen platform, a private runtime folder and the
// plug-in built beside this program, unless the environment says otherwise; the offscreen
// platform's notes are kept out of the figures. A thrown error is printed after name; returns the
// exit status (1 after an error).
int RunInApplication(int argc, char** argv, const char* name, const std::function<int()>& run);

// Reads "--name value" pairs, handing each value to the handler of its name; a name without a
// handler or without a value raises with usage.
void ParseArguments(int argc, char** argv, const std::string& usage,
                    const std::map<std::string, std::function<void(const char*)>>& handlers);

// The condition, on AJCL41A a, of a source unit every repetition can work alike: exactly five
// statistics years, no earlier split involving it, a field with AJCL43OA rows.
extern const char* const kFreshFiveYearUnit;

// Failures the scripted user has reported so far in this process.
int ScriptedUserFailures();

// What went wrong in one road through the dialog, "" for nothing: the scripted user failed, an
// error box came up, not expected new units were listed, the dialog stayed open after the commit.
std::string RoadProblem(int failuresBefore, const MessageLog& messages, int listed, int expected,
                        bool closed);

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
    sqlite3* Handle() const { return db_; }

private:
    [[noreturn]] void Fail(const std::string& sql);
    sqlite3* db_ = nullptr;
    long long sink_ = 0;
};

}  // namespace bench
