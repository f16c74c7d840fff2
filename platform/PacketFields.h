#pragma once
// What both ways of reading a data packet share, the parser's and the row scanner's: the fields a
// packet declares with their types, the elements of its header, and how a malformed packet is
// refused. Only the packet reader and the row scanner include it.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/XmlPacket.h"

namespace platform::packet {

// Raises EDatabaseError: the packet is malformed, as detail says.
[[noreturn]] void Fail(std::string_view detail);

// A whole number in decimal that starts at first: the end of its digits, or nullptr when none
// start there or the number does not fit Number.
template <typename Number>
inline const char* ReadWholeAt(const char* first, const char* last, Number& value) {
    const auto [stop, error] = std::from_chars(first, last, value);
    return error == std::errc() ? stop : nullptr;
}

// The same reading of a whole text, nothing around the number.
template <typename Number>
inline bool ParseWhole(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const char* stop = ReadWholeAt(text.data(), end, value);
    return stop != nullptr && stop == end;
}

// A field type of the format that loads without loss into a field here: the field type, and for
// whole numbers the range the declared type allows.
struct TypeMapping {
    std::string_view name;
    FieldType type;
    std::int64_t least = 0;
    std::int64_t most = 0;
};

// The fields of a packet, each with the type mapping it was declared with.
struct DeclaredFields {
    std::vector<FieldDef> defs;
    std::vector<const TypeMapping*> types;
};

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

// Whether xml holds a character reference to what XML cannot carry; reference is then set to it.
bool FindBadCharacterReference(std::string_view xml, std::string_view& reference);
// The FIELD elements of FIELDS, and the PARAMS attributes kept from params (which may be empty).
DeclaredFields ReadFieldDefs(const pugi::xml_node& fieldsNode);
std::vector<PacketAttribute> ReadParams(const pugi::xml_node& params);
// The one child element of that name: none (an empty node) or refused when there are more.
pugi::xml_node OptionalChild(const pugi::xml_node& parent, const char* name);
// The same, refused when there is none.
pugi::xml_node SingleChild(const pugi::xml_node& parent, const char* name);
// The parser's encoding for the packet's declaration; refused for an encoding not read here.
pugi::xml_encoding ParserEncoding(std::string_view xml);

}  // namespace platform::packet
