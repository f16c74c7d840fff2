#pragma once
// Numbers as text, read and written in one place: the quantities a user types and the dataset
// shows (under the user's decimal separator, 15 significant digits), and the floats of the data
// packets (locale-free, the shortest text that reads back).
#include <charconv>
#include <cstdint>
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

// The same reading of a whole text, nothing around the number; also the reading of the float
// texts the database engines give.
inline std::optional<double> ReadPacketNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const char* stop = ReadPacketNumberAt(text.data(), end, value);
    if (stop == nullptr || stop != end) return std::nullopt;
    return value;
}

// A locale-free whole number as the packets and the database engines write it, the whole text:
// an optional minus and decimal digits, within the 64-bit range; nothing for any other text.
inline std::optional<std::int64_t> ReadWholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The decimal text of value at out, which has room for 20 bytes; returns the end of the text.
inline char* WriteWholeNumber(char* out, std::int64_t value) {
    return std::to_chars(out, out + 20, value).ptr;
}

// The general number text with 15 significant digits, the value rounded correctly: "0" for zero;
// fixed notation for rounded magnitudes in [0.0001, 1E15), scientific otherwise ("1E-5",
// "1.5E15"); "-" for negatives; "NAN", "INF", "-INF".
std::string FifteenDigitText(long double value, char separator);

// The locale-free shortest text that reads back as value, std::to_chars(out, out + 32, value)
// (the packets' r8 texts); out has room for 32 bytes. Returns the end of the text.
char* WriteShortestDouble(char* out, double value);

// The number text of a stored float read back as text (in a text column, a packet's text field):
// a whole value below 2^53 as the integer it is ("2024", "-3", "0" also for -0), every other value
// as WriteShortestDouble writes it ("0.5", "1e-05", "1e+20", "inf"). Not Oracle's TO_CHAR text:
// packets and the values the plug-in reads back depend on this form.
std::string WholeOrShortestText(double value);

}  // namespace platform
