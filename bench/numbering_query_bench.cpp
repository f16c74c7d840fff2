// The numbering query on a large reserves database: through the host data module into a client
// dataset (packet written, converted to wide text and back, parsed and loaded), against the same
// statement through the SQLite C API. The strict floor prepares the text once and then only resets
// and steps it; the earlier floor prepares, steps and finalizes it every time. Prints the best of
// many runs of each and the ratios. With --explain it prints both texts, their query plans and
// their bytecode instead. The file also holds split proposals, some waiting, some decided: the
// statement is measured as a database without proposals is asked it (the stored units alone) and
// as one that takes them is (the stored units and the waiting proposals' new units).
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

constexpr int kProposals = 2000;  // every other one decided

// Split proposals of units spread over the fields, three new units each, planted past the
// history's guards (a file has no switch for its triggers: they are set aside and made again).
void Propose(sqlite3* handle) {
    Check(sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr), handle);
    std::vector<std::pair<std::string, std::string>> triggers;
    sqlite3_stmt* list = nullptr;
    Check(sqlite3_prepare_v2(handle,
                             "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                             "name LIKE 'AJCL4%'",
                             -1, &list, nullptr),
          handle);
    while (sqlite3_step(list) == SQLITE_ROW)
        triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
    sqlite3_finalize(list);
    for (const auto& trigger : triggers)
        Check(sqlite3_exec(handle, ("DROP TRIGGER " + trigger.first).c_str(), nullptr, nullptr,
                           nullptr),
              handle);
    char sql[512];
    // Numbered past the records the load of the units left (manual changes).
    constexpr int kFirst = 1000000;
    for (int p = kFirst; p < kFirst + kProposals; ++p) {
        const int field = (p * 7) % kFields;
        const std::string code = FieldCode(field);
        // Units of the field are those numbered field, field + kFields, …: the first of 2005.
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO AJCL49A VALUES(%d,'SQ',NULL,'2025-01-01 00:00:00','u','h',NULL,"
                      "NULL,'%s_2005_001','2007','%s_2005_001')",
                      p, code.c_str(), code.c_str());
        Check(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), handle);
        for (int u = 1; u <= 3; ++u) {
            std::snprintf(sql, sizeof sql, "INSERT INTO AJCL49B VALUES(%d,%d,'%s_%d_%03d',33)", p,
                          u, code.c_str(), 2005 + (p + u) % 5, 100 + p % 800);
            Check(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), handle);
        }
        if ((p / kFields) % 2 == 0) {
            std::snprintf(sql, sizeof sql,
                          "INSERT INTO AJCL49A VALUES(%d,'BH',NULL,'2025-01-02 00:00:00','v','h',"
                          "NULL,NULL,NULL,NULL,NULL)",
                          kProposals + p);
            Check(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), handle);
            std::snprintf(sql, sizeof sql, "INSERT INTO AJCL49S VALUES(%d,%d)", kProposals + p, p);
            Check(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), handle);
        }
    }
    for (const auto& trigger : triggers)
        Check(sqlite3_exec(handle, trigger.second.c_str(), nullptr, nullptr, nullptr), handle);
    Check(sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr), handle);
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
            Propose(db.Handle());
        }
        const std::string source = FieldCode(kFields / 2) + "_2007_001";
        bool same = true;
        double hostTimes[2] = {0, 0};
        for (const split::TakenIds taken :
             {split::TakenIds::Stored, split::TakenIds::StoredAndWaiting}) {
            const bool withProposals = taken == split::TakenIds::StoredAndWaiting;
            const std::string sql = split::NumberingQuery(source, "2007", "1", taken);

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
                continue;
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

            std::printf(
                "numbering query, %d fields, %d units, %d split proposals (half waiting), %s, "
                "best of %d runs (%d rounds by turns)\n",
                kFields, kUnits, kProposals,
                withProposals ? "stored units and waiting proposals"
                              : "stored units alone (no proposals)",
                kRuns, kRounds);
            std::printf("  host data module -> client dataset:          %9.1f us  (JG %s)\n",
                        hostTime, viaHost.c_str());
            std::printf("  strict floor: prepared once, reset + step:   %9.1f us  (JG %s)\n",
                        preparedTime, viaPrepared.c_str());
            std::printf("  earlier floor: prepare, step, finalize:      %9.1f us  (JG %s)\n",
                        apiTime, viaApi.c_str());
            std::printf("  the engine's text (Oracle's rules spelled out), prepared once:\n");
            std::printf("                                               %9.1f us  (JG %s)\n",
                        engineTextTime, viaEngineText.c_str());
            const double strict = hostTime / preparedTime;
            std::printf("  host / strict floor:                         %9.2f   goal <= 1.2 %s\n",
                        strict, strict <= 1.2 ? "ok" : "EXCEEDED");
            std::printf("  host / earlier floor:                        %9.2f\n",
                        hostTime / apiTime);
            std::printf("  host / the engine's text prepared once:      %9.2f\n",
                        hostTime / engineTextTime);
            // What the dialect costs on its own: the floor's text runs SQLite's SUBSTR, TRIM, + and
            // || (and this layer's LPAD), the engine's text the calls with Oracle's rules.
            std::printf("  the engine's text / strict floor:            %9.2f\n",
                        engineTextTime / preparedTime);
            hostTimes[withProposals ? 1 : 0] = hostTime;
            same = same && viaHost == viaApi && viaHost == viaPrepared && viaHost == viaEngineText;
        }
        if (!explain)
            std::printf("with waiting proposals / stored units alone, through the host: %.2f\n",
                        hostTimes[1] / hostTimes[0]);
        cleanup();
        return same ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "numbering_query_bench: %s\n", e.what());
        cleanup();
        return 1;
    }
}
