// Writes a reserves database of a chosen size for the benchmarks, with the shape of a real one:
// five-character field codes, unit IDs FIELD_YEAR_SEQ, Chinese names, several statistics years per
// unit, units split earlier from others of their field, two thirds of the fields with AJCL43OA
// rows and a few missing quantities. The same options always give the same rows.
//
//   generate_reserves_db --out PATH [--units N] [--reserves M] [--fields F] [--seed S]
//   generate_reserves_db --out PATH --small     (200 units, 1,000 reserve rows, 5 fields)
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/sqlite/SqliteReservesDatabase.h"

namespace {

// Year range and sequence limit together set how many units a field can hold: 25 years of 999
// sequences make 24,975. ParseOptions refuses more than that, and MakeUnits relies on it to end
// its search for a free year.
constexpr int kFirstUnitYear = 2000;
constexpr int kUnitYears = 25;  // 2000 to 2024
constexpr int kMaxSequence = 999;
constexpr int kFirstStatisticsYear = 2015;
constexpr int kStatisticsYears = 10;  // 2015 to 2024
constexpr int kSplitPercent = 3;      // units that came of an earlier split
// Drawn for each quantity by itself, so with nine quantities in a row about 4.4 % of the reserve
// rows lack at least one.
constexpr int kNullPerMille = 5;      // missing quantities

// The defaults give about 667 units to a field and five reserve rows to a unit on average.
struct Options {
    std::string out;
    int units = 200000;
    int reserves = 1000000;
    int fields = 300;
    std::uint64_t seed = 20240917;
};

// splitmix64: the same sequence on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state moves on by a fixed odd step and wraps at 64 bits, which unsigned arithmetic
    // allows; the shifts and multiplications then scatter its bits. One generator serves the whole
    // program, so a draw added, removed or moved changes all the values drawn after it for the
    // same seed.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be above 0, since the remainder by 0 is undefined.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    double Uniform(double low, double high) {
        // The upper 53 bits are as many as a double holds exactly; scaled by 2^-53 they make a
        // fraction from 0 to just under 1.
        return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1p-53;
    }

private:
    std::uint64_t state_;
};

// MakeFields takes these in order by field index, while the lists below are drawn from at random.
// Reordering or lengthening one of them changes the rows a given seed produces.
const std::array<const char*, 30> kPlaces = {
    "克拉", "迪那", "大北", "博孜",   "塔河", "轮南",   "哈拉哈塘", "苏里格", "靖边",   "榆林",
    "子洲", "米脂", "神木", "大牛地", "普光", "元坝",   "龙岗",     "安岳",   "磨溪",   "涪陵",
    "长宁", "威远", "徐深", "庆深",   "松南", "柯克亚", "牙哈",     "英买",   "吉拉克", "东河"};
const std::array<const char*, 3> kFieldKinds = {"气田", "油气田", "凝析气田"};
const std::array<const char*, 9> kBlocks = {"一区", "二区", "三区",   "东区",  "西区",
                                            "南区", "北区", "主体区", "外围区"};
const std::array<const char*, 10> kStrata = {
    "白垩系巴什基奇克组", "奥陶系马家沟组", "二叠系下石盒子组", "二叠系山西组",   "石炭系太原组",
    "三叠系须家河组",     "寒武系龙王庙组", "震旦系灯影组",     "志留系龙马溪组", "侏罗系阿合组"};
const std::array<const char*, 5> kGasKinds = {"干气", "湿气", "凝析气", "气层气", "溶解气"};
const std::array<const char*, 4> kSources = {"新增探明", "复算", "核算", "标定"};
const std::array<const char*, 3> kCategories = {"探明储量", "控制储量", "预测储量"};

// The place is kept beside the full name because Write builds the block and well-area names of the
// field's units from it.
struct FieldRow {
    std::string code;
    std::string place;
    std::string name;
    bool statistics = false;  // has AJCL43OA rows
};

