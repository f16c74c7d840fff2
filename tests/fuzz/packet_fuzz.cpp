// The XML data packet reader on arbitrary text: it either refuses with EDatabaseError or gives a
// packet that writes out and reads back to the same fields and rows, also through a dataset.
// Rows the scanner reads are the rows the XML parser reads from the same text. The same bytes as
// a text value must be refused by the writer or survive a round trip, in a field whose written
// width holds them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ClientDataSet.h"
#include "platform/Errors.h"
#include "platform/PacketRowScanner.h"
#include "platform/XmlPacket.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using platform::FieldDef;
using platform::Packet;
using platform::Value;

bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        // A NaN's payload is not part of its text; the sign of a zero is.
        if (std::isnan(*x) || std::isnan(y)) return std::isnan(*x) && std::isnan(y);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

bool SameAttributes(const std::vector<platform::PacketAttribute>& a,
                    const std::vector<platform::PacketAttribute>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
    }
    return true;
}

bool SameFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
            !SameAttributes(a[i].otherAttributes, b[i].otherAttributes)) {
            return false;
        }
    }
    return true;
}

bool SamePacket(const Packet& a, const Packet& b) {
    if (!SameFields(a.fields, b.fields) || !SameAttributes(a.params, b.params) ||
        a.rows.size() != b.rows.size()) {
        return false;
    }
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        if (a.rows[r].size() != b.rows[r].size()) return false;
        for (std::size_t i = 0; i < a.rows[r].size(); ++i) {
            if (!SameValue(a.rows[r][i], b.rows[r][i])) return false;
        }
    }
    return true;
}

// Every row has a value for each field, and each string field is as wide as its longest value.
bool FitsFields(const Packet& packet) {
    for (const auto& row : packet.rows) {
        if (row.size() != packet.fields.size()) return false;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto* text = std::get_if<std::string>(&row[i]);
            if (text && text->size() > std::size_t(packet.fields[i].width)) return false;
        }
    }
    for (const FieldDef& def : packet.fields) {
        if (def.type == platform::FieldType::String && def.width < 1) return false;
    }
    return true;
}

// The bytes as a text value, as the database layer may hand over any column text: the writer
// either refuses it or writes a packet that reads back to exactly that text.
void CheckWritesText(std::string_view text) {
    Packet packet;
    packet.fields = {FieldDef{"S", platform::FieldType::String, 0}};
    packet.rows = {{Value(std::in_place_type<std::string>, text)}};
    std::string written;
    try {
        written = platform::WritePacket(packet);
    } catch (const platform::EDatabaseError&) {
        return;
    }
    Packet expected = packet;
    expected.fields[0].width = platform::FittedWidth(0, text.size());
    FUZZ_CHECK(SamePacket(platform::ReadPacket(written), expected));
}

// When the scanner reads the text's rows, the parser reads the same packet from it: a comment
// after the packet is what sends a text the parser's way.
void CheckScannerAgreesWithParser(std::string_view text) {
    std::optional<platform::CompactPacket> scanned;
    try {
        scanned = platform::packet::ReadPacketScanningRows(text);
    } catch (const platform::EDatabaseError&) {
        return;  // the parser's way words the refusal
    }
    if (!scanned) return;
    Packet fromScanner;
    fromScanner.fields = scanned->fields;
    fromScanner.params = scanned->params;
    for (std::size_t r = 0; r < scanned->rows.RowCount(); ++r)
        fromScanner.rows.push_back(scanned->rows.RowValues(r));
    Packet fromParser;
    bool parsed = true;
    try {
        fromParser = platform::ReadPacket(std::string(text) + "<!-- -->");
    } catch (const platform::EDatabaseError&) {
        parsed = false;
    }
    FUZZ_CHECK(parsed);
    FUZZ_CHECK(SamePacket(fromScanner, fromParser));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckWritesText(text);
    CheckScannerAgreesWithParser(text);

    Packet packet;
    try {
        packet = platform::ReadPacket(text);
    } catch (const platform::EDatabaseError&) {
        // Refused, and a dataset refuses it the same way and stays closed.
        platform::ClientDataSet dataSet("fuzz");
        bool refused = false;
        try {
            dataSet.SetXMLData(text);
        } catch (const platform::EDatabaseError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        FUZZ_CHECK(!dataSet.Active());
        return 0;
    }
    FUZZ_CHECK(FitsFields(packet));

    // Whatever was read is writable, and the written text reads back to the same packet.
    const std::string written = platform::WritePacket(packet);
    const Packet reread = platform::ReadPacket(written);
    FUZZ_CHECK(SamePacket(packet, reread));
    FUZZ_CHECK(platform::WritePacket(reread) == written);

    // The dataset keeps exactly what the reader gave and hands back the same text.
    platform::ClientDataSet first("fuzz");
    first.SetXMLData(text);
    FUZZ_CHECK(first.Active());
    FUZZ_CHECK(first.RecordCount() == int(packet.rows.size()));
    FUZZ_CHECK(SameFields(first.FieldDefs(), packet.fields));
    // Walking the rows reads every value in its text form, floats through the number text.
    for (first.First(); !first.Eof(); first.Next()) {
        for (int i = 0; i < first.FieldCount(); ++i) {
            const platform::Field& field = first.Fields(i);
            FUZZ_CHECK(field.IsNull() == platform::IsNull(field.AsVariant()));
            (void)field.AsString();
        }
    }
    const std::string saved = first.GetXMLData();
    FUZZ_CHECK(saved == written);

    platform::ClientDataSet second("fuzz");
    second.SetXMLData(saved);
    FUZZ_CHECK(second.GetXMLData() == saved);
    FUZZ_CHECK(SamePacket(platform::ReadPacket(second.GetXMLData()), packet));
    return 0;
}
