// Loading a working-set sized packet into a client dataset, against pugixml parsing the same
// text alone, and the peak memory the load needs beyond the packet text.
//  - strict floor: pugixml load_string warm: the allocator keeps the memory it was given (no
//    mmap, no trimming), so that neither side pays the page faults of fresh memory; best of 20;
//  - earlier floor: the same with the allocator's defaults, best of 5, as measured before;
//  - peak memory: the growth of the peak resident set over one load, the dataset kept, measured
//    first, before any run warmed the allocator.
// And writing the packet: PacketWriter over rows made beforehand, against the writer floor (the
// same bytes from prepared cell texts appended to one reserved string; see AppendPrepared).
// And the hand-over from host to plug-in: the peak memory of one query of 100,000 reserve rows
// answered by the host on an SQLite file and loaded into a dataset as the plug-in loads it
// (LoadQuery), beside the same through the packet as wide text and its UTF-8 copy.
#include <malloc.h>
#include <pugixml.hpp>

#include <fstream>
#include <limits>
#include <sstream>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "Timing.h"
#include "database/ReservesCatalogue.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "host/HostQuery.h"
#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "platform/XmlPacket.h"

namespace {

using platform::FieldDef;
using platform::FieldType;
using platform::Value;

constexpr int kRows = 100000;
constexpr int kRuns = 5;
constexpr int kWarmRuns = 20;

// A figure of /proc/self/status in kilobytes (VmRSS, VmHWM).
long StatusKilobytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) != 0) continue;
        std::istringstream fields(line.substr(name.size() + 1));
        long kilobytes = 0;
        fields >> kilobytes;
        return kilobytes;
    }
    return -1;
}

// The peak resident set from now on starts at the current one.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

std::vector<FieldDef> BenchFields() {
    std::vector<FieldDef> fields = {
        {"JSDY_ID", FieldType::String, 14}, {"YQT_ID", FieldType::String, 5},
        {"QKMC", FieldType::String, 60},    {"JSDYJK", FieldType::String, 20},
        {"JSDYCW", FieldType::String, 20},  {"YQLX", FieldType::String, 10}};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        fields.push_back({quantity.name, FieldType::Float, 0});
    return fields;
}

void FillRow(int r, std::vector<Value>& row) {
    char id[16];
    std::snprintf(id, sizeof id, "JS%012d", r);
    row[0] = std::string(id);
    row[1] = std::string("YQ") + std::to_string(r % 1000);
    row[2] = "大庆长垣萨尔图油田北二区东部葡萄花油层第" + std::to_string(r % 97) + "块";
    row[3] = std::string("Ⅲ类");
    row[4] = std::string("葡I1-4");
    row[5] = std::string(r % 3 == 0 ? "气藏" : "油藏");
    for (std::size_t q = 0; q < database::kQuantityCount; ++q) {
        // Every fourth quantity of every fifth row is null, as in partly filled units.
        if (r % 5 == 0 && q % 4 == 0) {
            row[6 + q] = Value();
        } else {
            row[6 + q] = (r + 1) * 12.34 / (q + 3);
        }
    }
}

// The rows made one at a time and written as they come, as the engines do.
std::string BuildPacket() {
    const std::vector<FieldDef> fields = BenchFields();
    platform::PacketWriter writer(fields);
    std::vector<Value> row(fields.size());
    for (int r = 0; r < kRows; ++r) {
        FillRow(r, row);
        writer.AddRow(row);
    }
    return writer.Finish();
}

std::vector<std::vector<Value>> PreparedRows() {
    std::vector<std::vector<Value>> rows(kRows, std::vector<Value>(BenchFields().size()));
    for (int r = 0; r < kRows; ++r) FillRow(r, rows[r]);
    return rows;
}

std::string WriteRows(const std::vector<FieldDef>& fields,
                      const std::vector<std::vector<Value>>& rows) {
    platform::PacketWriter writer(fields);
    for (const std::vector<Value>& row : rows) writer.AddRow(row);
    return writer.Finish();
}

// The writer's floor: the same bytes, every cell's attribute value text prepared beforehand
// (the bench's texts need no escaping, numbers through std::to_chars), the header and tail taken
// from the writer's own output, all appended into one string reserved to the packet's size.
// No conversion, no checks, no WIDTH bookkeeping: only the appends the text itself needs.
struct PreparedTexts {
    std::vector<std::string> cells;  // row-major; empty optional = null
    std::vector<bool> present;
    std::string header;
    std::string tail;
    std::size_t size = 0;
};

