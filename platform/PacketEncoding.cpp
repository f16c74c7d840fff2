// Which bytes a data packet's text is in: its declared encoding and UTF-8 well-formedness.
#include "platform/PacketEncoding.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/AsciiCase.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The names the IANA registry gives UTF-8, ASCII (a subset of it) and ISO-8859-1.
constexpr std::array<std::string_view, 4> kUtf8Names = {"UTF-8", "UTF8", "US-ASCII", "ASCII"};
constexpr std::array<std::string_view, 10> kLatin1Names = {
    "ISO-8859-1", "ISO8859-1", "ISO_8859-1", "ISO_8859-1:1987", "latin1",
    "latin-1",    "l1",        "IBM819",     "CP819",           "csISOLatin1"};

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view candidate : names) {
        if (SameIgnoringAsciiCase(name, candidate)) return true;
    }
    return false;
}

// The value of the encoding pseudo-attribute of an XML declaration at the start of text; empty
// when there is no declaration or it names no encoding.
std::string_view EncodingInDeclaration(std::string_view text) {
    constexpr std::string_view kOpen = "<?xml";
    if (text.substr(0, kOpen.size()) != kOpen || text.size() == kOpen.size() ||
        !IsXmlSpace(text[kOpen.size()])) {
        return {};
    }
    const std::size_t close = text.find("?>");
    const std::string_view declaration = text.substr(0, close);
    constexpr std::string_view kName = "encoding";
    for (std::size_t at = declaration.find(kName); at != std::string_view::npos;
         at = declaration.find(kName, at + 1)) {
        if (!IsXmlSpace(declaration[at - 1])) continue;
        std::size_t i = at + kName.size();
        while (i < declaration.size() && IsXmlSpace(declaration[i])) ++i;
        if (i == declaration.size() || declaration[i] != '=') continue;
        ++i;
        while (i < declaration.size() && IsXmlSpace(declaration[i])) ++i;
        if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
        const char quote = declaration[i];
        const std::size_t end = declaration.find(quote, i + 1);
        if (end == std::string_view::npos) return {};
        return declaration.substr(i + 1, end - i - 1);
    }
    return {};
}

}  // namespace

std::optional<PacketEncoding> DeclaredEncoding(std::string_view xml,
                                               std::string_view& declaredName) {
    declaredName = {};
    if (xml.substr(0, 2) == "\xFF\xFE" || xml.substr(0, 2) == "\xFE\xFF") {
        declaredName = "UTF-16";
        return std::nullopt;
    }
    const bool bom = xml.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (bom) xml.remove_prefix(kUtf8Bom.size());
    const std::string_view name = EncodingInDeclaration(xml);
    if (name.empty() || IsOneOf(name, kUtf8Names)) return PacketEncoding::Utf8;
    declaredName = name;
    // A byte order mark says UTF-8 whatever the declaration claims; the text cannot be both.
    if (!bom && IsOneOf(name, kLatin1Names)) return PacketEncoding::Latin1;
    return std::nullopt;
}

namespace {

// The length of the well-formed sequence that starts at bytes[i] (a byte of 0x80 or more), or 0.
std::size_t SequenceLength(const unsigned char* bytes, std::size_t left) {
    const unsigned char lead = bytes[0];
    auto follows = [&](std::size_t k) { return (bytes[k] & 0xC0u) == 0x80u; };
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !follows(1) || !follows(2)) return 0;
        // E0 followed by less than A0 is overlong; ED followed by A0 or more is a surrogate.
        if (lead == 0xE0 && bytes[1] < 0xA0) return 0;
        if (lead == 0xED && bytes[1] >= 0xA0) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !follows(1) || !follows(2) || !follows(3)) return 0;
        // F0 followed by less than 90 is overlong; F4 followed by 90 or more is beyond U+10FFFF.
        if (lead == 0xF0 && bytes[1] < 0x90) return 0;
        if (lead == 0xF4 && bytes[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Whether bytes (four of them readable) start a well-formed three-byte sequence, the form of
// every Chinese character: a lead byte 1110xxxx and two bytes 10xxxxxx, tested together, then the
// second byte's range, which the lead byte narrows for E0 (A0..BF; less is overlong) and ED
// (80..9F; more is a surrogate).
bool IsThreeByteSequence(const unsigned char* bytes) {
    // The first byte in the low bits: one load where that is the machine's order.
    std::uint32_t word;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        word =
            std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16;
    }
    if ((word & 0xC0C0F0u) != 0x8080E0u) return false;
    // Per lead byte's low bits: the least second byte, and how far above it the second may be.
    static constexpr unsigned char kLeast[16] = {0xA0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    static constexpr unsigned char kSpan[16] = {0x1F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                                0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x1F, 0x3F, 0x3F};
    const unsigned low = word & 0x0Fu;
    return ((word >> 8) & 0xFFu) - kLeast[low] <= kSpan[low];
}

}  // namespace

bool IsValidUtf8(std::string_view text, std::size_t& badOffset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, the bulk of most packets, are passed sixteen bytes at a time.
#if defined(__SSE2__)
        if (size - i >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const unsigned high = unsigned(_mm_movemask_epi8(block));
            if (high == 0) {
                i += 16;
                continue;
            }
            i += std::size_t(std::countr_zero(high));  // on to the first byte that is not ASCII
        } else
#endif
            if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        // A run of characters beyond ASCII (a name in Chinese) is checked in one loop.
        do {
            while (size - i >= 4 && IsThreeByteSequence(bytes + i)) i += 3;
            if (i == size || bytes[i] < 0x80) break;
            const std::size_t length = SequenceLength(bytes + i, size - i);
            if (length == 0) {
                badOffset = i;
                return false;
            }
            i += length;
        } while (i < size && bytes[i] >= 0x80);
    }
    return true;
}

}  // namespace platform
