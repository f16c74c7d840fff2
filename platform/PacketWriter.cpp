// The data packet written: its rows straight into one buffer, the header last, when the rows
// have shown how wide each string field must be.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/PacketEncoding.h"
#include "platform/QuotedName.h"
#include "platform/XmlName.h"
#include "platform/XmlPacket.h"

namespace platform {
namespace {

bool IsWellFormedUtf8(std::string_view text) {
    std::size_t badOffset = 0;
    return platform::IsValidUtf8(text, badOffset);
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

void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, WriteWholeNumber(buffer, value));
}

[[noreturn]] void FailWrite(const FieldDef& def, const char* what) {
    throw EDatabaseError("无法写入数据包：字段" + Quoted(def.name) + what);
}

// The rows.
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
    return WriteWholeNumber(out, value);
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

// The header.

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
    char* out = Put(rows_.Reserve(room), "<ROW");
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
    rows_.Resize(std::size_t(Put(out, "/>") - rows_.data()));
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
    packet.reserve(header.size() + rows_.size() + kTail.size());
    packet += header;
    rows_.MoveInto(packet);
    packet += kTail;
    fields_.clear();
    params_.clear();
    longest_.clear();
    return packet;
}

}  // namespace platform