PreparedTexts PrepareTexts(const std::vector<FieldDef>& fields,
                           const std::vector<std::vector<Value>>& rows, const std::string& packet) {
    PreparedTexts texts;
    for (const std::vector<Value>& row : rows) {
        for (const Value& value : row) {
            texts.present.push_back(!platform::IsNull(value));
            if (const auto* text = std::get_if<std::string>(&value)) {
                texts.cells.push_back(*text);
            } else if (const auto* real = std::get_if<double>(&value)) {
                char buffer[32];
                auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *real);
                texts.cells.emplace_back(buffer, end);
            } else {
                texts.cells.emplace_back();
            }
        }
    }
    (void)fields;
    const std::size_t rowsAt = packet.find("<ROWDATA>") + 9;
    const std::size_t tailAt = packet.rfind("</ROWDATA>");
    texts.header = packet.substr(0, rowsAt);
    texts.tail = packet.substr(tailAt);
    texts.size = packet.size();
    return texts;
}

std::string AppendPrepared(const std::vector<FieldDef>& fields, const PreparedTexts& texts) {
    std::string out;
    out.reserve(texts.size);
    out += texts.header;
    std::size_t cell = 0;
    for (int r = 0; r < kRows; ++r) {
        out += "<ROW";
        for (const FieldDef& def : fields) {
            if (texts.present[cell]) {
                out += ' ';
                out += def.name;
                out += "=\"";
                out += texts.cells[cell];
                out += '"';
            }
            ++cell;
        }
        out += "/>";
    }
    out += texts.tail;
    return out;
}

// The growth of the peak resident set over work, from the resident set before it; -1 when the
// peak cannot be reset.
double PeakMegabytes(const std::function<void()>& work) {
    malloc_trim(0);
    const long before = StatusKilobytes("VmRSS");
    if (!ResetPeak()) return -1;
    work();
    return (StatusKilobytes("VmHWM") - before) * 1024 / 1e6;
}

struct HandOver {
    double packetMegabytes = 0;
    double loadQueryPeak = -1;  // as the plug-in loads a query
    double widePeak = -1;       // the packet as wide text, its UTF-8 copy, then the load
};

