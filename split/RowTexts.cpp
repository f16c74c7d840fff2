#include "RowTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <variant>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace split {

std::vector<RowTexts> RowsOfPacket(std::string_view packet) {
    platform::ClientDataSet rows("rows");
    rows.SetXMLData(packet);
    std::vector<RowTexts> result;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        RowTexts row;
        for (int i = 0; i < rows.FieldCount(); ++i) row.push_back(rows.Fields(i).AsString());
        result.push_back(std::move(row));
    }
    return result;
}

std::string FieldText(const platform::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value))
        return platform::FloatToStr(static_cast<long double>(*real));
    return {};
}

namespace {

// Text that no conversion can read as a number: no digit at all, or a letter or a non-ASCII byte
// first (unit IDs, names). Telling them apart here spares a conversion error per value.
bool CannotBeNumber(const std::string& text) {
    if (text.empty()) return true;
    const auto first = static_cast<unsigned char>(text.front());
    if (first >= 0x80 || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))
        return true;
    return text.find_first_of("0123456789") == std::string::npos;
}

}  // namespace

std::string ComparableText(const std::string& text) {
    if (CannotBeNumber(text)) return text;
    // An engine may hand a number column back as text; both sides read as the same double.
    for (char separator : {platform::DecimalSeparator(), '.'}) {
        try {
            const double number = static_cast<double>(platform::StrToFloat(text, separator));
            return platform::FloatToStr(number, '.');
        } catch (const platform::EConvertError&) {
        }
    }
    return text;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number text in the plain form FloatToStr writes (a minus, digits, the user's decimal
// separator and digits, E and an exponent) with at most 15 significant digits, read as the
// nearest double; nothing for any other text, or a number near the ends of the double range.
// Such a text and that double give the same 15 significant digits: the double is within half a
// unit in its last place of the text's value, far less than half a step of the 15th digit.
std::optional<double> PlainNumber(const std::string& text) {
    char number[64];
    const std::size_t n = text.size();
    if (n == 0 || n >= sizeof number) return std::nullopt;
    const char separator = platform::DecimalSeparator();
    std::size_t i = 0, significant = 0, fractionDigits = 0;
    std::uint64_t whole = 0;  // the mantissa's digits as one number, below 10^15 when it is read
    bool nonZero = false, exponent = false;
    const auto digits = [&](bool mantissa) {
        const std::size_t start = i;
        for (; i < n && IsDigit(text[i]); ++i) {
            if (!mantissa) continue;
            nonZero = nonZero || text[i] != '0';
            if (nonZero && ++significant <= 15) whole = whole * 10 + std::uint64_t(text[i] - '0');
        }
        return i > start;
    };
    const bool negative = text[i] == '-';
    if (negative) ++i;
    if (!digits(true)) return std::nullopt;
    if (i < n && text[i] == separator) {
        const std::size_t start = ++i;
        if (!digits(true)) return std::nullopt;
        fractionDigits = i - start;
    }
    if (i < n && text[i] == 'E') {
        exponent = true;
        ++i;
        if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digits(false)) return std::nullopt;
    }
    if (i != n || significant > 15) return std::nullopt;
    // Without an exponent the value is whole / 10^fractionDigits, both exact in a double (below
    // 2^53, and 10^22 at most): their quotient is the one correctly rounded double, the very
    // number the general reading below gives.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!exponent && fractionDigits < std::size(kPowersOfTen)) {
        const double value = static_cast<double>(whole) / kPowersOfTen[fractionDigits];
        return negative ? -value : value;
    }
    for (std::size_t k = 0; k < n; ++k) number[k] = text[k] == separator ? '.' : text[k];
    double value = 0;
    const auto [end, error] = std::from_chars(number, number + n, value);
    if (error != std::errc() || end != number + n) return std::nullopt;
    if (value != 0 && !(std::fabs(value) >= 1e-300 && std::fabs(value) <= 1e300))
        return std::nullopt;
    return value;
}

}  // namespace

bool SameValue(const platform::Value& value, const std::string& text) {
    if (const auto* stored = std::get_if<std::string>(&value)) {
        if (*stored == text) return true;
    } else if (const auto* real = std::get_if<double>(&value)) {
        // The text of a float is its 15 significant digits: when text reads as this very number,
        // both sides are the same number text, and writing the float out is spared.
        if (const std::optional<double> plain = PlainNumber(text); plain && *plain == *real)
            return true;
        if (!CannotBeNumber(text)) {
            try {
                if (static_cast<double>(platform::StrToFloat(text)) == *real) return true;
            } catch (const platform::EConvertError&) {
            }
        }
    } else if (platform::IsNull(value) && text.empty()) {
        return true;
    }
    const std::string stored = FieldText(value);
    return stored == text || ComparableText(stored) == ComparableText(text);
}

bool SameCell(const platform::PacketRows& rows, std::size_t row, std::size_t field,
              const std::string& text) {
    using Kind = platform::PacketRows::Kind;
    const platform::PacketRows::Cell& cell = rows.At(row, field);
    switch (cell.kind()) {
        case Kind::Text:
            if (cell.view() == text) return true;
            break;
        case Kind::Real:
            if (const std::optional<double> plain = PlainNumber(text); plain && *plain == cell.real)
                return true;
            break;
        case Kind::Whole: {
            char digits[24];
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, cell.whole);
            if (error == std::errc() && std::string_view(digits, end - digits) == text) return true;
            break;
        }
        case Kind::Null:
            if (text.empty()) return true;
            break;
    }
    return SameValue(rows.ValueAt(row, field), text);
}

bool SameRows(std::vector<RowTexts> a, std::vector<RowTexts> b) {
    if (a.size() != b.size()) return false;
    // Rows equal as texts are equal as values; most read-backs match as they stand, and the
    // number conversions are spared.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a == b) return true;
    for (auto* rows : {&a, &b}) {
        for (RowTexts& row : *rows)
            for (std::string& value : row) value = ComparableText(value);
        std::sort(rows->begin(), rows->end());
    }
    return a == b;
}

namespace {

// A plain decimal text (a minus, at most 19 digits in all, the user's decimal separator) read
// exactly as StrToFloat reads it: its digits as a whole number and the power of ten are both exact
// in a long double, so their quotient is the one correctly rounded value, which is what the
// conversion gives. Nothing for any other text.
std::optional<long double> ExactDecimal(const std::string& text) {
    static_assert(std::numeric_limits<long double>::digits >= 64,
                  "19 digits and 10^19 must be exact in a long double");
    const char separator = platform::DecimalSeparator();
    const std::size_t n = text.size();
    std::size_t i = text[0] == '-' ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; i < n; ++i) {
        if (IsDigit(text[i])) {
            if (++count > 19) return std::nullopt;
            digits = digits * 10 + std::uint64_t(text[i] - '0');
            if (fraction >= 0) ++fraction;
        } else if (text[i] == separator && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || fraction == 0) return std::nullopt;
    long double scale = 1;
    for (int k = 0; k < fraction; ++k) scale *= 10;
    const long double value = static_cast<long double>(digits) / scale;
    return text[0] == '-' ? -value : value;
}

}  // namespace

long double QuantityNumber(const std::string& text) {
    if (text.empty()) return 0.0L;
    if (const std::optional<long double> exact = ExactDecimal(text)) return *exact;
    return platform::StrToFloat(text);
}

}  // namespace split
