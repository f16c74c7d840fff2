// Platform stand-in: the client dataset's XML data packet.
#include "platform/XmlPacket.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <system_error>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>

#include "platform/AsciiCase.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/PacketEncoding.h"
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

template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool IsWellFormedUtf8(std::string_view text) {
    std::size_t badOffset = 0;
    return platform::IsValidUtf8(text, badOffset);
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
static_assert(FLT_EVAL_METHOD == 0, "doubles are computed in double precision");

// Whether the eight bytes at p are all decimal digits; if so, the number they write. The bytes
// are taken as one word whose lowest byte is p[0], and combined in pairs, fours and eights.
bool ReadEightDigits(const char* p, std::uint64_t& number) {
    if constexpr (std::endian::native != std::endian::little) return false;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Each byte is 0x30..0x39: its high half is 3, and adding 6 keeps it so.
    if (((word & 0xF0F0F0F0F0F0F0F0u) |
         (((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) != 0x3333333333333333u)
        return false;
    word -= 0x3030303030303030u;
    word = ((word & 0x0F0F0F0F0F0F0F0Fu) * (1 + (10u << 8))) >> 8;
    word = ((word & 0x00FF00FF00FF00FFu) * (1 + (100u << 16))) >> 16;
    word = ((word & 0x0000FFFF0000FFFFu) * (1 + (10000ull << 32))) >> 32;
    number = word;
    return true;
}

// Reads the decimal digits from p on into digits (which wraps beyond 19 of them); gives the end.
// The number is kept in a local: written through the reference it would go to memory after each
// digit, as a char read might alias it.
inline const char* ReadDigits(const char* p, const char* end, std::uint64_t& digits) {
    std::uint64_t number = digits;
    std::uint64_t eight = 0;
    while (end - p >= 8 && ReadEightDigits(p, eight)) {
        number = number * 100000000u + eight;
        p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p - '0') < 10)
        number = number * 10 + std::uint64_t(*p++ - '0');
    digits = number;
    return p;
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// Powers of ten that the x87 extended format holds exactly (5^27 < 2^64).
constexpr long double kExactExtendedPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// Digits beyond 2^53 (the shortest form of most quantities has 17): divided in the 64-bit
// extended format, one correct rounding, then rounded again to double. The second rounding goes
// wrong only where the first landed exactly halfway between two doubles; that case is left to
// from_chars.
bool DivideExtended(std::uint64_t digits, std::size_t fraction, double& value) {
    if (fraction >= std::size(kExactExtendedPowersOfTen)) return false;
    const long double quotient =
        static_cast<long double>(digits) / kExactExtendedPowersOfTen[fraction];
    std::uint64_t significand;  // the first eight bytes of the format, integer bit included
    std::memcpy(&significand, &quotient, sizeof significand);
    if ((significand & 0x7FFu) == 0x400u) return false;
    value = static_cast<double>(quotient);
    return true;
}
#else
bool DivideExtended(std::uint64_t, std::size_t, double&) {
    return false;
}
#endif

// The usual form of a stored quantity, [-]digits[.digits] without exponent, at most 19 digits.
// Up to 2^53 the digits and the power of ten are both exact doubles, so one division rounds
// correctly and gives what from_chars gives. False leaves the text to from_chars.
bool ParseShortDecimal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    const char* first = p;
    p = ReadDigits(p, end, digits);
    std::size_t count = std::size_t(p - first);
    if (count == 0) return false;
    std::size_t fraction = 0;
    if (p != end && *p == '.') {
        const char* point = ++p;
        p = ReadDigits(p, end, digits);
        fraction = std::size_t(p - point);
        if (fraction == 0) return false;
        count += fraction;
    }
    if (p != end || count > 19) return false;
    double real = 0;
    if (digits <= (std::uint64_t(1) << 53) && fraction < std::size(kExactPowersOfTen)) {
        real = static_cast<double>(digits);
        if (fraction != 0) real /= kExactPowersOfTen[fraction];
    } else if (!DivideExtended(digits, fraction, real)) {
        return false;
    }
    value = negative ? -real : real;
    return true;
}

bool ParseDouble(std::string_view text, double& value) {
    if (ParseShortDecimal(text, value)) return true;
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

// ---- Writing the rows ----
// A row's text is written straight into the writer's buffer, which the caller has made large
// enough: at most 6 bytes for each byte of a text ("&quot;"), 32 for a number.

constexpr std::size_t kNumberRoom = 32;   // the longest shortest form of a double is 24 bytes
constexpr std::size_t kEscapeSlack = 16;  // see PutEscaped

char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The reference of a byte XML cannot carry as it stands in an attribute value: markup,
// quotes, and the control characters, which a reader would otherwise turn into blanks.
// Returns nullptr for NUL, which XML has no way to write.
char* PutReference(char* out, unsigned char byte) {
    switch (byte) {
        case '&':
            return Put(out, "&amp;");
        case '<':
            return Put(out, "&lt;");
        case '>':
            return Put(out, "&gt;");
        case '"':
            return Put(out, "&quot;");
        case '\'':
            return Put(out, "&apos;");
        case 0:
            return nullptr;
        default:
            *out++ = '&';
            *out++ = '#';
            if (byte >= 10) *out++ = char('0' + byte / 10);
            *out++ = char('0' + byte % 10);
            *out++ = ';';
            return out;
    }
}

// Whether a byte must be written as a reference: all of them below 0x20, and & < > " '.
constexpr bool NeedsReference(unsigned char byte) {
    return byte < 0x20 || byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\'';
}

#if defined(__SSE2__)
// The bytes of a block of sixteen that need a reference, as a bit mask. Bytes from 0x80 compare
// below 0x20 as signed bytes, hence the mask.
inline unsigned ReferenceStops(__m128i bytes) {
    const __m128i control = _mm_andnot_si128(_mm_cmplt_epi8(bytes, _mm_setzero_si128()),
                                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
    __m128i markup = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'));
    markup = _mm_or_si128(markup, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
    markup = _mm_or_si128(markup, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')));
    markup = _mm_or_si128(markup, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    markup = _mm_or_si128(markup, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(control, markup)));
}
#endif

// Writes text as an attribute value at out; nullptr when the text holds a NUL. beyondAscii
// tells whether any byte is 0x80 or above, the only texts that need the UTF-8 check. out has
// room for kEscapeSlack bytes beyond the escaped text: a block is stored whole before it is
// known how much of it stands.
char* PutEscaped(char* out, std::string_view text, bool& beyondAscii) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    bool high = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time: copied whole, then the copy is kept up to the first byte that
    // needs a reference.
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stops = ReferenceStops(bytes);
        high = high || _mm_movemask_epi8(bytes) != 0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        if (stops == 0) {
            p += 16;
            out += 16;
            continue;
        }
        const int clean = __builtin_ctz(stops);
        p += clean;
        out = PutReference(out + clean, *p++);
        if (out == nullptr) return nullptr;
    }
    // The last few bytes (most texts here are shorter than a block) as one block padded with
    // zeros, which count only where they are the text's own.
    if (p != end) {
        const std::size_t rest = std::size_t(end - p);
        alignas(16) unsigned char block[16] = {};
        std::memcpy(block, p, rest);
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const unsigned stops = ReferenceStops(bytes) & ((1u << rest) - 1);
        high = high || _mm_movemask_epi8(bytes) != 0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        if (stops == 0) {
            beyondAscii = high;
            return out + rest;
        }
        const int clean = __builtin_ctz(stops);
        p += clean;
        out += clean;
    }
#endif
    for (; p != end; ++p) {
        const unsigned char byte = *p;
        high = high || byte >= 0x80;
        if (!NeedsReference(byte)) {
            *out++ = char(byte);
        } else if ((out = PutReference(out, byte)) == nullptr) {
            return nullptr;
        }
    }
    beyondAscii = high;
    return out;
}

char* PutDouble(char* out, double value) {
    return WriteShortestDouble(out, value);
}

char* PutInteger(char* out, std::int64_t value) {
    return std::to_chars(out, out + kNumberRoom, value).ptr;
}

// The room one non-null cell's text may take.
std::size_t CellRoom(const PacketCell& cell) {
    if (cell.kind() == PacketCell::Kind::Text) return 6 * cell.text().size() + kEscapeSlack;
    return kNumberRoom;
}

// Writes the attribute value text of one non-null cell; lossless conversions between kinds are
// allowed, anything else would produce a packet that cannot be read back.
char* PutCell(char* out, const FieldDef& def, const PacketCell& cell) {
    using Kind = PacketCell::Kind;
    switch (def.type) {
        case FieldType::String:
            if (cell.kind() == Kind::Text) {
                bool beyondAscii = false;
                char* end = PutEscaped(out, cell.text(), beyondAscii);
                if (end == nullptr) FailWrite(def, "的文本含有NUL字符");
                if (beyondAscii && !IsWellFormedUtf8(cell.text()))
                    FailWrite(def, "的文本不是有效的UTF-8文本");
                return end;
            } else if (cell.kind() == Kind::Whole) {
                return PutInteger(out, cell.whole());
            } else {
                return PutDouble(out, cell.real());
            }
        case FieldType::Int32:
        case FieldType::Int64: {
            std::int64_t whole = 0;
            if (cell.kind() == Kind::Whole) {
                whole = cell.whole();
            } else if (cell.kind() == Kind::Real) {
                const double real = cell.real();
                // 2^63 itself is not representable, hence the strict upper bound.
                if (!(real >= -0x1p63 && real < 0x1p63) ||
                    static_cast<double>(static_cast<std::int64_t>(real)) != real) {
                    FailWrite(def, "的值不是整数");
                }
                whole = static_cast<std::int64_t>(real);
            } else {
                FailWrite(def, "是数值字段，不能写入文本");
            }
            if (def.type == FieldType::Int32 &&
                (whole < std::numeric_limits<std::int32_t>::min() ||
                 whole > std::numeric_limits<std::int32_t>::max())) {
                FailWrite(def, "的值超出32位整数范围");
            }
            return PutInteger(out, whole);
        }
        case FieldType::Float:
            if (cell.kind() == Kind::Real) {
                return PutDouble(out, cell.real());
            } else if (cell.kind() == Kind::Whole) {
                return PutDouble(out, static_cast<double>(cell.whole()));
            } else {
                FailWrite(def, "是数值字段，不能写入文本");
            }
    }
    return out;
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

// ---- Reading ----

// A field type of the format that loads without loss into a field here: the field type, and for
// whole numbers the range the declared type allows.
struct TypeMapping {
    std::string_view name;
    FieldType type;
    std::int64_t least = 0;
    std::int64_t most = 0;
};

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

// The fields of a packet, each with the type mapping it was declared with.
struct DeclaredFields {
    std::vector<FieldDef> defs;
    std::vector<const TypeMapping*> types;
};

// Text the packet hands on must be UTF-8. The place is named only when the text fails, so that
// checking every value costs no message text.
template <typename Where>
void CheckUtf8(std::string_view text, const Where& where) {
    std::size_t badOffset = 0;
    if (!platform::IsValidUtf8(text, badOffset)) {
        Fail(where() + "不是有效的UTF-8文本（第" + std::to_string(badOffset + 1) + "个字节）");
    }
}

std::string FieldWhere(const FieldDef& def) {
    return def.name.empty() ? std::string("字段") : "字段" + Quoted(def.name);
}

void ReadWidth(FieldDef& def, const pugi::xml_attribute& attr) {
    int width = 0;
    if (!ParseWhole(std::string_view(attr.value()), width) || width < 0) {
        Fail(FieldWhere(def) + "的宽度" + Quoted(attr.value()) + "无效");
    }
    if (def.type == FieldType::String) def.width = width;
}

// One FIELD element. The three attributes used here are matched ignoring case, as writers
// elsewhere spell WIDTH in lower case; the others are kept as they stand.
void ReadFieldDef(const pugi::xml_node& node, FieldDef& def, const TypeMapping*& mapping) {
    pugi::xml_attribute nameAttr, typeAttr, widthAttr;
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        const std::string_view name = attr.name();
        pugi::xml_attribute* known = SameIgnoringAsciiCase(name, "attrname")    ? &nameAttr
                                     : SameIgnoringAsciiCase(name, "fieldtype") ? &typeAttr
                                     : SameIgnoringAsciiCase(name, "WIDTH")     ? &widthAttr
                                                                                : nullptr;
        if (known) {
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

DeclaredFields ReadFieldDefs(const pugi::xml_node& fieldsNode) {
    DeclaredFields fields;
    for (pugi::xml_node node = fieldsNode.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "FIELD") != 0) {
            Fail("FIELDS中出现了未知元素" + Quoted(node.name()));
        }
        FieldDef def;
        const TypeMapping* mapping = nullptr;
        ReadFieldDef(node, def, mapping);
        fields.defs.push_back(std::move(def));
        fields.types.push_back(mapping);
    }
    std::unordered_map<std::string_view, int> seen;
    for (std::size_t i = 0; i < fields.defs.size(); ++i) {
        if (!seen.emplace(fields.defs[i].name, int(i)).second) {
            Fail("字段名" + Quoted(fields.defs[i].name) + "重复");
        }
    }
    return fields;
}

// PARAMS attributes that describe a change log. The rows read are the current ones without their
// log, so a re-save that kept these would describe rows it no longer holds.
bool DescribesChangeLog(std::string_view name) {
    return SameIgnoringAsciiCase(name, "CHANGE_LOG") ||
           SameIgnoringAsciiCase(name, "DATASET_DELTA");
}

std::vector<PacketAttribute> ReadParams(const pugi::xml_node& params) {
    std::vector<PacketAttribute> kept;
    if (!params) return kept;
    for (pugi::xml_attribute attr = params.first_attribute(); attr; attr = attr.next_attribute()) {
        const std::string_view name = attr.name();
        for (const PacketAttribute& other : kept) {
            if (other.name == name) Fail("PARAMS的属性" + Quoted(name) + "出现了两次");
        }
        CheckUtf8(name, [&] { return std::string("PARAMS的属性名"); });
        CheckUtf8(attr.value(), [&] { return std::string("PARAMS的属性" + Quoted(name)); });
        if (DescribesChangeLog(name)) continue;
        kept.push_back({std::string(name), attr.value()});
    }
    return kept;
}

std::string RowWhere(std::size_t rowNumber) {
    return "第" + std::to_string(rowNumber) + "行";
}

Value ReadValue(const FieldDef& def, const TypeMapping& mapping, std::string_view view,
                std::size_t rowNumber) {
    auto bad = [&]() {
        Fail(RowWhere(rowNumber) + "字段" + Quoted(def.name) + "的值" + Quoted(view) +
             "不是有效的" + std::string(mapping.name) + "值");
    };
    switch (def.type) {
        case FieldType::String:
            CheckUtf8(view, [&] {
                return std::string(RowWhere(rowNumber) + "字段" + Quoted(def.name) + "的值");
            });
            return Value(std::in_place_type<std::string>, view);
        case FieldType::Int32:
        case FieldType::Int64: {
            std::int64_t whole = 0;
            if (!ParseWhole(view, whole) || whole < mapping.least || whole > mapping.most) bad();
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

// A row's RowState flags, in packets saved with pending changes: 1 the original values of an
// edited row, 2 deleted, 4 inserted, 8 modified (the edited row's current values), combined as
// the change log needs. The current rows are those neither original nor deleted.
bool IsCurrentRow(unsigned rowState) {
    return (rowState & (1u | 2u)) == 0;
}

bool IsRowStateName(std::string_view name) {
    return SameIgnoringAsciiCase(name, "RowState");
}

unsigned ReadRowState(const pugi::xml_attribute& attr, std::size_t rowNumber) {
    unsigned state = 0;
    if (!ParseWhole(std::string_view(attr.value()), state)) {
        Fail(RowWhere(rowNumber) + "的RowState" + Quoted(attr.value()) + "无效");
    }
    return state;
}

// Reads the current rows and widens each string field to its longest value.
PacketRows ReadRows(const pugi::xml_node& rowData, DeclaredFields& fields) {
    std::vector<FieldDef>& defs = fields.defs;
    PacketRows rows(defs.size());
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
        ++rowNumber;
        row.assign(defs.size(), Value());  // keeps the storage of a row left out before
        std::fill(assigned.begin(), assigned.end(), false);
        bool hasRowState = false;
        unsigned rowState = 0;
        std::size_t cursor = 0;
        for (pugi::xml_attribute attr = node.first_attribute(); attr;
             attr = attr.next_attribute()) {
            std::string_view name = attr.name();
            int i = index.Find(name, cursor);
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
        if (!IsCurrentRow(rowState)) continue;
        for (std::size_t i : stringFields) {
            if (auto text = std::get_if<std::string>(&row[i])) {
                longest[i] = std::max(longest[i], text->size());
            }
        }
        rows.AddRow(row);
    }
    for (std::size_t i : stringFields) defs[i].width = FittedWidth(defs[i].width, longest[i]);
    return rows;
}

pugi::xml_node OptionalChild(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node found;
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || std::strcmp(node.name(), name) != 0) continue;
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
    return *encoding == PacketEncoding::Latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8;
}

// ---- Reading the rows without a document ----
// The rows of a packet as this platform writes them are read by a scanner straight from the text:
// through a document, a 39 MB packet costs a second copy of its text and some 60 MB of nodes
// before a single row is stored. The header (declaration, METADATA) still goes through the
// parser. Whatever the scanner does not know (comments, CDATA, a RowState, line breaks or '<' in
// a value, a single-quoted value, an attribute no field has, a value that does not fit its
// field, any other oddity) sends the whole packet the parser's way, which then gives the same
// rows or the same message.

bool IsXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsXmlBlank(text[at])) ++at;
    return at;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The entity or character reference at text[at] ('&') decoded onto out; false for any other.
bool DecodeReference(std::string_view text, std::size_t& at, std::string& out) {
    const std::size_t end = text.find(';', at);
    if (end == std::string_view::npos || end - at > 12) return false;
    const std::string_view name = text.substr(at + 1, end - at - 1);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : kEntities) {
        if (name == entity) {
            out += character;
            at = end + 1;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto parsed =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
        return false;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    AppendUtf8(out, code);
    at = end + 1;
    return true;
}

// The value of an attribute that starts after its opening quote at text[at]; at ends past the
// closing quote. A value without references is a view into text; one with references is decoded
// into scratch.
// The characters that end the plain run of an attribute value: its closing quote, a reference,
// and what the scanner leaves to the parser.
struct ValueStops {
    bool stop[256] = {};
    constexpr ValueStops() {
        for (unsigned char c : {'"', '&', '<', '\t', '\n', '\r'}) stop[c] = true;
    }
};
constexpr ValueStops kValueStops;

// The first value stop at or after i, or text.size(). Sixteen bytes are compared with every
// stop together. beyondAscii is set when a byte before the stop is 0x80 or more.
std::size_t FindValueStop(std::string_view text, std::size_t i, bool& beyondAscii) {
#if defined(__SSE2__)
    auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    while (text.size() - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(equal(bytes, '"'), equal(bytes, '&')), equal(bytes, '<')),
            _mm_or_si128(_mm_or_si128(equal(bytes, '\t'), equal(bytes, '\n')), equal(bytes, '\r')));
        const unsigned stops = unsigned(_mm_movemask_epi8(hits));
        const unsigned high = unsigned(_mm_movemask_epi8(bytes));
        if (stops != 0) {
            beyondAscii |= (high & (stops ^ (stops - 1))) != 0;  // the bytes up to the stop
            return i + std::size_t(std::countr_zero(stops));
        }
        beyondAscii |= high != 0;
        i += 16;
    }
#endif
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (kValueStops.stop[c]) break;
        beyondAscii |= c >= 0x80;
    }
    return i;
}

// beyondAscii: whether the value may hold bytes beyond ASCII (always so for a decoded one).
bool ScanAttributeValue(std::string_view text, std::size_t& at, std::string& scratch,
                        std::string_view& value, bool& beyondAscii) {
    const std::size_t begin = at;
    bool decoded = false;
    beyondAscii = false;
    std::size_t i = begin;
    for (;;) {
        const std::size_t run = i;
        i = FindValueStop(text, i, beyondAscii);
        if (decoded) scratch.append(text.substr(run, i - run));
        if (i >= text.size()) return false;
        const char c = text[i];
        if (c == '"') {
            value = decoded ? std::string_view(scratch) : text.substr(begin, i - begin);
            at = i + 1;
            return true;
        }
        if (c != '&') return false;
        if (!decoded) {
            scratch.assign(text.substr(begin, i - begin));
            decoded = true;
            beyondAscii = true;
        }
        if (!DecodeReference(text, i, scratch)) return false;
    }
}

// Whether a value read by the scanner fits its field the way ReadValue reads it. Text that is
// all ASCII needs no UTF-8 check.
bool ScanValue(const FieldDef& def, const TypeMapping& mapping, std::string_view text,
               bool beyondAscii, PacketRows& rows, PacketRows::Cell& cell) {
    switch (def.type) {
        case FieldType::String: {
            std::size_t badOffset = 0;
            if (beyondAscii && !platform::IsValidUtf8(text, badOffset)) return false;
            rows.SetText(cell, text);
            return true;
        }
        case FieldType::Int32:
        case FieldType::Int64: {
            std::int64_t whole = 0;
            if (!ParseWhole(text, whole) || whole < mapping.least || whole > mapping.most)
                return false;
            PacketRows::SetWhole(cell, whole);
            return true;
        }
        case FieldType::Float: {
            double real = 0;
            if (!ParseDouble(text, real)) return false;
            PacketRows::SetReal(cell, real);
            return true;
        }
    }
    return false;
}

// The start of one field's attribute, name="..., as the rows written here spell it; compared
// eight bytes at a time, the bytes past its end masked off.
class AttributeStart {
public:
    explicit AttributeStart(const std::string& name) : text_(name + "=\"") {
        const std::size_t count = (text_.size() + 7) / 8;
        std::string padded = text_, ones(text_.size(), '\xFF');
        padded.resize(count * 8, '\0');
        ones.resize(count * 8, '\0');
        words_.resize(count);
        masks_.resize(count);
        std::memcpy(words_.data(), padded.data(), count * 8);
        std::memcpy(masks_.data(), ones.data(), count * 8);
    }
    std::size_t size() const { return text_.size(); }
    bool At(std::string_view text, std::size_t at) const {
        const std::size_t left = text.size() - at;
        if (left < words_.size() * 8) return text.compare(at, text_.size(), text_) == 0;
        const char* here = text.data() + at;
        for (std::size_t k = 0; k < words_.size(); ++k) {
            std::uint64_t word;
            std::memcpy(&word, here + 8 * k, sizeof word);
            if ((word & masks_[k]) != words_[k]) return false;
        }
        return true;
    }

private:
    std::string text_;
    std::vector<std::uint64_t> words_, masks_;
};

// The ROW elements between <ROWDATA> and </ROWDATA>; false when the scanner cannot read them.
bool ScanRows(std::string_view text, DeclaredFields& fields, PacketRows& rows) {
    std::vector<FieldDef>& defs = fields.defs;
    const std::size_t fieldCount = defs.size();
    FieldIndex index(defs);
    std::vector<AttributeStart> starts;
    starts.reserve(fieldCount);
    for (const FieldDef& def : defs) starts.emplace_back(def.name);
    std::vector<std::size_t> longest(fieldCount, 0);
    std::string scratch;
    // Plain character tests in place of compare, which calls memcmp for two or four bytes.
    auto startsRow = [&](std::size_t at) {
        return text.size() - at >= 4 && text[at] == '<' && text[at + 1] == 'R' &&
               text[at + 2] == 'O' && text[at + 3] == 'W';
    };
    auto endsRow = [&](std::size_t at) {
        return text.size() - at >= 2 && text[at] == '/' && text[at + 1] == '>';
    };
    std::size_t at = SkipBlanks(text, 0);
    while (at < text.size()) {
        if (!startsRow(at)) return false;
        at += 4;
        PacketRows::Cell* row = rows.AddNullRow();
        std::size_t cursor = 0;
        for (;;) {
            const std::size_t blanks = SkipBlanks(text, at);
            if (endsRow(blanks)) {
                at = blanks + 2;
                break;
            }
            if (blanks == at) return false;  // attributes are set apart by blanks
            at = blanks;
            // Rows are normally written in field order: the next field's name is tried first.
            int i = -1;
            if (cursor < fieldCount && starts[cursor].At(text, at)) {
                at += starts[cursor].size();
                i = int(cursor++);
            } else {
                const std::size_t equals = text.find('=', at);
                if (equals == std::string_view::npos) return false;
                i = index.Find(text.substr(at, equals - at), cursor);
                if (equals + 1 >= text.size() || text[equals + 1] != '"') return false;
                at = equals + 2;
            }
            std::string_view value;
            bool beyondAscii = false;
            if (!ScanAttributeValue(text, at, scratch, value, beyondAscii)) return false;
            // Every value read is a cell that is no longer null: a second one is a repeat.
            if (i < 0 || row[i].kind() != PacketRows::Kind::Null) return false;
            if (!ScanValue(defs[i], *fields.types[i], value, beyondAscii, rows, row[i]))
                return false;
            if (defs[i].type == FieldType::String) longest[i] = std::max(longest[i], value.size());
        }
        at = SkipBlanks(text, at);
    }
    for (std::size_t i = 0; i < fieldCount; ++i)
        if (defs[i].type == FieldType::String)
            defs[i].width = FittedWidth(defs[i].width, longest[i]);
    return true;
}

// The packet read with its rows scanned; nothing when it must go the parser's way.
std::optional<CompactPacket> ReadPacketScanningRows(std::string_view xml) {
    if (ParserEncoding(xml) != pugi::encoding_utf8) return std::nullopt;
    constexpr std::string_view kOpen = "<ROWDATA>", kClose = "</ROWDATA>";
    const std::size_t open = xml.find(kOpen);
    const std::size_t close = xml.rfind(kClose);
    if (open == std::string_view::npos || close == std::string_view::npos ||
        close < open + kOpen.size())
        return std::nullopt;
    const std::string_view head = xml.substr(0, open + kOpen.size());
    const std::string_view tail = xml.substr(close);
    // Only the declaration may stand before the packet; no comment, CDATA or document type.
    if (head.find("<!") != std::string_view::npos) return std::nullopt;
    const std::size_t instruction = head.find("<?");
    if (instruction != std::string_view::npos &&
        (instruction > 3 || head.find("<?", instruction + 2) != std::string_view::npos))
        return std::nullopt;
    const std::size_t afterRows = SkipBlanks(tail, kClose.size());
    constexpr std::string_view kEnd = "</DATAPACKET>";
    if (tail.compare(afterRows, kEnd.size(), kEnd) != 0 ||
        SkipBlanks(tail, afterRows + kEnd.size()) != tail.size())
        return std::nullopt;

    std::string header(head);
    header += tail;
    // The packets of one query all carry the same header: the last few read are kept, parsed,
    // per thread.
    struct ParsedHeader {
        std::string text;
        DeclaredFields fields;
        std::vector<PacketAttribute> params;
    };
    constexpr std::size_t kKeptHeaders = 8;
    thread_local std::vector<ParsedHeader> kept;
    thread_local std::size_t nextSlot = 0;
    const ParsedHeader* known = nullptr;
    for (const ParsedHeader& candidate : kept)
        if (candidate.text == header) known = &candidate;
    if (!known) {
        std::string_view reference;
        if (FindBadCharacterReference(header, reference)) return std::nullopt;
        pugi::xml_document doc;
        if (!doc.load_buffer(header.data(), header.size(), pugi::parse_default,
                             pugi::encoding_utf8))
            return std::nullopt;
        pugi::xml_node root = SingleChild(doc, "DATAPACKET");
        for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_element && node != root) return std::nullopt;
        }
        pugi::xml_node metadata = SingleChild(root, "METADATA");
        ParsedHeader parsed;
        parsed.fields = ReadFieldDefs(SingleChild(metadata, "FIELDS"));
        parsed.params = ReadParams(OptionalChild(metadata, "PARAMS"));
        // The header's ROWDATA must be the one whose rows are scanned, and empty.
        const pugi::xml_node rowData = SingleChild(root, "ROWDATA");
        if (rowData.first_child()) return std::nullopt;
        parsed.text = std::move(header);
        if (kept.size() < kKeptHeaders) {
            kept.push_back(std::move(parsed));
            known = &kept.back();
        } else {
            kept[nextSlot] = std::move(parsed);
            known = &kept[nextSlot];
            nextSlot = (nextSlot + 1) % kKeptHeaders;
        }
    }
    DeclaredFields fields = known->fields;
    CompactPacket packet;
    packet.rows = PacketRows(fields.defs.size());
    if (!ScanRows(xml.substr(open + kOpen.size(), close - open - kOpen.size()), fields,
                  packet.rows))
        return std::nullopt;
    packet.params = known->params;
    packet.fields = std::move(fields.defs);
    return packet;
}

// ---- Writing ----

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
}

// Attributes kept from a packet must write back as they were read: names XML accepts, no clash
// with each other or with the ones the writer writes itself, text that is UTF-8 without NUL.
void CheckKeptAttributes(const std::vector<PacketAttribute>& attributes, const std::string& where,
                         std::initializer_list<std::string_view> written) {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const PacketAttribute& attr = attributes[i];
        bool clash = !IsXmlName(attr.name) || !IsWellFormedUtf8(attr.name);
        for (std::string_view own : written) clash = clash || SameIgnoringAsciiCase(attr.name, own);
        for (std::size_t j = 0; j < i; ++j) clash = clash || attributes[j].name == attr.name;
        if (clash) {
            throw EDatabaseError("无法写入数据包：" + where + "的属性名" + Quoted(attr.name) +
                                 "无效或重复");
        }
        if (attr.value.find('\0') != std::string::npos || !IsWellFormedUtf8(attr.value)) {
            throw EDatabaseError("无法写入数据包：" + where + "的属性" + Quoted(attr.name) +
                                 "的值含有NUL字符或不是有效的UTF-8文本");
        }
    }
}

}  // namespace

