// What checking a reserves file for damage costs when it is opened: every check SQLite offers, on
// the 1,000,000-row database, on the same with 50,000 oil/gas fields instead of 300, and on a
// 1,000-row one, beside the check the engine picks for each size, and the engine's whole open
// against a bare SQLite open with one query (the floor).
//
//   open_check_bench [--large PATH] [--fields PATH] [--small PATH] [--reps N]
// Without --large / --fields / --small the databases are written by generate_reserves_db (built
// beside this program) into a temporary folder.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/sqlite/SqliteOpenCheck.h"
#include "database/sqlite/SqliteReservesDatabase.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts the times of reps runs and returns the one at index size/2: with 5 runs the third
// smallest, with 4 the upper of the two middle ones. One slow run therefore does not shift the
// figure. reps must be at least 1, which main ensures.
double MedianMs(int reps, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto start = Clock::now();
        work();
        // The clock is read before push_back runs, so growth of the vector stays outside the
        // measured time.
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A read-only connection that lasts as long as the object. Used as a temporary,
// Connection(path).Scalar(sql) covers open, statement and close, and that is what the timed bodies
// rely on.
class Connection {
public:
    explicit Connection(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.string());
    }
    ~Connection() { sqlite3_close(db_); }
    std::string Scalar(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::string value;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // The text belongs to the statement and is gone after sqlite3_finalize, so it is
            // copied first.
            value = text ? text : "";
        }
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// Runs the generator from this program's own folder through the shell. The single quotes keep
// paths with spaces in one piece; options goes in unquoted so that "--fields 50000" arrives as two
// arguments.
void Generate(const fs::path& self, const fs::path& out, const std::string& options) {
    const fs::path generator = self.parent_path() / "generate_reserves_db";
    std::string command = "'" + generator.string() + "' --out '" + out.string() + "' " + options;
    command += " > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generate_reserves_db failed");
}

// Gives the printed name of the check OpenCheckFor picks for a page count; "?" appears for a value
// outside the three cases.
const char* CheckName(database::sqlite::OpenCheck check) {
    switch (check) {
        case database::sqlite::OpenCheck::Integrity:
            return "integrity_check";
        case database::sqlite::OpenCheck::Quick:
            return "quick_check";
        case database::sqlite::OpenCheck::SmallTables:
            return "quick_check of sqlite_schema, AJCL40, AJCL43OA within their pages";
    }
    return "?";
}

// One line of the result table: the median in milliseconds on each of the three files.
struct Row {
    std::string name;
    double small = 0;
    double large = 0;
    double fields = 0;
};

}  // namespace

