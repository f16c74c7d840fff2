// Platform stand-in: the run-time conversions StrToInt, StrToFloat and FloatToStr.
#include "platform/Conversions.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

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

std::string FloatToStr(long double value) {
    return FloatToStr(value, DecimalSeparator());
}

std::string FloatToStr(long double value, char separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    // "%.14Le" rounds the extended value correctly to 15 significant digits, carries included:
    // "d.ddddddddddddddE±x".
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.14Le", std::fabs(value));
    std::string digits;
    digits += formatted[0];
    digits.append(formatted + 2, 14);
    int exponent = std::atoi(formatted + 17);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string text;
    if (value < 0) text += '-';
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            text += '0';
            text += separator;
            text.append(std::size_t(-exponent - 1), '0');
            text += digits;
        } else {
            const std::size_t integerDigits = std::size_t(exponent) + 1;
            if (digits.size() <= integerDigits) {
                text += digits;
                text.append(integerDigits - digits.size(), '0');
            } else {
                text.append(digits, 0, integerDigits);
                text += separator;
                text.append(digits, integerDigits);
            }
        }
    } else {
        text += digits[0];
        if (digits.size() > 1) {
            text += separator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(exponent);
    }
    return text;
}

}  // namespace platform