int FittedWidth(int declared, std::size_t longest) {
    const std::size_t most = std::size_t(std::numeric_limits<int>::max());
    return std::max({declared, int(std::min(longest, most)), 1});
}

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
    CompactPacket compact = ReadCompactPacket(xml);
    Packet packet;
    packet.fields = std::move(compact.fields);
    packet.params = std::move(compact.params);
    packet.rows.reserve(compact.rows.RowCount());
    for (std::size_t r = 0; r < compact.rows.RowCount(); ++r)
        packet.rows.push_back(compact.rows.RowValues(r));
    return packet;
}

CompactPacket ReadCompactPacket(std::string_view xml) {
    // A packet the scanner reads gives what the parser gives; any other, or any failure on the
    // way, is read by the parser alone, which words the failure.
    try {
        if (std::optional<CompactPacket> scanned = ReadPacketScanningRows(xml))
            return std::move(*scanned);
    } catch (const EDatabaseError&) {
    }
    const pugi::xml_encoding encoding = ParserEncoding(xml);
    std::string_view reference;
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
    packet.fields = std::move(fields.defs);
    return packet;
}

std::string WritePacket(const Packet& packet) {
    PacketWriter writer(packet.fields, packet.params);
    for (const auto& row : packet.rows) writer.AddRow(row);
    return writer.Finish();
}

