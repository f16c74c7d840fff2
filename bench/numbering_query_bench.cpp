// The numbering query on a large reserves database: through the host data module into a client
// dataset (packet written, converted to wide text and back, parsed and loaded), against the same
// statement through the SQLite C API. The strict floor prepares the text once and then only resets
// and steps it; the earlier floor prepares, steps and finalizes it every time. Prints the best of
// many runs of each and the ratios. With --explain it prints both texts, their query plans and
// their bytecode instead.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "Timing.h"
#include "database/OracleDialect.h"
#include "database/sqlite/SqliteOracleFunctions.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "host/HostQuery.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "split/Statements.h"

namespace {

constexpr int kFields = 300;
constexpr int kUnits = 50000;
constexpr int kRuns = 300;
constexpr int kRounds = 10;

std::string FieldCode(int field) {
    char code[8];
    std::snprintf(code, sizeof code, "F%04d", field);
    return code;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// Units spread evenly over the fields and the years 2005 to 2009; every field is in AJCL43OA.
void Fill(SqliteReservesDatabase& db) {
    sqlite3* handle = db.Handle();
    db.StartTransaction();
    sqlite3_stmt* unit = nullptr;
    Check(
        sqlite3_prepare_v2(handle,
                           "INSERT INTO AJCL41A(JSDY_ID,YQT_ID,QKMC,JSDYJK,JSDYCW,YQLX) "
                           "VALUES(?1,?2,'克拉2区块','克拉201井区','白垩系巴什基奇克组','凝析气')",
                           -1, &unit, nullptr),
        handle);
    char id[32];
    for (int i = 0; i < kUnits; ++i) {
        const int field = i % kFields;
        const int year = 2005 + (i / kFields) % 5;
        const int sequence = 1 + i / (kFields * 5);
        const std::string code = FieldCode(field);
        std::snprintf(id, sizeof id, "%s_%d_%03d", code.c_str(), year, sequence);
        sqlite3_bind_text(unit, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(unit, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(unit), handle);
        sqlite3_reset(unit);
    }
    sqlite3_finalize(unit);
    for (int field = 0; field < kFields; ++field) {
        db.Execute("INSERT INTO AJCL43OA(YQT_ID,TJND) VALUES('" + FieldCode(field) + "','2024')");
    }
    db.Commit();
}

// Prints the text, its query plan and its bytecode: where the engine's text differs from the
// plug-in's (an index left unused, a constant not factored out, more calls per row) shows here.
void Explain(sqlite3* db, const std::string& title, const std::string& sql) {
    std::printf("%s:\n  %s\n", title.c_str(), sql.c_str());
    for (const char* prefix : {"EXPLAIN QUERY PLAN ", "EXPLAIN "}) {
        sqlite3_stmt* stmt = nullptr;
        Check(sqlite3_prepare_v2(db, (prefix + sql).c_str(), -1, &stmt, nullptr), db);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string line;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                line += (c ? " | " : "  ") + std::string(text ? text : "");
            }
            std::printf("%s\n", line.c_str());
        }
        sqlite3_finalize(stmt);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool explain = argc > 1 && std::string(argv[1]) == "--explain";
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("numbering_query_bench_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".db");
    auto cleanup = [&path] {
        std::error_code error;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::filesystem::remove(path.string() + suffix, error);
        }
    };
    try {
        {
            SqliteReservesDatabase db(path.string(), ReservesDatabase::OpenMode::CreateEmpty);
            Fill(db);
        }
        const std::string sql =
            split::NumberingQuery(FieldCode(kFields / 2) + "_2007_001", "2007", "1");

        Tdm_Data host;
        host.Connect(path.string());
        platform::ClientDataSet cdsnew("cdsnew");
        std::string viaHost;
        auto viaHostStep = [&] {
            LoadQuery(host, host.ContextRec()->QueryContextNo, sql, cdsnew);
            viaHost = cdsnew.FieldByName("JG").AsString();
        };

        sqlite3* direct = nullptr;
        if (sqlite3_open_v2(path.string().c_str(), &direct, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(direct));
        }
        RegisterOracleFunctions(direct);
        sqlite3_exec(direct, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
        // The text as the engine runs it, with Oracle's arithmetic and functions spelled out.
        const std::string engineSql = OracleQueryForSqlite(sql);
        if (explain) {
            Explain(direct, "the plug-in's text", sql);
            Explain(direct, "the engine's text", engineSql);
            sqlite3_close(direct);
            cleanup();
            return 0;
        }
        std::string viaApi;
        auto viaApiStep = [&] {
            sqlite3_stmt* stmt = nullptr;
            Check(sqlite3_prepare_v2(direct, sql.c_str(), -1, &stmt, nullptr), direct);
            Check(sqlite3_step(stmt), direct);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            viaApi = text ? text : "";
            sqlite3_finalize(stmt);
        };
        auto stepPrepared = [&direct](sqlite3_stmt* stmt, std::string& value) {
            Check(sqlite3_step(stmt), direct);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            value = text ? text : "";
            sqlite3_reset(stmt);
        };
        sqlite3_stmt* prepared = nullptr;
        Check(sqlite3_prepare_v3(direct, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                                 nullptr),
              direct);
        sqlite3_stmt* engineText = nullptr;
        Check(sqlite3_prepare_v3(direct, engineSql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                 &engineText, nullptr),
              direct);
        std::string viaPrepared, viaEngineText;

        // The four take turns, a slice of the runs at a time, so that a burst of load on the
        // shared machine falls on all of them rather than on one.
        double hostTime = 1e300, apiTime = 1e300, preparedTime = 1e300, engineTextTime = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            const int runs = kRuns / kRounds;
            hostTime = std::min(hostTime, bench::BestOf<std::micro>(runs, viaHostStep));
            apiTime = std::min(apiTime, bench::BestOf<std::micro>(runs, viaApiStep));
            preparedTime = std::min(preparedTime, bench::BestOf<std::micro>(runs, [&] {
                                        stepPrepared(prepared, viaPrepared);
                                    }));
            engineTextTime = std::min(engineTextTime, bench::BestOf<std::micro>(runs, [&] {
                                          stepPrepared(engineText, viaEngineText);
                                      }));
        }
        sqlite3_finalize(prepared);
        sqlite3_finalize(engineText);
        sqlite3_close(direct);

        std::printf("numbering query, %d fields, %d units, best of %d runs (%d rounds by turns)\n",
                    kFields, kUnits, kRuns, kRounds);
        std::printf("  host data module -> client dataset:          %9.1f us  (JG %s)\n", hostTime,
                    viaHost.c_str());
        std::printf("  strict floor: prepared once, reset + step:   %9.1f us  (JG %s)\n",
                    preparedTime, viaPrepared.c_str());
        std::printf("  earlier floor: prepare, step, finalize:      %9.1f us  (JG %s)\n", apiTime,
                    viaApi.c_str());
        std::printf("  the engine's text (Oracle's rules spelled out), prepared once:\n");
        std::printf("                                               %9.1f us  (JG %s)\n",
                    engineTextTime, viaEngineText.c_str());
        const double strict = hostTime / preparedTime;
        std::printf("  host / strict floor:                         %9.2f   goal <= 1.2 %s\n",
                    strict, strict <= 1.2 ? "ok" : "EXCEEDED");
        std::printf("  host / earlier floor:                        %9.2f\n", hostTime / apiTime);
        std::printf("  host / the engine's text prepared once:      %9.2f\n",
                    hostTime / engineTextTime);
        // What the dialect costs on its own: the floor's text runs SQLite's SUBSTR, TRIM, + and ||
        // (and this layer's LPAD), the engine's text the calls with Oracle's rules.
        std::printf("  the engine's text / strict floor:            %9.2f\n",
                    engineTextTime / preparedTime);
        cleanup();
        return viaHost == viaApi && viaHost == viaPrepared && viaHost == viaEngineText ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "numbering_query_bench: %s\n", e.what());
        cleanup();
        return 1;
    }
}