int main(int argc, char** argv) {
    fs::path large, small, fields;
    int reps = 5;
    // Arguments are read in pairs. A last flag without a value is ignored, and an unknown flag is
    // skipped together with its value. A --reps text that is no number becomes 0 and is raised to
    // 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--large")
            large = argv[i + 1];
        else if (flag == "--small")
            small = argv[i + 1];
        else if (flag == "--fields")
            fields = argv[i + 1];
        else if (flag == "--reps")
            reps = std::max(1, std::atoi(argv[i + 1]));
    }
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path scratch =
        fs::temp_directory_path() / ("open_check_bench." + std::to_string(::getpid()));
    try {
        if (large.empty() || small.empty() || fields.empty()) fs::create_directories(scratch);
        const fs::path self = fs::absolute(argv[0]);
        // The assignment inside the call also sets the variable, so from here on the three paths
        // are filled whether they were given or generated.
        if (large.empty()) Generate(self, large = scratch / "large.db", "");
        if (fields.empty()) Generate(self, fields = scratch / "fields.db", "--fields 50000");
        if (small.empty()) Generate(self, small = scratch / "small.db", "--small");
        // The engine's open turns the files to WAL; do it once before timing.
        for (const fs::path& path : {large, fields, small})
            SqliteReservesDatabase db(path.string(), ReservesDatabase::OpenMode::Existing);

        const auto pages = [](const fs::path& path) {
            return std::stoll(Connection(path).Scalar("PRAGMA page_count"));
        };
        const long long largePages = pages(large), smallPages = pages(small),
                        fieldsPages = pages(fields);
        // The size takes a page as 4,096 bytes: 25,600 pages print as 100.0 MiB.
        std::printf("small: %s, %lld pages (%.1f MiB) -> %s\n", small.c_str(), smallPages,
                    smallPages * 4096.0 / (1 << 20),
                    CheckName(database::sqlite::OpenCheckFor(smallPages)));
        std::printf("large: %s, %lld pages (%.1f MiB) -> %s\n", large.c_str(), largePages,
                    largePages * 4096.0 / (1 << 20),
                    CheckName(database::sqlite::OpenCheckFor(largePages)));
        std::printf("fields (50,000 oil/gas fields): %s, %lld pages (%.1f MiB) -> %s\n",
                    fields.c_str(), fieldsPages, fieldsPages * 4096.0 / (1 << 20),
                    CheckName(database::sqlite::OpenCheckFor(fieldsPages)));
        std::printf(
            "thresholds: integrity_check up to %lld pages, quick_check up to %lld pages, the small "
            "tables within %lld pages\n\n",
            static_cast<long long>(database::sqlite::kIntegrityCheckPages),
            static_cast<long long>(database::sqlite::kQuickCheckPages),
            static_cast<long long>(database::sqlite::kSmallTablesPages));

        std::vector<Row> rows;
        // Times one piece of work on the three files and appends a row. Rows keep the order of the
        // calls, and the summary at the end picks rows 0, 1 and 3 by position, so a measure
        // inserted among the first four shifts them.
        const auto measure = [&](const std::string& name,
                                 const std::function<void(const fs::path&)>& work) {
            Row row{name};
            row.small = MedianMs(reps, [&] { work(small); });
            row.large = MedianMs(reps, [&] { work(large); });
            row.fields = MedianMs(reps, [&] { work(fields); });
            rows.push_back(row);
        };
        const auto pragma = [](const std::string& sql) {
            return [sql](const fs::path& path) {
                const std::string first = Connection(path).Scalar(sql);
                if (first != "ok") throw std::runtime_error(path.string() + ": " + first);
            };
        };
        // SQLite reads the file at the first statement rather than at open, so the query is needed
        // for the floor to include reading the schema.
        measure("floor: sqlite3_open + one query", [](const fs::path& path) {
            Connection(path).Scalar("SELECT count(*) FROM sqlite_master");
        });
        measure("engine open (check by size + schema)", [](const fs::path& path) {
            SqliteReservesDatabase db(path.string(), ReservesDatabase::OpenMode::Existing);
        });
        measure("PRAGMA integrity_check", pragma("PRAGMA integrity_check"));
        measure("PRAGMA quick_check", pragma("PRAGMA quick_check"));
        measure("PRAGMA quick_check(AJCL43GA)", pragma("PRAGMA quick_check(AJCL43GA)"));
        measure("PRAGMA quick_check(AJCL41A)", pragma("PRAGMA quick_check(AJCL41A)"));
        measure("whole: sqlite_schema, AJCL40, AJCL43OA", [&](const fs::path& path) {
            for (const char* table : {"sqlite_schema", "AJCL40", "AJCL43OA"})
                pragma(std::string("PRAGMA quick_check(") + table + ")")(path);
        });
        measure("the same within their pages (engine)", [&](const fs::path& path) {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                throw std::runtime_error("cannot open " + path.string());
            const auto findings =
                database::sqlite::SmallTablesFindings(db, database::sqlite::kSmallTablesPages);
            // Closed before the findings are looked at, so that the throw below does not leave the
            // connection open.
            sqlite3_close(db);
            if (!findings.empty()) throw std::runtime_error(path.string() + ": " + findings[0]);
        });

        std::printf("open-time checks, median of %d (ms, warm cache)\n", reps);
        std::printf("%-42s %10s %10s %10s %12s %13s\n", "", "small", "large", "fields",
                    "large/small", "fields/small");
        // A ratio near 1.0 means that the cost does not grow with the file; 10 would mean ten
        // times the small file's time.
        for (const Row& row : rows) {
            std::printf("%-42s %10.3f %10.3f %10.3f %12.1f %13.1f\n", row.name.c_str(), row.small,
                        row.large, row.fields, row.large / row.small, row.fields / row.small);
        }
        const Row& floor = rows[0];
        const Row& engine = rows[1];
        std::printf(
            "\nengine open vs floor: small %.1fx, large %.1fx; goal for large/small <= 1.5: "
            "%.2f %s\n",
            engine.small / floor.small, engine.large / floor.large, engine.large / engine.small,
            engine.large / engine.small <= 1.5 ? "ok" : "EXCEEDED");
        std::printf("engine open of 50,000 fields vs the small one: goal <= 1.5: %.2f %s\n",
                    engine.fields / engine.small,
                    engine.fields / engine.small <= 1.5 ? "ok" : "EXCEEDED");
        std::printf(
            "a full quick_check at open on the large file would cost %.0f ms, %.0fx the "
            "engine's open\n",
            rows[3].large, rows[3].large / engine.large);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "open_check_bench: %s\n", e.what());
        fs::remove_all(scratch);
        return 1;
    }
    // Databases passed on the command line lie where the caller put them and stay. When no folder
    // was created, remove_all finds nothing and reports no error.
    fs::remove_all(scratch);
    return 0;
}
