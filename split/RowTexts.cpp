#include "RowTexts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <variant>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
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
        if (const std::optional<double> number = platform::ReadTypedNumberAsDouble(text, separator))
            return platform::FloatToStr(*number, '.');
    }
    return text;
}

namespace {

// A number text read as the nearest double under the user's decimal separator; nothing for other
// text.
std::optional<double> NumberOf(const std::string& text) {
    if (CannotBeNumber(text)) return std::nullopt;
    return platform::ReadTypedNumberAsDouble(text, platform::DecimalSeparator());
}

}  // namespace

bool SameValue(const platform::Value& value, const std::string& text) {
    if (const auto* stored = std::get_if<std::string>(&value)) {
        if (*stored == text) return true;
    } else if (const auto* real = std::get_if<double>(&value)) {
        // The text of a float is its 15 significant digits: when text reads as this very number,
        // both sides are the same number text, and writing the float out is spared.
        if (const std::optional<double> number = NumberOf(text); number && *number == *real)
            return true;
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
            if (const std::optional<double> number = NumberOf(text); number && *number == cell.real)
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

long double QuantityNumber(const std::string& text) {
    if (text.empty()) return 0.0L;
    return platform::StrToFloat(text);
}

}  // namespace split
