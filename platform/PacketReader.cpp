// The data packet read through the XML parser: the header always, the rows where the scanner
// leaves them, with every failure worded.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/PacketEncoding.h"
#include "platform/PacketFields.h"
#include "platform/PacketRowScanner.h"
#include "platform/QuotedName.h"
#include "platform/XmlName.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace packet {
namespace {

// Turns the text of a data packet into fields, kept parameters and rows, or throws EDatabaseError
// with a worded reason. ReadCompactPacket offers the text to the row scanner first; when that
// gives nothing or fails, it settles the encoding, refuses bad character references, parses the
// whole document and walks it. Field definitions must be read before rows, because each ROW
// attribute is looked up by field name and checked against the type mapping at the same index.
// ReadPacket only unpacks that result into one value list per row. The scanner reads its header
// through the same helpers.
constexpr std::string_view kMalformed = "数据包格式错误：";

}  // namespace

// Must not return: callers go straight on to use what they have just checked, such as a mapping
// pointer or an optional's value.
[[noreturn]] void Fail(std::string_view detail) {
    std::string message(kMalformed);
    message += detail;
    throw EDatabaseError(message);
}

// A character reference to something XML cannot carry: NUL, a surrogate or a code point beyond
// Unicode. The parser would decode NUL into the end of the value, cutting it short, and wrap or
// mis-encode the others; such a packet is refused instead. Only the forms the parser decodes
// count: "&#" decimal digits ";" and "&#x" hex digits ";".
bool FindBadCharacterReference(std::string_view xml, std::string_view& reference) {
    // Searches the raw text, before decoding, so a reference inside a comment or CDATA section
    // counts as well. Resuming two characters on still finds the second start in "&#&#0;".
    for (std::size_t at = xml.find("&#"); at != std::string_view::npos;
         at = xml.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < xml.size() && xml[i] == 'x';
        if (hex) ++i;
        const std::size_t digitsStart = i;
        std::uint32_t code = 0;
        for (; i < xml.size(); ++i) {
            const char c = xml[i];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                // Setting bit 0x20 folds 'A' to 'F' onto 'a' to 'f', so "&#xD800;" and "&#xd800;"
                // read alike.
                digit = c - '0';
            } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                digit = (c | 0x20) - 'a' + 10;
            }
            if (digit < 0) break;
            // Stops growing once past 0x10FFFF, so a long number cannot wrap round to a valid
            // code: 4294967296 would wrap to 0, but here code stays at 4294967. The remaining
            // digits are still stepped over to reach the ';'.
            if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + std::uint32_t(digit);
        }
        // Not a form the parser decodes: no digits, the text ends, or something else stands before
        // the ';', as in "&#12a;".
        if (i == digitsStart || i == xml.size() || xml[i] != ';') continue;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            // A view into xml from '&' through ';', valid only as long as the caller's text is.
            reference = xml.substr(at, i + 1 - at);
            return true;
        }
    }
    return false;
}

