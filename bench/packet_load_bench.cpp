// Loading a working-set sized packet into a client dataset, against pugixml parsing the same
// text alone. Prints the best of five runs of each and their ratio, and the time to write it.
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Timing.h"
#include "database/ReservesCatalogue.h"
#include "platform/ClientDataSet.h"
#include "platform/XmlPacket.h"

namespace {

using platform::FieldDef;
using platform::FieldType;
using platform::Value;

constexpr int kRows = 100000;
constexpr int kRuns = 5;

std::string BuildPacket() {
    std::vector<FieldDef> fields = {
        {"JSDY_ID", FieldType::String, 14}, {"YQT_ID", FieldType::String, 5},
        {"QKMC", FieldType::String, 60},    {"JSDYJK", FieldType::String, 20},
        {"JSDYCW", FieldType::String, 20},  {"YQLX", FieldType::String, 10}};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        fields.push_back({quantity.name, FieldType::Float, 0});
    platform::PacketWriter writer(fields);
    std::vector<Value> row(fields.size());
    char id[16];
    for (int r = 0; r < kRows; ++r) {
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
        writer.AddRow(row);
    }
    return writer.Finish();
}

}  // namespace

int main() {
    std::string packet;
    const double write = bench::BestOf<std::milli>(kRuns, [&] { packet = BuildPacket(); });
    std::printf("packet: %d rows, %.1f MB\n", kRows, packet.size() / 1e6);

    const double parseOnly = bench::BestOf<std::milli>(kRuns, [&] {
        pugi::xml_document doc;
        if (!doc.load_string(packet.c_str())) std::fprintf(stderr, "pugixml refused the packet\n");
    });
    int loadedRows = 0;
    const double load = bench::BestOf<std::milli>(kRuns, [&] {
        platform::ClientDataSet data("cds_bench");
        data.SetXMLData(packet);
        loadedRows = data.RecordCount();
    });

    std::printf("PacketWriter (with rows):  %8.2f ms\n", write);
    std::printf("pugixml load_string:       %8.2f ms\n", parseOnly);
    std::printf("ClientDataSet::SetXMLData: %8.2f ms (%d rows)\n", load, loadedRows);
    std::printf("ratio:                     %8.2f\n", load / parseOnly);
    return loadedRows == kRows ? 0 : 1;
}
