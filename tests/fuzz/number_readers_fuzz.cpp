// The number readers on arbitrary text, each against a rule of its own. The whole-number reader of
// the packets' i8 fields accepts exactly the whole numbers of the 64-bit range (blanks around, a
// sign, decimal digits), compared as text, and gives their value. The double reader and the
// exact (extended) reader of typed numbers agree: what the first accepts the second accepts within
// one ulp of the double, and what the second accepts inside the double's normal range the first
// accepts, again within one ulp.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The decimal form of a sign and digits: no '+', no leading zeros, "0" for zero; empty for any
// other text.
std::string CanonicalWhole(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return {};
    for (char c : text)
        if (c < '0' || c > '9') return {};
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text == "0") return "0";
    return (negative ? "-" : "") + std::string(text);
}

// Whether a canonical whole number lies in the 64-bit range, compared as text.
bool FitsInt64(const std::string& canonical) {
    const bool negative = canonical.front() == '-';
    const std::string digits = negative ? canonical.substr(1) : canonical;
    const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

void CheckStrToInt64(std::string_view text) {
    const std::string canonical = CanonicalWhole(Trimmed(text));
    std::optional<std::int64_t> value;
    try {
        value = platform::StrToInt64(text);
    } catch (const platform::EConvertError&) {
    }
    FUZZ_CHECK(value.has_value() == (!canonical.empty() && FitsInt64(canonical)));
    if (value) FUZZ_CHECK(std::to_string(*value) == canonical);
}

// a and b are the same double or neighbours.
bool WithinOneUlp(double a, double b) {
    if (a == b) return true;
    return std::nextafter(a, b) == b;
}

void CheckDoubleAgainstExact(std::string_view text, char separator) {
    const std::optional<double> asDouble = platform::ReadTypedNumberAsDouble(text, separator);
    const std::optional<long double> exact = platform::ReadTypedNumber(text, separator);
    if (asDouble) {
        FUZZ_CHECK(exact.has_value());
        FUZZ_CHECK(WithinOneUlp(*asDouble, static_cast<double>(*exact)));
    }
    if (exact) {
        const long double magnitude = std::fabs(*exact);
        const bool normal = magnitude == 0 || (magnitude >= DBL_MIN && magnitude <= DBL_MAX);
        if (normal) {
            FUZZ_CHECK(asDouble.has_value());
            FUZZ_CHECK(WithinOneUlp(*asDouble, static_cast<double>(*exact)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckStrToInt64(text);
    CheckDoubleAgainstExact(text, '.');
    CheckDoubleAgainstExact(text, ',');
    return 0;
}
