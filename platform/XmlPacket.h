#pragma once
// Platform stand-in: the client dataset's XML data packet.
// The client-dataset XML data packet, the format in which query results pass between the host
// and the plug-in and which other programs of the same ecosystem read and write:
//   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype="string"
//   WIDTH="14"/>
//   ...</FIELDS><PARAMS/></METADATA><ROWDATA><ROW NAME="value" .../></ROWDATA></DATAPACKET>
// A null is an absent attribute. Floats are written locale-free in shortest round-trip form.
// A string field's WIDTH is in bytes of UTF-8 and always holds the field's longest value, since
// readers elsewhere size their buffers by it and cut what does not fit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GrowingText.h"
#include "PacketRows.h"
#include "Value.h"

namespace platform {

enum class FieldType { String, Int32, Int64, Float };

// An XML attribute this platform does not use but keeps, so that a re-save hands it on.
struct PacketAttribute {
    std::string name;
    std::string value;
};

struct FieldDef {
    FieldDef() = default;
    FieldDef(std::string name, FieldType type, int width = 0)
        : name(std::move(name)), type(type), width(width) {}

    std::string name;
    FieldType type = FieldType::String;
    int width = 0;  // strings only: bytes of UTF-8; 0 when unknown
    // Further FIELD attributes of a packet that was read (subtype, readonly, ...), in their order.
    std::vector<PacketAttribute> otherAttributes;
};

struct Packet {
    std::vector<FieldDef> fields;
    std::vector<std::vector<Value>> rows;  // each row has fields.size() values
    std::vector<PacketAttribute> params;   // the PARAMS attributes, in their order
};

// Parses a packet and gives its current rows: of a packet saved with pending changes, the
// inserted and modified rows are kept and the originals of edited rows and the deleted rows are
// left out (as are the PARAMS that describe that change log). Accepts the field type names that
// map without loss (string.uni, i1, i2, ui1, ui2, ui4 besides the four written), in any case,
// and WIDTH in any case; text declared ISO-8859-1 is converted to UTF-8. A string field's width
// comes back at least as large as its longest value. Raises EDatabaseError with a clear message
// on malformed or truncated text, another encoding, invalid UTF-8, field types without a field
// here (boolean, date, bin.hex, ...), duplicate field names or values that do not fit their
// field's type.
Packet ReadPacket(std::string_view xml);

// A packet read the same way, its rows held the way a dataset keeps them.
struct CompactPacket {
    std::vector<FieldDef> fields;
    PacketRows rows;
    std::vector<PacketAttribute> params;
};
CompactPacket ReadCompactPacket(std::string_view xml);

// Writes a packet; the inverse of ReadPacket.
std::string WritePacket(const Packet& packet);

// One value of a row as a producer hands it to the writer, without a copy of its text: null,
// text (viewed, so it must outlive the AddRow call it is passed to), whole number or float.
class PacketCell {
public:
    enum class Kind : unsigned char { Null, Text, Whole, Real };

    PacketCell() = default;  // null
    static PacketCell Text(std::string_view text) {
        PacketCell cell(Kind::Text);
        cell.text_ = text;
        return cell;
    }
    static PacketCell Whole(std::int64_t whole) {
        PacketCell cell(Kind::Whole);
        cell.whole_ = whole;
        return cell;
    }
    static PacketCell Real(double real) {
        PacketCell cell(Kind::Real);
        cell.real_ = real;
        return cell;
    }
    // A view of value, which must outlive the cell.
    static PacketCell Of(const Value& value) {
        switch (value.index()) {
            case 1:
                return Text(*std::get_if<std::string>(&value));
            case 2:
                return Whole(*std::get_if<std::int64_t>(&value));
            case 3:
                return Real(*std::get_if<double>(&value));
            default:
                return {};
        }
    }

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    std::int64_t whole() const { return whole_; }
    double real() const { return real_; }

private:
    explicit PacketCell(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Null;
    std::string_view text_;
    std::int64_t whole_ = 0;
    double real_ = 0;
};

// Streaming writer for producers of large results (the database layer): no intermediate Packet.
// Each string field's WIDTH is written as the larger of its declared width and its longest value.
class PacketWriter {
public:
    explicit PacketWriter(std::vector<FieldDef> fields, std::vector<PacketAttribute> params = {});
    // Raises EDatabaseError for a value that could not be read back (text in a numeric field,
    // NUL, invalid UTF-8, ...); the row is then not written.
    void AddRow(const std::vector<Value>& row);
    // The same row given as cells, one per field, so that a producer need not copy its texts.
    void AddRowOfCells(std::span<const PacketCell> row);
    std::string Finish();  // the whole packet text; the writer is spent afterwards

private:
    // Both forms of a row are written here: cellAt(i) gives the cell of field i.
    template <typename CellAt>
    void AddCells(std::size_t count, const CellAt& cellAt);

    std::vector<FieldDef> fields_;
    std::vector<PacketAttribute> params_;
    std::vector<std::size_t> longest_;     // per field: bytes of its longest value so far
    std::vector<std::size_t> rowLengths_;  // the same for the row being written
    // The ROW elements' text.
    GrowingText rows_;
};

// The WIDTH a string field is written with: its declared width, widened to its longest value in
// bytes, and at least 1 (a zero-size string field holds nothing in readers elsewhere).
int FittedWidth(int declared, std::size_t longest);

const char* FieldTypeName(FieldType type);  // "string", "i4", "i8", "r8"

}  // namespace platform
