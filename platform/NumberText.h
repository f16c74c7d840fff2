#pragma once
// Numbers as text, read and written in one place: the quantities a user types and the dataset
// shows (under the user's decimal separator, 15 significant digits), and the floats of the data
// packets (locale-free, the shortest text that reads back).
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A number as a user types it, read exactly: the nearest long double, or the nearest double.
//   [blanks] [+|-] digits [separator [digits]] [(E|e) [+|-] digits] [blanks]
//   [blanks] [+|-] separator digits [(E|e) [+|-] digits] [blanks]
// blanks are spaces and tabs. Nothing for any other text, and for a number beyond the type's
// range: infinite, or not zero but read as zero. A subnormal long double is kept.
std::optional<long double> ReadTypedNumber(std::string_view text, char separator);
std::optional<double> ReadTypedNumberAsDouble(std::string_view text, char separator);

// A float of a data packet, read exactly as the nearest double: the text std::to_chars writes
// (an optional minus, digits with an optional fraction after a point, an optional exponent; inf
// and nan), nothing around it. Nothing for other text or beyond the range of a double.
std::optional<double> ReadPacketNumber(std::string_view text);

// The general number text with 15 significant digits, the value rounded correctly: "0" for zero;
// fixed notation for rounded magnitudes in [0.0001, 1E15), scientific otherwise ("1E-5",
// "1.5E15"); "-" for negatives; "NAN", "INF", "-INF".
std::string FifteenDigitText(long double value, char separator);

// The locale-free shortest text that reads back as value, std::to_chars(out, out + 32, value)
// (the packets' r8 texts); out has room for 32 bytes. Returns the end of the text.
char* WriteShortestDouble(char* out, double value);

}  // namespace platform