namespace {

// The ranges are checked for whole numbers only. They can be narrower than the field type: ui1
// loads into Int32, yet 300 is refused. ui4 needs Int64 because 4294967295 does not fit a signed
// 32-bit integer. DeclaredFields keeps pointers to these entries, so the table must have static
// lifetime.
constexpr TypeMapping kTypeMappings[] = {
    {"string", FieldType::String},
    {"string.uni", FieldType::String},
    {"i1", FieldType::Int32, -128, 127},
    {"i2", FieldType::Int32, -32768, 32767},
    {"i4", FieldType::Int32, std::numeric_limits<std::int32_t>::min(),
     std::numeric_limits<std::int32_t>::max()},
    {"i8", FieldType::Int64, std::numeric_limits<std::int64_t>::min(),
     std::numeric_limits<std::int64_t>::max()},
    {"ui1", FieldType::Int32, 0, 255},
    {"ui2", FieldType::Int32, 0, 65535},
    {"ui4", FieldType::Int64, 0, 4294967295LL},
    {"r8", FieldType::Float},
};

const TypeMapping* FindTypeMapping(std::string_view name) {
    for (const TypeMapping& mapping : kTypeMappings) {
        if (SameIgnoringAsciiCase(name, mapping.name)) return &mapping;
    }
    return nullptr;
}

std::string ReadableTypeNames() {
    std::string names;
    for (const TypeMapping& mapping : kTypeMappings) {
        if (!names.empty()) names += "、";
        names += mapping.name;
    }
    return names;
}

// Text the packet hands on must be UTF-8. The place is named only when the text fails, so that
// checking every value costs no message text.
template <typename Where>
void CheckUtf8(std::string_view text, const Where& where) {
    std::size_t badOffset = 0;
    if (!platform::IsValidUtf8(text, badOffset)) {
        // badOffset counts from 0, the message from 1.
        Fail(where() + "不是有效的UTF-8文本（第" + std::to_string(badOffset + 1) + "个字节）");
    }
}

std::string FieldWhere(const FieldDef& def) {
    return def.name.empty() ? std::string("字段") : "字段" + Quoted(def.name);
}

void ReadWidth(FieldDef& def, const pugi::xml_attribute& attr) {
    int width = 0;
    // The whole text must be the number: "20 " and "+20" are refused, as is a width too large for
    // int.
    if (!ParseWhole(std::string_view(attr.value()), width) || width < 0) {
        Fail(FieldWhere(def) + "的宽度" + Quoted(attr.value()) + "无效");
    }
    // A width is checked for every type but kept only for strings, so def.type must be set before
    // this is called.
    if (def.type == FieldType::String) def.width = width;
}

// One FIELD element. The three attributes used here are matched ignoring case, as writers
// elsewhere spell WIDTH in lower case; the others are kept as they stand.
void ReadFieldDef(const pugi::xml_node& node, FieldDef& def, const TypeMapping*& mapping) {
    // Gathered first and checked after the loop, so that the attributes may come in any order and
    // a complaint about type or width can name the field.
    pugi::xml_attribute nameAttr, typeAttr, widthAttr;
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        const std::string_view name = attr.name();
        pugi::xml_attribute* known = SameIgnoringAsciiCase(name, "attrname")    ? &nameAttr
                                     : SameIgnoringAsciiCase(name, "fieldtype") ? &typeAttr
                                     : SameIgnoringAsciiCase(name, "WIDTH")     ? &widthAttr
                                                                                : nullptr;
        if (known) {
            // The parser accepts repeated attributes, so repeats are caught here. As case is
            // ignored, "WIDTH" and "width" on one FIELD are a repeat; the other attributes are
            // compared exactly.
            if (*known) Fail("FIELD的属性" + Quoted(name) + "出现了两次");
            *known = attr;
            continue;
        }
        for (const PacketAttribute& other : def.otherAttributes) {
            if (other.name == name) Fail("FIELD的属性" + Quoted(name) + "出现了两次");
        }
        def.otherAttributes.push_back({std::string(name), attr.value()});
    }
    if (!nameAttr) Fail("FIELD缺少attrname属性");
    def.name = nameAttr.value();
    CheckUtf8(def.name, [&] { return std::string("字段名"); });
    if (!IsXmlName(def.name)) Fail("字段名" + Quoted(def.name) + "无效");
    if (!typeAttr) Fail(FieldWhere(def) + "缺少fieldtype属性");
    mapping = FindTypeMapping(typeAttr.value());
    if (!mapping) {
        // A type found in the table is plain ASCII, so only an unknown one needs the check, before
        // it is quoted in the message.
        CheckUtf8(typeAttr.value(), [&] { return std::string(FieldWhere(def) + "的类型"); });
        Fail(FieldWhere(def) + "的类型" + Quoted(typeAttr.value()) +
             "在这里没有对应的字段类型，无法读入（可读的类型：" + ReadableTypeNames() + "）");
    }
    def.type = mapping->type;
    if (widthAttr) ReadWidth(def, widthAttr);
    for (const PacketAttribute& other : def.otherAttributes) {
        CheckUtf8(other.name, [&] { return std::string(FieldWhere(def) + "的属性名"); });
        CheckUtf8(other.value,
                  [&] { return std::string(FieldWhere(def) + "的属性" + Quoted(other.name)); });
    }
}

}  // namespace