PacketWriter::PacketWriter(std::vector<FieldDef> fields, std::vector<PacketAttribute> params)
    : fields_(std::move(fields)), params_(std::move(params)) {
    std::unordered_map<std::string_view, int> seen;
    for (const FieldDef& def : fields_) {
        if (!IsXmlName(def.name) || !IsWellFormedUtf8(def.name)) {
            throw EDatabaseError("无法写入数据包：字段名" + Quoted(def.name) + "无效");
        }
        if (!seen.emplace(def.name, 0).second) {
            throw EDatabaseError("无法写入数据包：字段名" + Quoted(def.name) + "重复");
        }
        CheckKeptAttributes(def.otherAttributes, "字段" + Quoted(def.name),
                            {"attrname", "fieldtype", "WIDTH"});
    }
    CheckKeptAttributes(params_, "PARAMS", {});
    longest_.assign(fields_.size(), 0);
    rowLengths_.assign(fields_.size(), 0);
}

void PacketWriter::FreeBytes::operator()(char* bytes) const noexcept {
    std::free(bytes);
}

char* PacketWriter::Reserve(std::size_t more) {
    if (rowsCapacity_ - rowsSize_ >= more) [[likely]]
        return rows_.get() + rowsSize_;
    const std::size_t capacity = std::max({rowsCapacity_ * 2, rowsSize_ + more, std::size_t{4096}});
    char* grown = static_cast<char*>(std::realloc(rows_.get(), capacity));
    if (grown == nullptr) throw std::bad_alloc();
    (void)rows_.release();
    rows_.reset(grown);
    rowsCapacity_ = capacity;
    return grown + rowsSize_;
}

