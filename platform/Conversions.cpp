// Platform stand-in: the run-time conversions StrToInt, StrToFloat and FloatToStr.
#include "platform/Conversions.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/Errors.h"
#include "platform/NumberText.h"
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

void NotAnInteger(std::string_view text) {
    throw EConvertError(Quoted(text) + "不是有效的整数值。");
}

void NotAFloat(std::string_view text) {
    throw EConvertError(Quoted(text) + "不是有效的浮点数值。");
}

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
    const std::optional<long double> value = ReadTypedNumber(text, separator);
    if (!value) NotAFloat(text);
    return *value;
}

std::string FloatToStr(long double value) {
    return FloatToStr(value, DecimalSeparator());
}

std::string FloatToStr(long double value, char separator) {
    return FifteenDigitText(value, separator);
}

}  // namespace platform