DeclaredFields ReadFieldDefs(const pugi::xml_node& fieldsNode) {
    DeclaredFields fields;
    for (pugi::xml_node node = fieldsNode.first_child(); node; node = node.next_sibling()) {
        // Text between the elements is passed over; only an unknown element is refused.
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "FIELD") != 0) {
            Fail("FIELDS中出现了未知元素" + Quoted(node.name()));
        }
        FieldDef def;
        const TypeMapping* mapping = nullptr;
        ReadFieldDef(node, def, mapping);
        // defs and types grow together: index i in one belongs to index i in the other, which the
        // reading of rows relies on.
        fields.defs.push_back(std::move(def));
        fields.types.push_back(mapping);
    }
    // Filled only once defs is complete: its keys are views of the names, and a later push_back
    // could move the strings and leave them dangling. Names that differ only in case count as
    // different.
    std::unordered_map<std::string_view, int> seen;
    for (std::size_t i = 0; i < fields.defs.size(); ++i) {
        if (!seen.emplace(fields.defs[i].name, int(i)).second) {
            Fail("字段名" + Quoted(fields.defs[i].name) + "重复");
        }
    }
    return fields;
}

namespace {

// PARAMS attributes that describe a change log. The rows read are the current ones without their
// log, so a re-save that kept these would describe rows it no longer holds.
bool DescribesChangeLog(std::string_view name) {
    return SameIgnoringAsciiCase(name, "CHANGE_LOG") ||
           SameIgnoringAsciiCase(name, "DATASET_DELTA");
}

}  // namespace

std::vector<PacketAttribute> ReadParams(const pugi::xml_node& params) {
    std::vector<PacketAttribute> kept;
    // PARAMS is optional; an empty node gives an empty list.
    if (!params) return kept;
    for (pugi::xml_attribute attr = params.first_attribute(); attr; attr = attr.next_attribute()) {
        const std::string_view name = attr.name();
        for (const PacketAttribute& other : kept) {
            if (other.name == name) Fail("PARAMS的属性" + Quoted(name) + "出现了两次");
        }
        // Checked before the change log is dropped, so ill-formed text there still refuses the
        // packet.
        CheckUtf8(name, [&] { return std::string("PARAMS的属性名"); });
        CheckUtf8(attr.value(), [&] { return std::string("PARAMS的属性" + Quoted(name)); });
        if (DescribesChangeLog(name)) continue;
        kept.push_back({std::string(name), attr.value()});
    }
    return kept;
}

pugi::xml_node OptionalChild(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node found;
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || std::strcmp(node.name(), name) != 0) continue;
        // The loop runs on after a match, since only that shows whether a second one follows.
        if (found) Fail(std::string("元素") + name + "出现了多次");
        found = node;
    }
    return found;
}

pugi::xml_node SingleChild(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node found = OptionalChild(parent, name);
    if (!found) Fail(std::string("缺少") + name + "元素");
    return found;
}

pugi::xml_encoding ParserEncoding(std::string_view xml) {
    std::string_view declared;
    const std::optional<PacketEncoding> encoding = DeclaredEncoding(xml, declared);
    if (!encoding) {
        CheckUtf8(declared, [&] { return std::string("编码名"); });
        Fail("不支持的编码" + Quoted(declared) + "（只能读入UTF-8和ISO-8859-1）");
    }
    // Latin-1 text is converted to UTF-8 by the parser, so the UTF-8 checks on names and values
    // hold for both encodings. The scanner takes a packet only when this gives UTF-8.
    return *encoding == PacketEncoding::Latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8;
}

