// Which bytes a data packet's text is in: its declared encoding and UTF-8 well-formedness.
#include "platform/PacketEncoding.h"

#include <array>
#include <cstdint>
#include <cstring>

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

bool IsValidUtf8(std::string_view text, std::size_t& badOffset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, the bulk of most packets, are passed eight bytes at a time.
        std::uint64_t word;
        if (size - i >= sizeof word) {
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u, least = 0x10000;
        } else {
            badOffset = i;
            return false;
        }
        if (size - i < length) {
            badOffset = i;
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0u) != 0x80u) {
                badOffset = i;
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            badOffset = i;
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace platform
