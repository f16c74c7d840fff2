// Numbers as text: the one reading of typed and packet number texts, and the one writing of the
// 15-digit text, both left to the library's correctly rounding conversions.
#include "platform/NumberText.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/CheckedNumber.h"

namespace platform {
namespace {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

std::optional<long double> ReadTypedNumber(std::string_view text, char separator) {
    CheckedNumber number;
    if (!number.Check(text, separator, NumberBlanks::SpacesAndTabs)) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long double value = strtold_l(number.begin(), &end, CLocale());
    if (end != number.end()) return std::nullopt;
    // Overflow gives infinity; a nonzero number that vanished to zero is out of range too.
    // Subnormal results are kept: they are still the nearest extended value.
    if (std::isinf(value) || (errno == ERANGE && value == 0 && number.NonZero()))
        return std::nullopt;
    return value;
}

std::optional<double> ReadTypedNumberAsDouble(std::string_view text, char separator) {
    CheckedNumber number;
    if (!number.Check(text, separator, NumberBlanks::SpacesAndTabs)) return std::nullopt;
    // from_chars takes no '+'.
    const char* begin = number.begin() + (*number.begin() == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, number.end(), value);
    if (error != std::errc() || end != number.end()) return std::nullopt;
    return value;
}

namespace {

// The general number text of ±d.ddd × 10^exponent, digits without trailing zeros: fixed notation
// for exponents -4..14, scientific otherwise. out has room for 32 bytes; returns the end.
char* WriteNumberText(char* out, bool negative, const char* digits, int count, int exponent,
                      char separator) {
    if (negative) *out++ = '-';
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            const int zeros = -exponent - 1;
            *out++ = '0';
            *out++ = separator;
            std::memset(out, '0', zeros);
            std::memcpy(out + zeros, digits, count);
            return out + zeros + count;
        }
        const int integerDigits = exponent + 1;
        if (count <= integerDigits) {
            std::memcpy(out, digits, count);
            std::memset(out + count, '0', integerDigits - count);
            return out + integerDigits;
        }
        std::memcpy(out, digits, integerDigits);
        out[integerDigits] = separator;
        std::memcpy(out + integerDigits + 1, digits + integerDigits, count - integerDigits);
        return out + count + 1;
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = separator;
        std::memcpy(out, digits + 1, count - 1);
        out += count - 1;
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, exponent).ptr;
}

}  // namespace

std::string FifteenDigitText(long double value, char separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // d.dddddddddddddde±x, the value rounded correctly to 15 significant digits, carries
    // included. A value that is a double is written as one, the same digits sooner.
    char formatted[64];
    const long double magnitude = std::fabs(value);
    const double asDouble = static_cast<double>(magnitude);
    const std::to_chars_result written =
        static_cast<long double>(asDouble) == magnitude
            ? std::to_chars(formatted, formatted + sizeof formatted, asDouble,
                            std::chars_format::scientific, 14)
            : std::to_chars(formatted, formatted + sizeof formatted, magnitude,
                            std::chars_format::scientific, 14);
    char digits[15];
    digits[0] = formatted[0];
    std::memcpy(digits + 1, formatted + 2, 14);
    int count = 15;
    while (count > 1 && digits[count - 1] == '0') --count;
    int exponent = 0;
    const char* e = formatted + 17;  // past "d.dddddddddddddde"
    std::from_chars(e + (*e == '+' ? 1 : 0), written.ptr, exponent);
    char text[32];
    return std::string(text, WriteNumberText(text, value < 0, digits, count, exponent, separator));
}

char* WriteShortestDouble(char* out, double value) {
    return std::to_chars(out, out + 32, value).ptr;
}

std::string WholeOrShortestText(double value) {
    char text[32];
    // Below 2^53 every whole double is exact, so it is written as the integer it is.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 0x1p53)
        return std::string(text, WriteWholeNumber(text, static_cast<std::int64_t>(value)));
    return std::string(text, WriteShortestDouble(text, value));
}

}  // namespace platform