void PacketWriter::AddRow(const std::vector<Value>& row) {
    AddCells(row.size(), [&row](std::size_t i) { return PacketCell::Of(row[i]); });
}

void PacketWriter::AddRowOfCells(std::span<const PacketCell> row) {
    AddCells(row.size(), [row](std::size_t i) -> const PacketCell& { return row[i]; });
}

template <typename CellAt>
void PacketWriter::AddCells(std::size_t count, const CellAt& cellAt) {
    if (count != fields_.size()) {
        throw EDatabaseError("无法写入数据包：行有" + std::to_string(count) + "个值，字段有" +
                             std::to_string(fields_.size()) + "个");
    }
    // Room for the whole row at once; the row counts as written only once it is complete, so
    // that a refused row leaves no half-written element behind.
    std::size_t room = 6;  // "<ROW" and "/>"
    for (std::size_t i = 0; i < count; ++i) {
        const PacketCell& cell = cellAt(i);  // a view for cells, a temporary for values
        if (cell.kind() != PacketCell::Kind::Null)
            room += fields_[i].name.size() + 4 + CellRoom(cell);
    }
    char* out = Put(Reserve(room), "<ROW");
    for (std::size_t i = 0; i < count; ++i) {
        rowLengths_[i] = 0;
        const PacketCell& cell = cellAt(i);  // a view for cells, a temporary for values
        if (cell.kind() == PacketCell::Kind::Null) continue;
        const FieldDef& def = fields_[i];
        *out++ = ' ';
        out = Put(out, def.name);
        *out++ = '=';
        *out++ = '"';
        char* const valueStart = out;
        out = PutCell(out, def, cell);
        if (def.type == FieldType::String) {
            // The value's own bytes, not its escaped form; numbers need no escaping.
            rowLengths_[i] = cell.kind() == PacketCell::Kind::Text ? cell.text().size()
                                                                   : std::size_t(out - valueStart);
        }
        *out++ = '"';
    }
    rowsSize_ = Put(out, "/>") - rows_.get();
    for (std::size_t i = 0; i < count; ++i) longest_[i] = std::max(longest_[i], rowLengths_[i]);
}

