#pragma once
// Platform stand-in: the run-time conversions StrToInt, StrToFloat and FloatToStr.
// Text/number conversions under the user's decimal separator.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The decimal separator of the user's locale (LC_NUMERIC), read once; tests may override it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Whole 32-bit number: optional blanks around, optional sign, decimal digits.
// Raises EConvertError ("“12.5”不是有效的整数值。") otherwise, also outside the 32-bit range.
std::int32_t StrToInt(std::string_view text);
// The same syntax in the 64-bit range, for the packet's i8 fields.
std::int64_t StrToInt64(std::string_view text);

// 80-bit extended number as ReadTypedNumber reads it: optional blanks around, optional sign,
// digits with an optional fraction after the decimal separator, optional exponent (E or e,
// optional sign, digits). Raises EConvertError otherwise.
long double StrToFloat(std::string_view text);
long double StrToFloat(std::string_view text, char separator);

// The general number text with 15 significant digits, as FifteenDigitText writes it: "0" for
// zero; fixed notation for rounded magnitudes in [0.0001, 1E15), scientific otherwise ("1E-5",
// "1.5E15"); "-" for negatives.
std::string FloatToStr(long double value);
std::string FloatToStr(long double value, char separator);

// The EConvertError of a text that is not a whole number, or not a number, of the kind wanted:
// "“12.5”不是有效的整数值。", "“abc”不是有效的浮点数值。".
[[noreturn]] void NotAnInteger(std::string_view text);
[[noreturn]] void NotAFloat(std::string_view text);

}  // namespace platform
