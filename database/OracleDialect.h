#pragma once
// The parts of Oracle's dialect that the client supplies, whatever the engine behind it: how a
// statement is rewritten before the engine sees it, and Oracle's rules for numbers as text.
//
// What every engine must provide for the rewritten statements (SQLite registers them on each
// connection; another engine installs them with its schema):
//   ORA_TO_NUMBER(v)          Oracle's implicit conversion to a number, by the text-to-number rule
//   ORA_TO_NUMBER(v, origin)  the same; a failure names origin, the stored value v was taken from
//   ORA_CONCAT(a, b, ...)     Oracle's ||: NULL and empty operands are skipped; all skipped: NULL;
//                             numbers are joined as their Oracle number text
//   ORA_SUBSTR(s, p[, n])     Oracle's SUBSTR: characters, not bytes; p = 0 counts as 1, p < 0
//                             counts from the end; p and n are truncated to whole numbers;
//                             n < 1, p beyond the text or an empty result: NULL
//   ORA_TRIM(s)               Oracle's TRIM: blanks (U+0020) off both ends; an empty result: NULL
//   LPAD, TO_CHAR             Oracle's rules (the engine's own, where they differ, are replaced)
// NULL and the empty text are the same thing to all of them, as to Oracle.
#include <string>
#include <string_view>

// The statement with every empty literal '' outside comments and identifiers replaced by NULL:
// Oracle stores an empty text as null.
std::string EmptyLiteralsToNull(std::string_view sql);

// A character that continues an unquoted identifier or keyword (letters, digits, _, $, and every
// byte of a non-ASCII character).
constexpr bool IsIdentifierChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

namespace database {

// Oracle's text for a number, as TO_CHAR(n) without a format and every implicit conversion of a
// number to text give it: the significant digits of the shortest decimal that reads back to the
// same double, in fixed notation, with no zero before the decimal point and no trailing zeros:
// "0", "2024", "-3", ".5", "-.5", ".00001", "70.35", "100000000000000000000" (1e20),
// "1152921504606847000" (2^60: 16 significant digits, then zeros). Only a text longer than 64
// characters is written in scientific form, "1.5E+70", "1E-70". Infinity and NaN, which no
// stored number can be, are "Inf", "-Inf" and "Nan".
std::string OracleNumberText(double value);

// Oracle's text-to-number rule, the one every engine follows when a statement does arithmetic on
// a text (ORA_TO_NUMBER), and when the session reads a literal written into a number column:
//   [blanks] [+|-] digits [mark [digits]] [(e|E) [+|-] digits] [blanks]
//   [blanks] [+|-] mark digits [(e|E) [+|-] digits] [blanks]
// blanks are spaces (U+0020) only; digits are 0-9; mark is the decimal mark ('.' for arithmetic,
// the client's decimal separator for literals); at least one digit before or after the mark; no
// group separators, no "inf" or "nan", no hexadecimal. A text that reads as a number whose
// magnitude is 1E126 or more is OutOfRange (Oracle's numeric overflow); a magnitude below the
// smallest double reads as 0. NULL and the empty text are no number at all: NULL.
struct OracleNumber {
    enum class Status { Number, NotNumber, OutOfRange };
    Status status = Status::NotNumber;
    double value = 0;
};
OracleNumber ReadOracleNumber(std::string_view text, char decimalMark = '.');

// Oracle's magnitude limit: a NUMBER holds less than 1E126.
inline constexpr double kOracleNumberLimit = 1e126;

}  // namespace database
