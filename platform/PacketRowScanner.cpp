// The rows of a data packet read straight from its text, without a document.
#include "platform/PacketRowScanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/NumberText.h"
#include "platform/PacketEncoding.h"
#include "platform/PacketFields.h"

namespace platform::packet {
namespace {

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

// The characters that end the plain run of an attribute value: its closing quote, a reference,
// and what the scanner leaves to the parser: '<', and every control character (line breaks and
// tabs, which the parser turns into blanks, and NUL, which no XML text may hold).
struct ValueStops {
    bool stop[256] = {};
    constexpr ValueStops() {
        for (unsigned c = 0; c < 0x20; ++c) stop[c] = true;
        for (unsigned char c : {'"', '&', '<'}) stop[c] = true;
    }
};
constexpr ValueStops kValueStops;

// The first value stop at or after i, or text.size(). Sixteen bytes are tested together.
// beyondAscii is set when a byte before the stop is 0x80 or more.
std::size_t FindValueStop(std::string_view text, std::size_t i, bool& beyondAscii) {
#if defined(__SSE2__)
    auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (text.size() - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // A byte is a control character when the unsigned minimum with 0x1F leaves it as it is.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        const __m128i hits = _mm_or_si128(_mm_or_si128(equal(bytes, '"'), equal(bytes, '&')),
                                          _mm_or_si128(equal(bytes, '<'), control));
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

// The value of an attribute that starts after its opening quote at text[at]; at ends past the
// closing quote. A value without references is a view into text; one with references is decoded
// into scratch.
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
            const std::optional<double> real = ReadPacketNumber(text);
            if (!real) return false;
            PacketRows::SetReal(cell, *real);
            return true;
        }
    }
    return false;
}

// A number read where its value starts, the number reader finding its end: the value is taken
// when the closing quote follows the number at once. False, the cell untouched, for any other
// value (a reference in it, text after the number, a whole number beyond its type), which is
// then read in full and checked the ordinary way.
bool ReadNumberInPlace(std::string_view text, std::size_t& at, const FieldDef& def,
                       const TypeMapping& mapping, PacketRows::Cell& cell) {
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    const char* stop = nullptr;
    if (def.type == FieldType::Float) {
        double real = 0;
        stop = ReadPacketNumberAt(first, last, real);
        if (stop == nullptr || stop == last || *stop != '"') return false;
        PacketRows::SetReal(cell, real);
    } else {
        std::int64_t whole = 0;
        stop = ReadWholeAt(first, last, whole);
        if (stop == nullptr || stop == last || *stop != '"' || whole < mapping.least ||
            whole > mapping.most)
            return false;
        PacketRows::SetWhole(cell, whole);
    }
    at = std::size_t(stop - text.data()) + 1;
    return true;
}

// The start of one field's attribute, name="..., as the rows written here spell it. Its first
// sixteen bytes are compared as two words, the bytes past its end masked off; a longer name's
// rest byte by byte.
class AttributeStart {
public:
    explicit AttributeStart(const std::string& name) : text_(name + "=\"") {
        unsigned char head[16] = {}, ones[16] = {};
        const std::size_t inHead = std::min(text_.size(), sizeof head);
        std::memcpy(head, text_.data(), inHead);
        std::memset(ones, 0xFF, inHead);
        std::memcpy(words_, head, sizeof head);
        std::memcpy(masks_, ones, sizeof ones);
    }
    std::size_t size() const { return text_.size(); }
    bool At(std::string_view text, std::size_t at) const {
        if (text.size() - at < 16) return text.compare(at, text_.size(), text_) == 0;
        const char* here = text.data() + at;
        std::uint64_t first, second;
        std::memcpy(&first, here, sizeof first);
        std::memcpy(&second, here + 8, sizeof second);
        if ((((first & masks_[0]) ^ words_[0]) | ((second & masks_[1]) ^ words_[1])) != 0)
            return false;
        return text_.size() <= 16 ||
               text.compare(at + 16, text_.size() - 16, std::string_view(text_).substr(16)) == 0;
    }

private:
    std::string text_;
    std::uint64_t words_[2], masks_[2];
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
            // Every value read is a cell that is no longer null: a second one is a repeat.
            if (i < 0 || row[i].kind() != PacketRows::Kind::Null) return false;
            const FieldDef& def = defs[i];
            if (def.type != FieldType::String &&
                ReadNumberInPlace(text, at, def, *fields.types[i], row[i]))
                continue;
            std::string_view value;
            bool beyondAscii = false;
            if (!ScanAttributeValue(text, at, scratch, value, beyondAscii)) return false;
            if (!ScanValue(def, *fields.types[i], value, beyondAscii, rows, row[i])) return false;
            if (def.type == FieldType::String) longest[i] = std::max(longest[i], value.size());
        }
        at = SkipBlanks(text, at);
    }
    for (std::size_t i = 0; i < fieldCount; ++i)
        if (defs[i].type == FieldType::String)
            defs[i].width = FittedWidth(defs[i].width, longest[i]);
    return true;
}

}  // namespace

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

}  // namespace platform::packet
