/*
 * Prepares the process and the database files for benchmarks that drive the dialog, and gives them
 * a thin SQLite connection to work with. RunInApplication sets the environment, builds the
 * QApplication and calls the benchmark's own function, turning a thrown exception into exit status
 * 1. Most helpers here report failure by throwing std::runtime_error, so that one catch serves
 * them all. RoadProblem instead returns text, which lets a caller decide what a failed repetition
 * means.
 */
#include "DialogBench.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>
#include <QApplication>
#include <QProcess>

#include "database/OracleDialect.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "support/QuietOffscreen.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Follows the link to the running binary, so the plug-in and the generator are found whatever the
// working directory is.
fs::path ExecutableDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Returns the runtime folder it made, to be removed at the end ("" when it made none).
std::string SetEnvironmentDefaults() {
    // A variable set to an empty value counts as unset and gets the default too.
    auto setDefault = [](const char* name, const std::string& value) {
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, QByteArray::fromStdString(value));
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("LANG", "zh_CN.UTF-8");
    setDefault("KELVANE_PLUGIN", (ExecutableDir() / ".." / "lib" / "KelvaneA.so").string());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        char runtime[] = "/tmp/kelvane-bench-runtime-XXXXXX";  // mkdtemp makes it 0700
        if (mkdtemp(runtime)) {
            qputenv("XDG_RUNTIME_DIR", runtime);
            return runtime;
        }
    }
    return {};
}

}  // namespace

void ParseArguments(int argc, char** argv, const std::string& usage,
                    const std::map<std::string, std::function<void(const char*)>>& handlers) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Checked before the name is looked up, so a last name without a value gives the usage
        // text even when the name is unknown. The increment of i below steps over the value.
        if (i + 1 >= argc) throw std::runtime_error("usage: " + usage);
        const auto handler = handlers.find(arg);
        if (handler == handlers.end()) throw std::runtime_error("unknown argument " + arg);
        handler->second(argv[++i]);
    }
}

// A fragment for a WHERE clause in which AJCL41A has the alias a. The last two conditions exclude
// both units that carry a BDQ_ID and units that another row names in its BDQ_ID.
const char* const kFreshFiveYearUnit =
    " a.YQT_ID IN (SELECT YQT_ID FROM AJCL43OA)"
    " AND (SELECT count(*) FROM AJCL43GA g WHERE g.JSDY_ID = a.JSDY_ID) = 5"
    " AND NOT EXISTS (SELECT 1 FROM AJCL43GA g WHERE g.JSDY_ID = a.JSDY_ID AND"
    "                 g.BDQ_ID IS NOT NULL)"
    " AND NOT EXISTS (SELECT 1 FROM AJCL43GA g WHERE g.BDQ_ID = a.JSDY_ID)";

// GoogleTest files assertion results raised outside a running test under the ad hoc result. The
// count only grows, so RoadProblem compares it with the value taken before the road.
int ScriptedUserFailures() {
    return ::testing::UnitTest::GetInstance()->ad_hoc_test_result().total_part_count();
}

std::string RoadProblem(int failuresBefore, const MessageLog& messages, int listed, int expected,
                        bool closed) {
    // The first problem found is the one returned, so a failure of the scripted user hides
    // whatever followed from it.
    if (ScriptedUserFailures() != failuresBefore) return "the scripted user failed";
    if (!messages.errors.isEmpty())
        return "error box: " + messages.errors.join(" | ").toStdString();
    if (listed != expected) return "listed " + std::to_string(listed) + " new units";
    if (!closed) return "the dialog stayed open after the commit";
    return {};
}

int RunInApplication(int argc, char** argv, const char* name, const std::function<int()>& run) {
    // Has to come before the QApplication, which reads the platform name from the environment when
    // it is constructed.
    const std::string runtime = SetEnvironmentDefaults();
    InstallQuietOffscreenNotes();
    int status = 1;
    {
        QApplication app(argc, argv);
        try {
            status = run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", name, e.what());
        }
    }
    // The folder goes after the inner block has destroyed the application. The error code keeps a
    // failed removal from throwing and losing the status.
    std::error_code ignored;
    if (!runtime.empty()) fs::remove_all(runtime, ignored);
    return status;
}

void Generate(const fs::path& out, const QStringList& arguments) {
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QString::fromStdString((ExecutableDir() / "generate_reserves_db").string()),
                    QStringList{"--out", QString::fromStdString(out.string())} + arguments);
    // The -1 removes Qt's default limit of 30 seconds, as a large database can take longer. A
    // generator that cannot be started makes waitForFinished return false.
    if (!generator.waitForFinished(-1) || generator.exitCode() != 0)
        throw std::runtime_error("generate_reserves_db failed for " + out.string());
}

void RemoveDatabase(const fs::path& path) {
    // The empty suffix stands for the database file itself. Removing a file that does not exist is
    // no error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix);
}

void CopyDatabase(const fs::path& from, const fs::path& to) {
    // copy_file refuses an existing target, and an old write-ahead log left at to would be paired
    // with the new file. The log at from is copied as well because it can hold committed pages not
    // yet in the main file; SQLite rebuilds the shared-memory index.
    RemoveDatabase(to);
    fs::copy_file(from, to);
    if (fs::exists(from.string() + "-wal"))
        fs::copy_file(from.string() + "-wal", to.string() + "-wal");
    // The copy's pages on disk, so the first fsync of the step measured does not write them all.
    ::sync();
}

Connection::Connection(const fs::path& path, Setup setup) {
    // Without SQLITE_OPEN_CREATE a missing file is an error and not a new, empty database.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.string());
    if (setup == Setup::kLikeTheHost) sqlite3_busy_timeout(db_, 5000);
    RegisterOracleFunctions(db_);
    // SQLite's LIKE ignores the case of ASCII letters by default, while Oracle's does not.
    Exec("PRAGMA case_sensitive_like = ON");
    if (setup == Setup::kLikeTheHost) {
        Exec("PRAGMA synchronous = FULL");
        Exec("PRAGMA journal_mode = WAL");
    }
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

void Connection::Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

std::vector<std::vector<std::string>> Connection::Rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) Fail(sql);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            // SQLite gives a null pointer for NULL, from which no std::string may be built. The
            // text is copied because the next step invalidates it.
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Adds something from each non-NULL value to sink_, so the time measured includes fetching the
// values and not just stepping over rows.
int Connection::Step(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
        Fail(sql);
    int rows = 0, rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    sink_ += sqlite3_column_int64(stmt, i);
                    break;
                case SQLITE_FLOAT:
                    sink_ += static_cast<long long>(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_NULL:
                    break;
                default: {
                    const unsigned char* text = sqlite3_column_text(stmt, i);
                    // The text is fetched before its length, as the conversion to text can change
                    // the byte count. The value "abc" adds 3 + 97 = 100.
                    sink_ += sqlite3_column_bytes(stmt, i) + (text ? *text : 0);
                }
            }
        }
    }
    // Finalized before the check, since Fail throws and would leave the statement open.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) Fail(sql);
    return rows;
}

std::string Connection::Scalar(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) Fail(sql);
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
}

void Connection::Fail(const std::string& sql) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql.substr(0, 200));
}

}  // namespace bench