// The field and splitFrom members are indices into the vectors of fields and units, so neither
// vector may be reordered once filled. A splitFrom of -1 means no earlier unit; otherwise it is
// smaller than the unit's own index and names a unit of the same field.
struct UnitRow {
    int field = 0;
    int year = 0;
    std::string id;
    int splitFrom = -1;  // index of the unit it was split from
    int reserveRows = 0;
};

// "F" and four digits or capital letters; the multiplier is prime to 36^4, so codes are unique.
std::string FieldCode(int index) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Worked in 64 bits because the product passes the range of int for large indices. Index 0
    // gives 46656, which is 1000 in base 36, so its code is F1000; index 1 gives 54575, so F163Z.
    std::uint64_t value = (static_cast<std::uint64_t>(index) * 7919u + 46656u) % 1679616u;
    std::string code = "F0000";
    // The lowest digit comes out first, so the code is filled from the right and the leading F
    // stays.
    for (int i = 4; i >= 1; --i) {
        code[i] = digits[value % 36];
        value /= 36;
    }
    return code;
}

// Exits with status 2, which tells a wrong command line from a failed run, for which main returns
// 1.
[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "%s\nusage: generate_reserves_db --out PATH [--units N] [--reserves M] "
                 "[--fields F] [--seed S] [--small]\n",
                 problem.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument and moves i past it, so that the loop does not read the
        // value as an option of its own.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        auto number = [&]() -> long long {
            const std::string text = value();
            char* end = nullptr;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            // The end pointer must have reached the end of the text, which refuses "12x". An empty
            // text needs its own test, because strtoll stops at its terminator too and would pass
            // it as 0.
            if (text.empty() || *end != '\0' || n < 0) Usage(arg + ": not a count: " + text);
            return n;
        };
        if (arg == "--out") {
            options.out = value();
        } else if (arg == "--units") {
            options.units = static_cast<int>(number());
        } else if (arg == "--reserves") {
            options.reserves = static_cast<int>(number());
        } else if (arg == "--fields") {
            options.fields = static_cast<int>(number());
        } else if (arg == "--seed") {
            options.seed = static_cast<std::uint64_t>(number());
        } else if (arg == "--small") {
            // Options apply in the order given: "--small --units 50" makes 50 units, "--units 50
            // --small" makes 200.
            options.units = 200;
            options.reserves = 1000;
            options.fields = 5;
        } else {
            Usage("unknown argument " + arg);
        }
    }
    if (options.out.empty()) Usage("--out is required");
    // The upper limit is 36^4, the number of different codes FieldCode can give. At least one
    // field is needed for the random choice of a field and for the report's first code.
    if (options.fields < 1 || options.fields > 1679616) Usage("--fields must be 1 to 1679616");
    // Compared as long long, since the product for the largest number of fields is far beyond int.
    // The default 300 fields have room for 7,492,500 units.
    if (static_cast<long long>(options.units) >
        static_cast<long long>(options.fields) * kUnitYears * kMaxSequence) {
        Usage("too many units: each field and year holds at most 999");
    }
    // This also refuses reserve rows when there are no units, so MakeUnits never draws from an
    // empty list, and it leaves enough free years for its handing out of rows to end.
    if (static_cast<long long>(options.reserves) >
        static_cast<long long>(options.units) * kStatisticsYears) {
        Usage("too many reserve rows: each unit has at most 10 statistics years");
    }
    return options;
}

// One prepared statement run again for each row, so the SQL is parsed once for the whole load.
// Bind the columns, counted from 1, then call Run; a column left unbound goes in as NULL.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Text(int column, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. Write passes temporaries such as
        // std::to_string results, which are gone before Run reads the bindings.
        sqlite3_bind_text(stmt_, column, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Real(int column, double value) { sqlite3_bind_double(stmt_, column, value); }
    void Null(int column) { sqlite3_bind_null(stmt_, column); }
    void Run() {
        // Only inserts run here, so a single step must finish the statement; anything else is an
        // error and throws.
        if (sqlite3_step(stmt_) != SQLITE_DONE) Fail();
        // The reset makes the statement ready for the next row, but keeps the bound values;
        // clearing them stops one row's value from slipping into the next.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    [[noreturn]] void Fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before SQLite's own message buffer is freed.
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(text + " in: " + sql);
    }
}