namespace {

std::string RowWhere(std::size_t rowNumber) {
    return "第" + std::to_string(rowNumber) + "行";
}

Value ReadValue(const FieldDef& def, const TypeMapping& mapping, std::string_view view,
                std::size_t rowNumber) {
    // Always throws, through Fail, so the code after a call to it may rely on the value having
    // been read.
    auto bad = [&]() {
        Fail(RowWhere(rowNumber) + "字段" + Quoted(def.name) + "的值" + Quoted(view) +
             "不是有效的" + std::string(mapping.name) + "值");
    };
    switch (def.type) {
        case FieldType::String:
            CheckUtf8(view, [&] {
                return std::string(RowWhere(rowNumber) + "字段" + Quoted(def.name) + "的值");
            });
            // Builds a string of its own, as view points into the document, which does not outlive
            // the read. An empty attribute gives an empty string, while an absent one leaves the
            // default Value.
            return Value(std::in_place_type<std::string>, view);
        case FieldType::Int32:
        case FieldType::Int64: {
            std::int64_t whole = 0;
            // Parsed as 64 bits first, then held to the declared range: 200 parses but is refused
            // for i1, whose most is 127. Empty text is refused too.
            if (!ParseWhole(view, whole) || whole < mapping.least || whole > mapping.most) bad();
            return Value(whole);
        }
        case FieldType::Float: {
            const std::optional<double> real = ReadPacketNumber(view);
            if (!real) bad();
            return Value(*real);
        }
    }
    return Value();
}

// A row's RowState flags, in packets saved with pending changes: 1 the original values of an
// edited row, 2 deleted, 4 inserted, 8 modified (the edited row's current values), combined as
// the change log needs. The current rows are those neither original nor deleted.
bool IsCurrentRow(unsigned rowState) {
    // Bits 1 and 2 decide alone: 12 (inserted and modified) gives 0 and is current, 6 (inserted
    // and deleted) gives 2 and is not.
    return (rowState & (1u | 2u)) == 0;
}

bool IsRowStateName(std::string_view name) {
    return SameIgnoringAsciiCase(name, "RowState");
}

unsigned ReadRowState(const pugi::xml_attribute& attr, std::size_t rowNumber) {
    unsigned state = 0;
    // Read as unsigned, so a minus sign is refused.
    if (!ParseWhole(std::string_view(attr.value()), state)) {
        Fail(RowWhere(rowNumber) + "的RowState" + Quoted(attr.value()) + "无效");
    }
    return state;
}

// Reads the current rows and widens each string field to its longest value.
PacketRows ReadRows(const pugi::xml_node& rowData, DeclaredFields& fields) {
    std::vector<FieldDef>& defs = fields.defs;
    PacketRows rows(defs.size());
    // Keeps a reference to defs and views of the field names, so until the rows are read defs must
    // not grow and no name may change; only widths are altered below.
    FieldIndex index(defs);
    std::vector<std::size_t> stringFields;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].type == FieldType::String) stringFields.push_back(i);
    }
    std::vector<std::size_t> longest(defs.size(), 0);
    std::vector<bool> assigned(defs.size());
    std::vector<Value> row;
    std::size_t rowNumber = 0;
    for (pugi::xml_node node = rowData.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "ROW") != 0) {
            Fail("ROWDATA中出现了未知元素" + Quoted(node.name()));
        }
        // Counts every ROW, those left out of the result too, so that messages give the position
        // in the packet, starting from 1.
        ++rowNumber;
        row.assign(defs.size(), Value());  // keeps the storage of a row left out before
        std::fill(assigned.begin(), assigned.end(), false);
        bool hasRowState = false;
        unsigned rowState = 0;
        // Restarts for each row. With fields A, B, C and a row holding A and C, A matches at 0; C
        // misses at 1, is found in the hash map as 2, and the cursor moves to 3.
        std::size_t cursor = 0;
        for (pugi::xml_attribute attr = node.first_attribute(); attr;
             attr = attr.next_attribute()) {
            std::string_view name = attr.name();
            int i = index.Find(name, cursor);
            // Declared fields are looked up first: a field itself named RowState is read as data,
            // not as flags.
            if (i < 0) {
                if (!IsRowStateName(name)) {
                    Fail(RowWhere(rowNumber) + "的属性" + Quoted(name) + "不是已声明的字段");
                }
                if (hasRowState) Fail(RowWhere(rowNumber) + "的RowState出现了两次");
                hasRowState = true;
                rowState = ReadRowState(attr, rowNumber);
                continue;
            }
            if (assigned[i]) {
                Fail(RowWhere(rowNumber) + "的字段" + Quoted(name) + "出现了两次");
            }
            assigned[i] = true;
            row[i] =
                ReadValue(defs[i], *fields.types[i], std::string_view(attr.value()), rowNumber);
        }
        // Decided only after every attribute has been read, so a bad value refuses the packet even
        // in a row that is left out. Such a row does not widen any field.
        if (!IsCurrentRow(rowState)) continue;
        for (std::size_t i : stringFields) {
            if (auto text = std::get_if<std::string>(&row[i])) {
                // Lengths are in UTF-8 bytes, not characters: "数据" counts as 6.
                longest[i] = std::max(longest[i], text->size());
            }
        }
        rows.AddRow(row);
    }
    for (std::size_t i : stringFields) defs[i].width = FittedWidth(defs[i].width, longest[i]);
    return rows;
}

}  // namespace
}  // namespace packet

