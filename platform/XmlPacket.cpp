// Platform stand-in: the client dataset's XML data packet.
#include "platform/XmlPacket.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <system_error>
#include <unordered_map>

#include "platform/Errors.h"
#include "platform/QuotedName.h"
#include "platform/XmlName.h"

namespace platform {

namespace {

constexpr std::string_view kMalformed = "数据包格式错误：";

[[noreturn]] void Fail(std::string_view detail) {
    std::string message(kMalformed);
    message += detail;
    throw EDatabaseError(message);
}

bool ParseFieldType(std::string_view text, FieldType& type) {
    if (text == "string") {
        type = FieldType::String;
    } else if (text == "i4") {
        type = FieldType::Int32;
    } else if (text == "i8") {
        type = FieldType::Int64;
    } else if (text == "r8") {
        type = FieldType::Float;
    } else {
        return false;
    }
    return true;
}

template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseDouble(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end;
}

// A character reference to something XML cannot carry: NUL, a surrogate or a code point beyond
// Unicode. The parser would decode NUL into the end of the value, cutting it short, and wrap or
// mis-encode the others; such a packet is refused instead. Only the forms the parser decodes
// count: "&#" decimal digits ";" and "&#x" hex digits ";".
bool FindBadCharacterReference(std::string_view xml, std::string_view& reference) {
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
                digit = c - '0';
            } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                digit = (c | 0x20) - 'a' + 10;
            }
            if (digit < 0) break;
            if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + std::uint32_t(digit);
        }
        if (i == digitsStart || i == xml.size() || xml[i] != ';') continue;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            reference = xml.substr(at, i + 1 - at);
            return true;
        }
    }
    return false;
}

// Control characters would be normalised to blanks by an XML reader unless written as
// character references.
void AppendEscaped(std::string& out, std::string_view text) {
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const char* replacement = nullptr;
        char numeric[8];
        switch (*p) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            case '"':
                replacement = "&quot;";
                break;
            case '\'':
                replacement = "&apos;";
                break;
            default:
                if (static_cast<unsigned char>(*p) < 0x20) {
                    std::snprintf(numeric, sizeof numeric, "&#%d;", *p);
                    replacement = numeric;
                }
                break;
        }
        if (replacement == nullptr) continue;
        out.append(run, p);
        out += replacement;
        run = p + 1;
    }
    out.append(run, end);
}

void AppendDouble(std::string& out, double value) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;  // 32 characters always hold the shortest form of a double
    out.append(buffer, ptr);
}

template <typename Integer>
void AppendInteger(std::string& out, Integer value) {
    char buffer[24];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, ptr);
}

[[noreturn]] void FailWrite(const FieldDef& def, const char* what) {
    throw EDatabaseError("无法写入数据包：字段" + Quoted(def.name) + what);
}

// Writes the attribute value text of one non-null value; lossless conversions between kinds are
// allowed, anything else would produce a packet that cannot be read back.
void AppendValue(std::string& out, const FieldDef& def, const Value& value) {
    switch (def.type) {
        case FieldType::String:
            if (auto text = std::get_if<std::string>(&value)) {
                // XML has no way to write NUL; a reader would stop the value there.
                if (text->find('\0') != std::string::npos) FailWrite(def, "的文本含有NUL字符");
                AppendEscaped(out, *text);
            } else if (auto whole = std::get_if<std::int64_t>(&value)) {
                AppendInteger(out, *whole);
            } else {
                AppendDouble(out, std::get<double>(value));
            }
            return;
        case FieldType::Int32:
        case FieldType::Int64: {
            std::int64_t whole = 0;
            if (auto integer = std::get_if<std::int64_t>(&value)) {
                whole = *integer;
            } else if (auto real = std::get_if<double>(&value)) {
                // 2^63 itself is not representable, hence the strict upper bound.
                if (!(*real >= -0x1p63 && *real < 0x1p63) ||
                    static_cast<double>(static_cast<std::int64_t>(*real)) != *real) {
                    FailWrite(def, "的值不是整数");
                }
                whole = static_cast<std::int64_t>(*real);
            } else {
                FailWrite(def, "是数值字段，不能写入文本");
            }
            if (def.type == FieldType::Int32 &&
                (whole < std::numeric_limits<std::int32_t>::min() ||
                 whole > std::numeric_limits<std::int32_t>::max())) {
                FailWrite(def, "的值超出32位整数范围");
            }
            AppendInteger(out, whole);
            return;
        }
        case FieldType::Float:
            if (auto real = std::get_if<double>(&value)) {
                AppendDouble(out, *real);
            } else if (auto integer = std::get_if<std::int64_t>(&value)) {
                AppendDouble(out, static_cast<double>(*integer));
            } else {
                FailWrite(def, "是数值字段，不能写入文本");
            }
            return;
    }
}

