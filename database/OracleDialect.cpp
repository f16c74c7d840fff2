// The parts of Oracle's dialect that every engine needs on the client: an empty text literal
// stored as NULL, and numbers as Oracle reads and writes them in text.
#include "database/OracleDialect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/SqlTokens.h"
#include "platform/CheckedNumber.h"
#include "platform/NumberText.h"

namespace database {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The shortest decimal digits that read back to value (finite, nonzero), without sign or
// trailing zeros, and the power of ten of the first digit: value = d.ddd × 10^exponent.
void ShortestDigits(double value, std::string& digits, int& exponent) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
}

}  // namespace

std::string OracleNumberText(double value) {
    if (std::isnan(value)) return "Nan";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
    if (value == 0) return "0";
    // Below 2^53 a whole double is exact, and no shorter decimal reads back to it (its
    // neighbours are at most 1 away): its digits are those of the integer it is.
    if (value == std::trunc(value) && std::fabs(value) < 0x1p53) {
        char buffer[24];
        return std::string(buffer,
                           platform::WriteWholeNumber(buffer, static_cast<std::int64_t>(value)));
    }
    std::string digits;
    int exponent = 0;
    ShortestDigits(value, digits, exponent);

    std::string text = value < 0 ? "-" : "";
    if (exponent >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            text += digits;
            text.append(whole - digits.size(), '0');
        } else {
            text.append(digits, 0, whole);
            text += '.';
            text.append(digits, whole);
        }
    } else {
        text += '.';
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    }
    constexpr std::size_t kLongestFixedText = 64;
    if (text.size() <= kLongestFixedText) return text;

    text = value < 0 ? "-" : "";
    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    text += exponent < 0 ? "E-" : "E+";
    text += std::to_string(std::abs(exponent));
    return text;
}

OracleNumber ReadOracleNumber(std::string_view text, char decimalMark) {
    OracleNumber result;
    // Up to 15 plain digits (a stored sequence such as "034") are an integer that a double holds
    // exactly, whatever the decimal mark: read them without building the number's text.
    constexpr std::size_t kExactDigits = 15;
    if (!text.empty() && text.size() <= kExactDigits &&
        std::all_of(text.begin(), text.end(), IsDigit)) {
        std::int64_t whole = 0;
        for (char c : text) whole = whole * 10 + (c - '0');
        result.status = OracleNumber::Status::Number;
        result.value = static_cast<double>(whole);
        return result;
    }
    platform::CheckedNumber number;
    if (!number.Check(text, decimalMark, platform::NumberBlanks::Spaces)) return result;
    if (number.NonZero() && number.Magnitude() >= 126) {
        result.status = OracleNumber::Status::OutOfRange;
        return result;
    }
    double value = 0;
    if (number.NonZero() && number.Magnitude() >= -400) {
        // from_chars takes no '+'; below the smallest double it reports a range error: zero.
        const char* begin = number.begin() + (*number.begin() == '+' ? 1 : 0);
        const auto parsed = std::from_chars(begin, number.end(), value);
        if (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range) return result;
        if (parsed.ec == std::errc::result_out_of_range) value = 0;
    }
    if (std::fabs(value) >= kOracleNumberLimit) {  // 9.99…E125 rounded up to the limit
        result.status = OracleNumber::Status::OutOfRange;
        return result;
    }
    result.status = OracleNumber::Status::Number;
    result.value = value == 0 ? 0.0 : value;  // no negative zero
    return result;
}

}  // namespace database

std::string EmptyLiteralsToNull(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    std::size_t copied = 0;
    database::SqlTokenReader reader(sql);
    database::SqlToken token;
    while (reader.Next(token)) {
        if (token.kind != database::TokenKind::Text || token.end - token.begin != 2) continue;
        out.append(sql.substr(copied, token.begin - copied));
        // Keep the neighbouring tokens apart: x=''and must not become x=NULLand.
        if (token.begin > 0 && IsIdentifierChar(sql[token.begin - 1])) out += ' ';
        out += "NULL";
        if (token.end < sql.size() && IsIdentifierChar(sql[token.end])) out += ' ';
        copied = token.end;
    }
    out.append(sql.substr(copied));
    return out;
}