// A reserves file of kRows reserve rows in a folder of its own, queried through the host.
HandOver MeasureHandOver() {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("packet_load_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "rows.db").string();
    { SqliteReservesDatabase created(path, ReservesDatabase::OpenMode::CreateEmpty); }
    std::string columns = "JSDY_ID,YQT_ID,TJND", values = "printf('JS%012d',i),'YQ001','2024'";
    for (std::size_t q = 0; q < database::kQuantityCount; ++q) {
        columns += std::string(",") + database::kReserveQuantities[q].name;
        values += ",(i+1)*12.34/" + std::to_string(q + 3);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string insert =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n "
        "WHERE i < " +
        std::to_string(kRows - 1) + ") INSERT INTO AJCL43GA(" + columns + ") SELECT " + values +
        " FROM n";
    if (sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "cannot fill %s: %s\n", path.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);

    HandOver result;
    {
        Tdm_Data host;
        host.Connect(path);
        const std::int32_t context = host.ContextRec()->QueryContextNo;
        const std::string sql = "Select * from AJCL43GA";
        result.packetMegabytes = host.RunSQLUtf8(context, sql, true).size() / 1e6;
        result.loadQueryPeak = PeakMegabytes([&] {
            platform::ClientDataSet data("cds_bench");
            LoadQuery(host, context, sql, data);
        });
        result.widePeak = PeakMegabytes([&] {
            platform::ClientDataSet data("cds_bench");
            const QString wide = host.RunSQL(context, sql, true);
            data.SetXMLData(wide.toStdString());
        });
    }
    fs::remove_all(folder);
    return result;
}

}  // namespace

int main() {
    std::string packet;
    const double write = bench::BestOf<std::milli>(kRuns, [&] { packet = BuildPacket(); });
    double writeAlone = 0, writeFloor = 0;
    bool floorSame = false;
    {
        const std::vector<FieldDef> fields = BenchFields();
        const std::vector<std::vector<Value>> rows = PreparedRows();
        std::string written;
        writeAlone = bench::BestOf<std::milli>(kRuns, [&] { written = WriteRows(fields, rows); });
        const PreparedTexts texts = PrepareTexts(fields, rows, written);
        std::string appended;
        writeFloor =
            bench::BestOf<std::milli>(kRuns, [&] { appended = AppendPrepared(fields, texts); });
        floorSame = appended == written && written == packet;
    }
    const double packetMegabytes = packet.size() / 1e6;
    std::printf("packet: %d rows, %.1f MB\n", kRows, packetMegabytes);

    // Memory first: the free memory the writer left is given back, so the load takes its own.
    double peakMegabytes = -1;
    {
        malloc_trim(0);
        const long before = StatusKilobytes("VmRSS");
        if (ResetPeak()) {
            platform::ClientDataSet data("cds_bench");
            data.SetXMLData(packet);
            peakMegabytes = (StatusKilobytes("VmHWM") - before) * 1024 / 1e6;
        }
    }

    const HandOver handOver = MeasureHandOver();

    auto parse = [&] {
        pugi::xml_document doc;
        if (!doc.load_string(packet.c_str())) std::fprintf(stderr, "pugixml refused the packet\n");
    };
    int loadedRows = 0;
    auto load = [&] {
        platform::ClientDataSet data("cds_bench");
        data.SetXMLData(packet);
        loadedRows = data.RecordCount();
    };
    const double parseDefault = bench::BestOf<std::milli>(kRuns, parse);
    const double loadDefault = bench::BestOf<std::milli>(kRuns, load);
    // Warm: every allocation from the heap, and the heap never given back.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    parse();
    load();
    const double parseWarm = bench::BestOf<std::milli>(kWarmRuns, parse);
    const double loadWarm = bench::BestOf<std::milli>(kWarmRuns, load);

    std::printf("PacketWriter (with rows):                          %8.2f ms\n", write);
    std::printf("PacketWriter alone, rows prepared:                 %8.2f ms\n", writeAlone);
    std::printf(
        "writer floor: prepared cell texts appended to one reserved string:\n"
        "                                                   %8.2f ms%s\n",
        writeFloor, floorSame ? "" : "  (NOT the same bytes: floor invalid)");
    std::printf("  writer / writer floor:                           %8.2f\n",
                writeAlone / writeFloor);
    std::printf("ClientDataSet::SetXMLData, warm:                   %8.2f ms (%d rows)\n", loadWarm,
                loadedRows);
    std::printf("strict floor: pugixml load_string, warm:           %8.2f ms\n", parseWarm);
    std::printf("  load / strict floor:                             %8.2f   goal <= 1.5 %s\n",
                loadWarm / parseWarm, loadWarm / parseWarm <= 1.5 ? "ok" : "EXCEEDED");
    std::printf("ClientDataSet::SetXMLData, allocator's defaults:   %8.2f ms\n", loadDefault);
    std::printf("earlier floor: pugixml load_string, defaults:      %8.2f ms\n", parseDefault);
    std::printf("  load / earlier floor:                            %8.2f\n",
                loadDefault / parseDefault);
    if (peakMegabytes >= 0) {
        std::printf("peak memory of one load beyond the packet text:    %8.1f MB\n", peakMegabytes);
        std::printf("  peak / packet size:                              %8.2f   goal <= 2 %s\n",
                    peakMegabytes / packetMegabytes,
                    peakMegabytes / packetMegabytes <= 2 ? "ok" : "EXCEEDED");
    } else {
        std::printf("peak memory: not measured (/proc/self/clear_refs refused)\n");
    }
    if (handOver.loadQueryPeak >= 0) {
        std::printf("hand-over of a %.1f MB packet, host to dataset (peak memory):\n",
                    handOver.packetMegabytes);
        std::printf(
            "  as the plug-in loads a query (LoadQuery):       %8.1f MB = %.2f x packet   "
            "goal <= 2 %s\n",
            handOver.loadQueryPeak, handOver.loadQueryPeak / handOver.packetMegabytes,
            handOver.loadQueryPeak / handOver.packetMegabytes <= 2 ? "ok" : "EXCEEDED");
        std::printf("  through wide text and its UTF-8 copy:           %8.1f MB = %.2f x packet\n",
                    handOver.widePeak, handOver.widePeak / handOver.packetMegabytes);
    }
    return loadedRows == kRows ? 0 : 1;
}