// The triggers that record every change of AJCL41A and AJCL43GA, each with the statement that
// makes it: the generated rows are the database's initial load, made before its history starts,
// as an administrator loads a file, not one manual-change record per row.
std::vector<std::pair<std::string, std::string>> CaptureTriggers(sqlite3* db) {
    std::vector<std::pair<std::string, std::string>> triggers;
    sqlite3_stmt* stmt = nullptr;
    // An underscore matches any character in LIKE, so both are escaped to stand for themselves:
    // the name must start with AJCL4 and later contain _RECORD_.
    if (sqlite3_prepare_v2(db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name "
                           "LIKE 'AJCL4%\\_RECORD\\_%' ESCAPE '\\'",
                           -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // Both texts are copied because SQLite's pointers last only until the next step. The copies
    // must also outlive the triggers, whose rows leave sqlite_master when they are dropped.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    return triggers;
}

std::vector<FieldRow> MakeFields(const Options& options, Random& random) {
    std::vector<FieldRow> fields(options.fields);
    for (int i = 0; i < options.fields; ++i) {
        FieldRow& field = fields[i];
        field.code = FieldCode(i);
        field.place = kPlaces[i % kPlaces.size()];
        // Tells fields of the same place apart once the 30 places are used up: field 0 is 克拉 with
        // its kind, field 30 is 克拉2号 with its kind.
        const int round = i / static_cast<int>(kPlaces.size());
        field.name = field.place + (round > 0 ? std::to_string(round + 1) + "号" : std::string()) +
                     kFieldKinds[random.Below(kFieldKinds.size())];
        // Fields 0 and 1 of each three have the rows and field 2 has none: 200 of the default 300
        // fields, 4 of the 5 small ones.
        field.statistics = i % 3 != 2;
    }
    return fields;
}

std::vector<UnitRow> MakeUnits(const Options& options, Random& random) {
    // The last sequence given out in each year of each field, 0 for none yet.
    std::vector<std::vector<int>> sequences(options.fields, std::vector<int>(kUnitYears, 0));
    std::vector<std::vector<int>> unitsOfField(options.fields);
    std::vector<UnitRow> units(options.units);
    char id[32];
    for (int u = 0; u < options.units; ++u) {
        UnitRow& unit = units[u];
        int year;
        do {
            // Field and year are both drawn again when that year is full. The loop ends because
            // ParseOptions has made sure of a free place, though it takes more draws the fuller
            // the fields are.
            unit.field = random.Below(options.fields);
            year = random.Below(kUnitYears);
        } while (sequences[unit.field][year] == kMaxSequence);
        const int sequence = ++sequences[unit.field][year];
        unit.year = kFirstUnitYear + year;
        // The first unit of field 0 in 2007 becomes F1000_2007_001; the limit of 999 keeps the
        // sequence to three digits.
        std::snprintf(id, sizeof id, "%s_%d_%03d", FieldCode(unit.field).c_str(), unit.year,
                      sequence);
        unit.id = id;
        std::vector<int>& earlier = unitsOfField[unit.field];
        // A field's first unit has nothing to come from, and the test stops there without using up
        // a draw.
        if (!earlier.empty() && random.Below(100) < kSplitPercent)
            unit.splitFrom = earlier[random.Below(static_cast<int>(earlier.size()))];
        // Added after the source is chosen, so a unit cannot be its own source.
        earlier.push_back(u);
    }
    // Every unit gets a statistics year while rows last; the rest go to random units.
    long long left = options.reserves;
    for (UnitRow& unit : units) {
        // With fewer rows than units, the units from here on keep none.
        if (left == 0) break;
        unit.reserveRows = 1;
        --left;
    }
    while (left > 0) {
        UnitRow& unit = units[random.Below(options.units)];
        // A unit that already has all ten years is passed over without using up a row.
        if (unit.reserveRows == kStatisticsYears) continue;
        ++unit.reserveRows;
        --left;
    }
    return units;
}

// Rounded to two decimals, as the quantities are reported.
double Rounded(double value) {
    return static_cast<double>(static_cast<long long>(value * 100)) / 100;
}

// Figures for the closing report, counted as rows are written. The splitRows count is of reserve
// rows: a split unit with five years adds five here and one to main's own count of split units.
struct Counts {
    int statisticsFields = 0;
    int statisticsRows = 0;
    int splitRows = 0;
    int nullQuantities = 0;
};

// Expects the caller's open transaction; without one each insert would be committed by itself.
// Units go in by index, so a source unit is in AJCL41A before any row that names it.
Counts Write(sqlite3* db, const std::vector<FieldRow>& fields, const std::vector<UnitRow>& units,
             Random& random) {
    Counts counts;
    Statement field(db, "INSERT INTO AJCL40(YQT_ID, YQTHYQGZ) VALUES(?1, ?2)");
    Statement statistics(db,
                         "INSERT INTO AJCL43OA(YQT_ID, TJND, YYDZCL, TRQDZCL) VALUES(?1,?2,?3,?4)");
    for (const FieldRow& row : fields) {
        field.Text(1, row.code);
        field.Text(2, row.name);
        field.Run();
        if (!row.statistics) continue;
        ++counts.statisticsFields;
        for (const char* year : {"2023", "2024"}) {
            statistics.Text(1, row.code);
            statistics.Text(2, year);
            statistics.Real(3, Rounded(random.Uniform(1, 5000)));
            statistics.Real(4, Rounded(random.Uniform(10, 20000)));
            statistics.Run();
            ++counts.statisticsRows;
        }
    }

    Statement unit(db, "INSERT INTO AJCL41A VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
    Statement reserves(db,
                       "INSERT INTO AJCL43GA VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
    for (const UnitRow& row : units) {
        const FieldRow& owner = fields[row.field];
        unit.Text(1, row.id);
        unit.Text(2, owner.code);
        unit.Text(3, owner.place + kBlocks[random.Below(kBlocks.size())]);
        unit.Text(4, owner.place + std::to_string(101 + random.Below(99)) + "井区");
        // Well numbers run from 101 to 199.
        unit.Text(5, kStrata[random.Below(kStrata.size())]);
        unit.Text(6, kGasKinds[random.Below(kGasKinds.size())]);
        unit.Text(7, kSources[random.Below(kSources.size())]);
        unit.Text(8, std::to_string(row.year - random.Below(5)));
        unit.Text(9, std::to_string(row.year));
        unit.Text(10, kCategories[random.Below(kCategories.size())]);
        unit.Run();

        // A unit's years are consecutive and must end by 2024. With three rows the start is drawn
        // from 2015 to 2022; with ten it can only be 2015. A unit without rows makes the draw too,
        // and the result goes unused.
        const int firstYear =
            kFirstStatisticsYear + random.Below(kStatisticsYears - row.reserveRows + 1);
        for (int k = 0; k < row.reserveRows; ++k) {
            reserves.Text(1, row.id);
            reserves.Text(2, owner.code);
            reserves.Text(3, std::to_string(firstYear + k));
            // Condensate volume and mass, gas in place; then technically and economically
            // recoverable parts of each.
            const double volume = random.Uniform(0.5, 3000), gas = random.Uniform(0.1, 800);
            // Both shares are below 1, so a quantity shrinks from in place to technically to
            // economically recoverable.
            const double technical = random.Uniform(0.3, 0.7), economic = random.Uniform(0.6, 0.95);
            // The order is that of parameters 4 to 12. A volume of 1000 with shares 0.5 and 0.8
            // gives 1000 and 780 in place, 500 and 390 technically, 400 and 312 economically
            // recoverable, with the gas figure third in each group.
            const std::array<double, 9> quantities = {volume,
                                                      volume * 0.78,
                                                      gas,
                                                      volume * technical,
                                                      volume * 0.78 * technical,
                                                      gas * technical,
                                                      volume * technical * economic,
                                                      volume * 0.78 * technical * economic,
                                                      gas * technical * economic};
            for (int q = 0; q < 9; ++q) {
                if (random.Below(1000) < kNullPerMille) {
                    reserves.Null(4 + q);
                    ++counts.nullQuantities;
                } else {
                    reserves.Real(4 + q, Rounded(quantities[q]));
                }
            }
            // The source is repeated on each statistics year of the unit, not only on its first.
            if (row.splitFrom >= 0) {
                reserves.Text(13, units[row.splitFrom].id);
                ++counts.splitRows;
            } else {
                reserves.Null(13);
            }
            reserves.Run();
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    try {
        const auto start = std::chrono::steady_clock::now();
        // Fields, units and written values draw from this one generator in turn, so the three
        // calls must keep their order for a seed to give the same rows.
        Random random(options.seed);
        const std::vector<FieldRow> fields = MakeFields(options, random);
        const std::vector<UnitRow> units = MakeUnits(options, random);

        SqliteReservesDatabase database(options.out, ReservesDatabase::OpenMode::CreateEmpty);
        sqlite3* db = database.Handle();
        // Bulk load without the write-ahead log and without syncs; the file ends in the host's
        // journal mode, checkpointed, so that a plain copy of it is the whole database.
        Exec(db, "PRAGMA journal_mode = DELETE");
        // A power cut during the load can ruin the file, which the same options can make again.
        Exec(db, "PRAGMA synchronous = OFF");
        // A negative size counts KiB, so this is a page cache of 256 MiB.
        Exec(db, "PRAGMA cache_size = -262144");
        // SQLite does not switch into or out of write-ahead logging inside a transaction, so the
        // journal modes are set before this and after the commit. Dropping the triggers, loading
        // and making them again are one transaction: a failure in between commits none of it.
        Exec(db, "BEGIN IMMEDIATE");
        const auto triggers = CaptureTriggers(db);
        for (const auto& trigger : triggers) Exec(db, ("DROP TRIGGER " + trigger.first).c_str());
        const Counts counts = Write(db, fields, units, random);
        // Made again only after the last insert, from the statements saved before the drop, so
        // that later changes are recorded.
        for (const auto& trigger : triggers) Exec(db, trigger.second.c_str());
        Exec(db, "COMMIT");
        Exec(db, "PRAGMA journal_mode = WAL");
        // TRUNCATE moves what the log holds into the database file and cuts the log to zero
        // length.
        Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        int splitUnits = 0;
        for (const UnitRow& unit : units) splitUnits += unit.splitFrom >= 0 ? 1 : 0;
        std::printf("wrote %s in %.2f s (seed %llu)\n", options.out.c_str(), seconds,
                    static_cast<unsigned long long>(options.seed));
        std::printf("  AJCL40    %8d fields (codes %s ...)\n", options.fields,
                    fields.front().code.c_str());
        std::printf("  AJCL43OA  %8d rows for %d fields\n", counts.statisticsRows,
                    counts.statisticsFields);
        std::printf("  AJCL41A   %8d units (years %d-%d; %d split from an earlier unit)\n",
                    options.units, kFirstUnitYear, kFirstUnitYear + kUnitYears - 1, splitUnits);
        std::printf(
            "  AJCL43GA  %8d reserve rows (TJND %d-%d; %d with BDQ_ID; %d NULL "
            "quantities)\n",
            options.reserves, kFirstStatisticsYear, kFirstStatisticsYear + kStatisticsYears - 1,
            counts.splitRows, counts.nullQuantities);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_reserves_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
