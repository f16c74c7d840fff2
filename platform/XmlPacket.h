#pragma once
// Platform stand-in: the client dataset's XML data packet.
// The client-dataset XML data packet:
//   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype="string"
//   WIDTH="14"/>
//   ...</FIELDS><PARAMS/></METADATA><ROWDATA><ROW NAME="value" .../></ROWDATA></DATAPACKET>
// A null is an absent attribute. Floats are written locale-free in shortest round-trip form.
#include <string>
#include <string_view>
#include <vector>

#include "Value.h"

namespace platform {

enum class FieldType { String, Int32, Int64, Float };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int width = 0;  // strings only; 0 when unknown
};

struct Packet {
    std::vector<FieldDef> fields;
    std::vector<std::vector<Value>> rows;  // each row has fields.size() values
};

// Parses a packet. Raises EDatabaseError with a clear message on malformed or truncated text,
// unknown field types, duplicate field names or values that do not fit their field's type.
Packet ReadPacket(std::string_view xml);

// Writes a packet; the inverse of ReadPacket.
std::string WritePacket(const Packet& packet);

// Streaming writer for producers of large results (the database layer): no intermediate Packet.
class PacketWriter {
public:
    explicit PacketWriter(std::vector<FieldDef> fields);
    void AddRow(const std::vector<Value>& row);
    std::string Finish();  // the whole packet text; the writer is spent afterwards

private:
    std::vector<FieldDef> fields_;
    std::string rows_;
};

const char* FieldTypeName(FieldType type);  // "string", "i4", "i8", "r8"

}  // namespace platform
