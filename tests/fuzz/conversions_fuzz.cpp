// Text/number conversions on arbitrary text, under both a point and a comma as separator: only
// EConvertError escapes, an accepted whole number is the text's own value, and an accepted float's
// number text reads back to a value with the same number text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The decimal form of a signed digit string: no '+', no leading zeros, "0" for zero. Empty when
// the text is not a sign and digits.
std::string CanonicalWhole(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return {};
    for (char c : text) {
        if (c < '0' || c > '9') return {};
    }
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text == "0") return "0";
    return (negative ? "-" : "") + std::string(text);
}

// Whether a canonical whole number lies in the 32-bit range, compared as text.
bool FitsInt32(const std::string& canonical) {
    const bool negative = canonical.front() == '-';
    const std::string digits = negative ? canonical.substr(1) : canonical;
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

void CheckStrToInt(std::string_view text) {
    const std::string canonical = CanonicalWhole(Trimmed(text));
    bool accepted = false;
    std::int32_t value = 0;
    try {
        value = platform::StrToInt(text);
        accepted = true;
    } catch (const platform::EConvertError&) {
    }
    if (accepted) {
        FUZZ_CHECK(!canonical.empty());
        FUZZ_CHECK(std::to_string(value) == canonical);
        FUZZ_CHECK(platform::StrToInt(std::to_string(value)) == value);
    } else {
        FUZZ_CHECK(canonical.empty() || !FitsInt32(canonical));
    }
}

void CheckFloat(std::string_view text, char separator) {
    long double value = 0;
    try {
        value = platform::StrToFloat(text, separator);
    } catch (const platform::EConvertError&) {
        return;
    }
    FUZZ_CHECK(std::isfinite(value));
    const std::string shown = platform::FloatToStr(value, separator);
    long double reread = 0;
    try {
        reread = platform::StrToFloat(shown, separator);
    } catch (const platform::EConvertError&) {
        FUZZ_CHECK(!"the number text of an accepted float reads back");
    }
    FUZZ_CHECK(platform::FloatToStr(reread, separator) == shown);
    FUZZ_CHECK(std::signbit(reread) == std::signbit(value) || value == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckStrToInt(text);
    CheckFloat(text, '.');
    CheckFloat(text, ',');

    // The first ten bytes as an extended value (64-bit significand, exponent, sign), built
    // arithmetically so that only valid encodings arise: its number text reads back too.
    if (size >= 10) {
        std::uint64_t significand = 0;
        std::uint16_t exponent = 0;
        std::memcpy(&significand, data, sizeof significand);
        std::memcpy(&exponent, data + sizeof significand, sizeof exponent);
        long double value = std::ldexp(static_cast<long double>(significand | (1ULL << 63)),
                                       int(exponent & 0x7fff) - 16383 - 63);
        if (exponent & 0x8000) value = -value;
        const std::string shown = platform::FloatToStr(value, '.');
        if (std::isfinite(value)) {
            FUZZ_CHECK(platform::FloatToStr(platform::StrToFloat(shown, '.'), '.') == shown);
        }
    }
    return 0;
}
