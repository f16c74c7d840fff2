#pragma once
// Numbers as text, read and written in one place: the quantities a user types and the dataset
// shows (under the user's decimal separator, 15 significant digits), and the floats of the data
// packets (locale-free, the shortest text that reads back).
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// A number as a user types it, read exactly: the nearest long double, or the nearest double.
//   [blanks] [+|-] digits [separator [digits]] [(E|e) [+|-] digits] [blanks]
//   [blanks] [+|-] separator digits [(E|e) [+|-] digits] [blanks]
// blanks are spaces and tabs. Nothing for any other text, and for a number beyond the type's
// range: infinite, or not zero but read as zero. A subnormal long double is kept.
std::optional<long double> ReadTypedNumber(std::string_view text, char separator);
std::optional<double> ReadTypedNumberAsDouble(std::string_view text, char separator);

// The float of a data packet that starts at first, read exactly as the nearest double: the text
// std::to_chars writes (an optional minus, digits with an optional fraction after a point, an
// optional exponent; inf and nan). Gives the end of the longest such text there, so that a reader
// of packet text needs no second pass to find the number's end; nullptr when no number starts
// there or it is beyond the range of a double.
inline const char* ReadPacketNumberAt(const char* first, const char* last, double& value) {
    const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
    return error == std::errc() ? stop : nullptr;
}

// The same reading of a whole text, nothing around the number.
inline std::optional<double> ReadPacketNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const char* stop = ReadPacketNumberAt(text.data(), end, value);
    if (stop == nullptr || stop != end) return std::nullopt;
    return value;
}

// The general number text with 15 significant digits, the value rounded correctly: "0" for zero;
// fixed notation for rounded magnitudes in [0.0001, 1E15), scientific otherwise ("1E-5",
// "1.5E15"); "-" for negatives; "NAN", "INF", "-INF".
std::string FifteenDigitText(long double value, char separator);

// The locale-free shortest text that reads back as value, std::to_chars(out, out + 32, value)
// (the packets' r8 texts); out has room for 32 bytes. Returns the end of the text.
char* WriteShortestDouble(char* out, double value);

}  // namespace platform