// Maps ROW attribute names to field indexes. Rows are normally written in field order, so the
// field after the previous match is tried before the hash map.
class FieldIndex {
public:
    explicit FieldIndex(const std::vector<FieldDef>& fields) : fields_(fields) {
        byName_.reserve(fields.size() * 2);
        for (std::size_t i = 0; i < fields.size(); ++i) byName_.emplace(fields[i].name, int(i));
    }
    // -1 when no field has this name.
    int Find(std::string_view name, std::size_t& cursor) const {
        if (cursor < fields_.size() && fields_[cursor].name == name) return int(cursor++);
        auto it = byName_.find(name);
        if (it == byName_.end()) return -1;
        cursor = std::size_t(it->second) + 1;
        return it->second;
    }
    bool Contains(std::string_view name) const { return byName_.count(name) != 0; }

private:
    const std::vector<FieldDef>& fields_;
    std::unordered_map<std::string_view, int> byName_;
};

std::vector<FieldDef> ReadFieldDefs(const pugi::xml_node& fieldsNode) {
    std::vector<FieldDef> fields;
    std::unordered_map<std::string_view, int> seen;
    for (pugi::xml_node node = fieldsNode.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "FIELD") != 0) {
            Fail("FIELDS中出现了未知元素" + Quoted(node.name()));
        }
        pugi::xml_attribute nameAttr = node.attribute("attrname");
        if (!nameAttr) Fail("FIELD缺少attrname属性");
        FieldDef def;
        def.name = nameAttr.value();
        if (!IsXmlName(def.name)) Fail("字段名" + Quoted(def.name) + "无效");
        pugi::xml_attribute typeAttr = node.attribute("fieldtype");
        if (!typeAttr) Fail("字段" + Quoted(def.name) + "缺少fieldtype属性");
        if (!ParseFieldType(typeAttr.value(), def.type)) {
            Fail("字段" + Quoted(def.name) + "的类型" + Quoted(typeAttr.value()) + "未知");
        }
        if (pugi::xml_attribute widthAttr = node.attribute("WIDTH")) {
            int width = 0;
            if (!ParseWhole(widthAttr.value(), width) || width < 0) {
                Fail("字段" + Quoted(def.name) + "的宽度" + Quoted(widthAttr.value()) + "无效");
            }
            if (def.type == FieldType::String) def.width = width;
        }
        fields.push_back(std::move(def));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen.emplace(fields[i].name, int(i)).second) {
            Fail("字段名" + Quoted(fields[i].name) + "重复");
        }
    }
    return fields;
}

Value ReadValue(const FieldDef& def, const char* text, std::size_t rowNumber) {
    std::string_view view(text);
    auto bad = [&]() {
        Fail("第" + std::to_string(rowNumber) + "行字段" + Quoted(def.name) + "的值" +
             Quoted(view) + "不是有效的" + FieldTypeName(def.type) + "值");
    };
    switch (def.type) {
        case FieldType::String:
            return Value(std::in_place_type<std::string>, view);
        case FieldType::Int32: {
            std::int32_t whole = 0;
            if (!ParseWhole(view, whole)) bad();
            return Value(std::int64_t{whole});
        }
        case FieldType::Int64: {
            std::int64_t whole = 0;
            if (!ParseWhole(view, whole)) bad();
            return Value(whole);
        }
        case FieldType::Float: {
            double real = 0;
            if (!ParseDouble(view, real)) bad();
            return Value(real);
        }
    }
    return Value();
}

