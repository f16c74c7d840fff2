// Platform stand-in: the run-time conversions StrToInt, StrToFloat and FloatToStr.
#include "platform/Conversions.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/Errors.h"
#include "platform/QuotedName.h"

namespace platform {

namespace {

// 0 until the locale has been read or a separator set.
std::atomic<char> g_separator{0};

char ReadLocaleSeparator() {
    char separator = '.';
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (user != locale_t(0)) {
        const char* radix = nl_langinfo_l(RADIXCHAR, user);
        // A multibyte radix (some Arabic locales) cannot be one char; keep the point then.
        if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') separator = radix[0];
        freelocale(user);
    }
    return separator;
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

[[noreturn]] void NotAnInteger(std::string_view text) {
    throw EConvertError(Quoted(text) + "不是有效的整数值。");
}

[[noreturn]] void NotAFloat(std::string_view text) {
    throw EConvertError(Quoted(text) + "不是有效的浮点数值。");
}

// Optional blanks around, optional sign, decimal digits, within the range of Whole.
template <typename Whole>
Whole WholeNumber(std::string_view text) {
    std::string_view rest = Trimmed(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) NotAnInteger(text);
    // The magnitude of the most negative value; accumulation stops as soon as it passes it.
    constexpr std::uint64_t kLimit = std::uint64_t{std::numeric_limits<Whole>::max()} + 1;
    std::uint64_t magnitude = 0;
    for (char c : rest) {
        if (!IsDigit(c)) NotAnInteger(text);
        const unsigned digit = unsigned(c - '0');
        if (magnitude > (kLimit - digit) / 10) NotAnInteger(text);
        magnitude = magnitude * 10 + digit;
    }
    if (!negative && magnitude == kLimit) NotAnInteger(text);
    // Modulo 2^N, so the most negative value comes out right.
    return negative ? static_cast<Whole>(0 - magnitude) : static_cast<Whole>(magnitude);
}

}  // namespace

char DecimalSeparator() {
    char separator = g_separator.load(std::memory_order_relaxed);
    if (separator != 0) return separator;
    separator = ReadLocaleSeparator();
    char expected = 0;
    // A separator set meanwhile by SetDecimalSeparator wins over the locale.
    if (!g_separator.compare_exchange_strong(expected, separator)) return expected;
    return separator;
}

void SetDecimalSeparator(char separator) {
    g_separator.store(separator);
}

std::int32_t StrToInt(std::string_view text) {
    return WholeNumber<std::int32_t>(text);
}

std::int64_t StrToInt64(std::string_view text) {
    return WholeNumber<std::int64_t>(text);
}

long double StrToFloat(std::string_view text) {
    return StrToFloat(text, DecimalSeparator());
}

long double StrToFloat(std::string_view text, char separator) {
    std::string_view rest = Trimmed(text);
    // Check the syntax first and copy the number with a point as separator, so that the
    // conversion itself runs under the C locale and reads nothing but what was checked.
    std::string number;
    number.reserve(rest.size());
    std::size_t i = 0;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) number += rest[i++];
    std::size_t mantissaDigits = 0;
    bool nonZeroDigit = false;
    while (i < rest.size() && IsDigit(rest[i])) {
        nonZeroDigit |= rest[i] != '0';
        number += rest[i++];
        ++mantissaDigits;
    }
    if (i < rest.size() && rest[i] == separator) {
        number += '.';
        ++i;
        while (i < rest.size() && IsDigit(rest[i])) {
            nonZeroDigit |= rest[i] != '0';
            number += rest[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) NotAFloat(text);
    if (i < rest.size() && (rest[i] == 'E' || rest[i] == 'e')) {
        number += 'E';
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) number += rest[i++];
        std::size_t exponentDigits = 0;
        while (i < rest.size() && IsDigit(rest[i])) {
            number += rest[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) NotAFloat(text);
    }
    if (i != rest.size()) NotAFloat(text);

    errno = 0;
    char* end = nullptr;
    long double value = strtold_l(number.c_str(), &end, CLocale());
    if (end != number.c_str() + number.size()) NotAFloat(text);
    // Overflow gives infinity; a nonzero number that vanished to zero is out of range too.
    // Subnormal results are kept: they are still the nearest extended value.
    if (std::isinf(value) || (errno == ERANGE && value == 0 && nonZeroDigit)) NotAFloat(text);
    return value;
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Of at most 15 significant digits a double is the nearest to at most one decimal; so when the
// value read back from its 15 leading digits is the value itself, those digits without their
// trailing zeros are its shortest form.
constexpr double kShortDigitsBound = 1e15;
static_assert(FLT_EVAL_METHOD == 0, "doubles are computed in double precision");

// The decimal digits × 10^exponent that reads back as magnitude, when it has at most 15 digits.
bool ShortDecimal(double magnitude, std::uint64_t& digits, int& exponent) {
    if (!(magnitude >= 1e-7 && magnitude < kShortDigitsBound)) return false;
    // floor(log10 magnitude) is this or one more: the binary exponent times log10(2), rounded down.
    const int decimalExponent = (std::ilogb(magnitude) * 78913) >> 18;
    int k = 14 - decimalExponent;  // fraction digits that leave 15 digits before the point
    if (k < 0 || k >= int(std::size(kExactTens))) return false;
    double scaled = magnitude * kExactTens[k];
    if (scaled >= kShortDigitsBound) {
        if (k == 0) return false;
        scaled = magnitude * kExactTens[--k];
    }
    // The decimal, if there is one, is within 0.25 of scaled; dividing by an exact power of ten
    // rounds correctly, as reading the decimal does.
    // Adding and taking away 2^52 rounds a number below 2^52 to the nearest whole one.
    constexpr double kTwoToThe52 = 0x1p52;
    const double whole = (scaled + kTwoToThe52) - kTwoToThe52;
    if (whole / kExactTens[k] != magnitude) return false;
    digits = static_cast<std::uint64_t>(whole);
    exponent = -k;
    for (const auto& [ten, count] : {std::pair{100000000ULL, 8}, {10000ULL, 4}, {100ULL, 2}}) {
        if (digits % ten == 0) {
            digits /= ten;
            exponent += count;
        }
    }
    if (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    return true;
}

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

std::string FloatToStr(long double value) {
    return FloatToStr(value, DecimalSeparator());
}

std::string FloatToStr(long double value, char separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    char digits[20];
    int count = 0;
    int exponent = 0;  // the power of ten of the leading digit
    std::uint64_t shortDigits = 0;
    int shortExponent = 0;
    // A double whose shortest decimal has at most 15 digits is within half an ulp of it, less
    // than half a unit of its 15th digit: that decimal is the value rounded to 15 digits.
    if (std::fabs(value) < kShortDigitsBound &&
        static_cast<long double>(static_cast<double>(value)) == value &&
        ShortDecimal(std::fabs(static_cast<double>(value)), shortDigits, shortExponent)) {
        count = int(std::to_chars(digits, digits + sizeof digits, shortDigits).ptr - digits);
        exponent = count - 1 + shortExponent;
    } else {
        // "%.14Le" rounds the extended value correctly to 15 significant digits, carries
        // included: "d.ddddddddddddddE±x".
        char formatted[64];
        std::snprintf(formatted, sizeof formatted, "%.14Le", std::fabs(value));
        digits[0] = formatted[0];
        std::memcpy(digits + 1, formatted + 2, 14);
        count = 15;
        while (count > 1 && digits[count - 1] == '0') --count;
        exponent = std::atoi(formatted + 17);
    }
    char text[32];
    return std::string(text, WriteNumberText(text, value < 0, digits, count, exponent, separator));
}

char* WriteShortestDouble(char* out, double value) {
    std::uint64_t digits = 0;
    int exponent = 0;  // value = ±digits × 10^exponent
    if (!ShortDecimal(std::fabs(value), digits, exponent))
        return std::to_chars(out, out + 32, value).ptr;
    if (value < 0) *out++ = '-';
    char text[20];
    const int count = int(std::to_chars(text, text + sizeof text, digits).ptr - text);
    // As to_chars chooses: fixed notation unless scientific is shorter.
    const int scientificExponent = count - 1 + exponent;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 4;  // e, sign, two digits
    const int fixedLength = exponent >= 0             ? count + exponent
                            : scientificExponent >= 0 ? count + 1
                                                      : count + 1 - scientificExponent;
    if (fixedLength <= scientificLength) {
        if (exponent >= 0) {
            std::memcpy(out, text, count);
            std::memset(out + count, '0', exponent);
            return out + count + exponent;
        }
        if (scientificExponent >= 0) {
            const int whole = scientificExponent + 1;
            std::memcpy(out, text, whole);
            out[whole] = '.';
            std::memcpy(out + whole + 1, text + whole, count - whole);
            return out + count + 1;
        }
        const int zeros = -scientificExponent - 1;
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', zeros);
        std::memcpy(out + zeros, text, count);
        return out + zeros + count;
    }
    *out++ = text[0];
    if (count > 1) {
        *out++ = '.';
        std::memcpy(out, text + 1, count - 1);
        out += count - 1;
    }
    *out++ = 'e';
    *out++ = scientificExponent < 0 ? '-' : '+';
    const int magnitude = scientificExponent < 0 ? -scientificExponent : scientificExponent;
    *out++ = char('0' + magnitude / 10);
    *out++ = char('0' + magnitude % 10);
    return out;
}

}  // namespace platform
