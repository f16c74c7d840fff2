// A CSV cell that a spreadsheet shows as written. The leading ' follows OWASP's advice against
// formula injection: spreadsheet programs take it as "this is text" and do not show it.
#include "platform/CsvCell.h"

#include <cstdio>

namespace platform {
namespace {

// A plain decimal number: sign, digits with one optional point, an optional exponent. Only such
// a cell may begin with + or - and stay as it is, for a spreadsheet reads it as the number.
bool IsNumber(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

bool RunsAsFormula(std::string_view text) {
    if (text.empty() || IsNumber(text)) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

// The code point of the bidirectional control that starts at text[i], 0 when none does: the
// marks U+200E, U+200F and U+061C, the embeddings and overrides U+202A–U+202E, the isolates
// U+2066–U+2069. Each changes the order in which the cell's neighbours are shown.
char32_t DirectionControlAt(std::string_view text, std::size_t i) {
    if (i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xD8 &&
        static_cast<unsigned char>(text[i + 1]) == 0x9C)
        return 0x061C;
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return 0;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    const unsigned char third = static_cast<unsigned char>(text[i + 2]);
    const char32_t code = 0x2000 | (char32_t(second & 0x3F) << 6) | char32_t(third & 0x3F);
    if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return 0;
    const bool control = code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
                         (code >= 0x2066 && code <= 0x2069);
    return control ? code : 0;
}

std::string WithDirectionControlsVisible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const char32_t code = DirectionControlAt(text, i)) {
            char name[16];
            std::snprintf(name, sizeof name, "[U+%04X]", static_cast<unsigned>(code));
            out += name;
            i += code == 0x061C ? 2 : 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string CsvCell(std::string_view cell) {
    std::string text = WithDirectionControlsVisible(cell);
    if (RunsAsFormula(text)) text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace platform