std::vector<std::vector<Value>> ReadRows(const pugi::xml_node& rowData,
                                         const std::vector<FieldDef>& fields) {
    std::vector<std::vector<Value>> rows;
    FieldIndex index(fields);
    std::vector<bool> assigned(fields.size());
    std::size_t rowNumber = 0;
    for (pugi::xml_node node = rowData.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "ROW") != 0) {
            Fail("ROWDATA中出现了未知元素" + Quoted(node.name()));
        }
        ++rowNumber;
        std::vector<Value> row(fields.size());
        std::fill(assigned.begin(), assigned.end(), false);
        std::size_t cursor = 0;
        for (pugi::xml_attribute attr = node.first_attribute(); attr;
             attr = attr.next_attribute()) {
            std::string_view name = attr.name();
            int i = index.Find(name, cursor);
            if (i < 0) {
                // Change-log flag of packets written with pending changes; it carries no value.
                if (name == "RowState") continue;
                Fail("第" + std::to_string(rowNumber) + "行的属性" + Quoted(name) +
                     "不是已声明的字段");
            }
            if (assigned[i]) {
                Fail("第" + std::to_string(rowNumber) + "行的字段" + Quoted(name) + "出现了两次");
            }
            assigned[i] = true;
            row[i] = ReadValue(fields[i], attr.value(), rowNumber);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

pugi::xml_node SingleChild(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node found;
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || std::strcmp(node.name(), name) != 0) continue;
        if (found) Fail(std::string("元素") + name + "出现了多次");
        found = node;
    }
    if (!found) Fail(std::string("缺少") + name + "元素");
    return found;
}

}  // namespace

const char* FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::String:
            return "string";
        case FieldType::Int32:
            return "i4";
        case FieldType::Int64:
            return "i8";
        case FieldType::Float:
            return "r8";
    }
    return "string";
}

Packet ReadPacket(std::string_view xml) {
    std::string_view reference;
    if (FindBadCharacterReference(xml, reference)) {
        Fail("字符引用" + Quoted(reference) + "不是有效的XML字符");
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        Fail(std::string("XML无法解析（") + parsed.description() + "，位置 " +
             std::to_string(parsed.offset) + "）");
    }
    pugi::xml_node root = SingleChild(doc, "DATAPACKET");
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && node != root) {
            Fail("DATAPACKET之外还有元素" + Quoted(node.name()));
        }
    }
    pugi::xml_node metadata = SingleChild(root, "METADATA");
    Packet packet;
    packet.fields = ReadFieldDefs(SingleChild(metadata, "FIELDS"));
    packet.rows = ReadRows(SingleChild(root, "ROWDATA"), packet.fields);
    return packet;
}

std::string WritePacket(const Packet& packet) {
    PacketWriter writer(packet.fields);
    for (const auto& row : packet.rows) writer.AddRow(row);
    return writer.Finish();
}

PacketWriter::PacketWriter(std::vector<FieldDef> fields) : fields_(std::move(fields)) {
    std::unordered_map<std::string_view, int> seen;
    for (const FieldDef& def : fields_) {
        if (!IsXmlName(def.name)) {
            throw EDatabaseError("无法写入数据包：字段名" + Quoted(def.name) + "无效");
        }
        if (!seen.emplace(def.name, 0).second) {
            throw EDatabaseError("无法写入数据包：字段名" + Quoted(def.name) + "重复");
        }
    }
    // The text starts with the header, so that Finish only appends the tail.
    rows_ =
        "<?xml version=\"1.0\" standalone=\"yes\"?>"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const FieldDef& def : fields_) {
        rows_ += "<FIELD attrname=\"";
        rows_ += def.name;
        rows_ += "\" fieldtype=\"";
        rows_ += FieldTypeName(def.type);
        rows_ += '"';
        if (def.type == FieldType::String && def.width > 0) {
            rows_ += " WIDTH=\"";
            AppendInteger(rows_, def.width);
            rows_ += '"';
        }
        rows_ += "/>";
    }
    rows_ += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
}

void PacketWriter::AddRow(const std::vector<Value>& row) {
    if (row.size() != fields_.size()) {
        throw EDatabaseError("无法写入数据包：行有" + std::to_string(row.size()) + "个值，字段有" +
                             std::to_string(fields_.size()) + "个");
    }
    const std::size_t rowStart = rows_.size();
    try {
        rows_ += "<ROW";
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (IsNull(row[i])) continue;
            rows_ += ' ';
            rows_ += fields_[i].name;
            rows_ += "=\"";
            AppendValue(rows_, fields_[i], row[i]);
            rows_ += '"';
        }
        rows_ += "/>";
    } catch (...) {
        rows_.resize(rowStart);  // a refused row leaves no half-written element behind
        throw;
    }
}

std::string PacketWriter::Finish() {
    rows_ += "</ROWDATA></DATAPACKET>";
    fields_.clear();
    return std::move(rows_);
}

}  // namespace platform