std::string PacketWriter::Finish() {
    // The header comes last, when the rows have shown how wide each string field must be.
    std::string header =
        "<?xml version=\"1.0\" standalone=\"yes\"?>"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldDef& def = fields_[i];
        header += "<FIELD attrname=\"";
        header += def.name;
        header += "\" fieldtype=\"";
        header += FieldTypeName(def.type);
        header += '"';
        if (def.type == FieldType::String) {
            header += " WIDTH=\"";
            AppendInteger(header, FittedWidth(def.width, longest_[i]));
            header += '"';
        }
        for (const PacketAttribute& attr : def.otherAttributes) {
            AppendAttribute(header, attr.name, attr.value);
        }
        header += "/>";
    }
    header += "</FIELDS><PARAMS";
    for (const PacketAttribute& attr : params_) AppendAttribute(header, attr.name, attr.value);
    header += "/></METADATA><ROWDATA>";
    constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";
    std::string packet;
    packet.reserve(header.size() + rowsSize_ + kTail.size());
    packet += header;
    packet.append(rows_.get(), rowsSize_);
    packet += kTail;
    fields_.clear();
    params_.clear();
    longest_.clear();
    rows_.reset();
    rowsSize_ = rowsCapacity_ = 0;
    return packet;
}

}  // namespace platform