Packet ReadPacket(std::string_view xml) {
    CompactPacket compact = ReadCompactPacket(xml);
    Packet packet;
    packet.fields = std::move(compact.fields);
    packet.params = std::move(compact.params);
    packet.rows.reserve(compact.rows.RowCount());
    // Both forms of the rows are in memory until this returns; ReadCompactPacket avoids the
    // second.
    for (std::size_t r = 0; r < compact.rows.RowCount(); ++r)
        packet.rows.push_back(compact.rows.RowValues(r));
    return packet;
}

CompactPacket ReadCompactPacket(std::string_view xml) {
    using namespace packet;
    // A packet the scanner reads gives what the parser gives; any other, or any failure on the
    // way, is read by the parser alone, which words the failure.
    try {
        // Header checks in the scanner can throw as well as give nothing. An unsupported encoding,
        // for instance, throws here, is caught, and throws again from ParserEncoding below,
        // outside the try. Exceptions other than EDatabaseError pass through.
        if (std::optional<CompactPacket> scanned = packet::ReadPacketScanningRows(xml))
            return std::move(*scanned);
    } catch (const EDatabaseError&) {
    }
    const pugi::xml_encoding encoding = ParserEncoding(xml);
    std::string_view reference;
    // Has to come before parsing, after which the references are already decoded and can no longer
    // be told apart.
    if (FindBadCharacterReference(xml, reference)) {
        Fail("字符引用" + Quoted(reference) + "不是有效的XML字符");
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, encoding);
    if (!parsed) {
        Fail(std::string("XML无法解析（") + parsed.description() + "，位置 " +
             std::to_string(parsed.offset) + "）");
    }
    pugi::xml_node root = SingleChild(doc, "DATAPACKET");
    // SingleChild refuses only a second DATAPACKET; an element of another name beside it is caught
    // here.
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && node != root) {
            Fail("DATAPACKET之外还有元素" + Quoted(node.name()));
        }
    }
    pugi::xml_node metadata = SingleChild(root, "METADATA");
    DeclaredFields fields = ReadFieldDefs(SingleChild(metadata, "FIELDS"));
    CompactPacket packet;
    packet.params = ReadParams(OptionalChild(metadata, "PARAMS"));
    packet.rows = ReadRows(SingleChild(root, "ROWDATA"), fields);
    // Moved out last, as ReadRows both looks fields up in defs and adjusts their widths.
    packet.fields = std::move(fields.defs);
    return packet;
}

}  // namespace platform
