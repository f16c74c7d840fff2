// The Oracle functions SQLite lacks, LPAD and TO_CHAR, registered on a connection.
#include "database/sqlite/SqliteOracleFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "database/OracleDialect.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Values as Oracle sees them

std::string ValueText(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_value_int64(value));
        case SQLITE_FLOAT:
            return NumberText(sqlite3_value_double(value));
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return text ? std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                        : std::string();
        }
    }
}

// Oracle has no empty text: '' is null.
bool IsOracleNull(sqlite3_value* value) {
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) return true;
    return (type == SQLITE_TEXT || type == SQLITE_BLOB) && sqlite3_value_bytes(value) == 0;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if (!IsContinuationByte(c)) ++count;
    }
    return count;
}

// The byte length of the first n characters of text.
std::size_t PrefixBytes(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuationByte(text[i])) {
            if (seen == n) return i;
            ++seen;
        }
    }
    return text.size();
}

void ResultText(sqlite3_context* context, const std::string& text) {
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void ResultError(sqlite3_context* context, const std::string& message) {
    sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

// Oracle's VARCHAR2 limit in PL/SQL; keeps a mistyped length from allocating gigabytes.
constexpr double kMaxPaddedLength = 32767;

void Lpad(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (IsOracleNull(argv[i])) return sqlite3_result_null(context);
    }
    const int lengthType = sqlite3_value_numeric_type(argv[1]);
    if (lengthType != SQLITE_INTEGER && lengthType != SQLITE_FLOAT) {
        return ResultError(context, "LPAD 的长度“" + ValueText(argv[1]) + "”不是数字");
    }
    const double wanted = std::trunc(sqlite3_value_double(argv[1]));
    if (!(wanted >= 1)) return sqlite3_result_null(context);  // also NaN
    if (wanted > kMaxPaddedLength) {
        return ResultError(context, "LPAD 的长度 " + NumberText(wanted) + " 超出上限 32767");
    }
    const auto length = static_cast<std::size_t>(wanted);

    const std::string text = ValueText(argv[0]);
    const std::size_t have = CharacterCount(text);
    if (have >= length) return ResultText(context, text.substr(0, PrefixBytes(text, length)));

    const std::string pad = argc > 2 ? ValueText(argv[2]) : std::string(" ");
    const std::size_t padChars = CharacterCount(pad);
    if (padChars == 0) return sqlite3_result_null(context);  // stray continuation bytes only
    std::string result;
    std::size_t missing = length - have;
    while (missing > 0) {
        const std::size_t take = padChars < missing ? padChars : missing;
        result.append(pad, 0, PrefixBytes(pad, take));
        missing -= take;
    }
    result += text;
    ResultText(context, result);
}

// A date as SQLite writes it: YYYY-MM-DD, optionally followed by [ T]HH:MM[:SS[.fff]].
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

bool ParseDateTime(std::string_view text, DateTime& dt) {
    std::size_t pos = 0;
    if (!ReadDigits(text, pos, 4, dt.year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, dt.month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, dt.day)) {
        return false;
    }
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31) return false;
    if (pos == text.size()) return true;
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!ReadDigits(text, pos, 2, dt.hour) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, dt.minute)) {
        return false;
    }
    if (pos < text.size()) {
        if (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, dt.second)) return false;
        if (pos < text.size()) {
            if (!Expect(text, pos, '.') || pos == text.size()) return false;
            for (; pos < text.size(); ++pos) {
                if (text[pos] < '0' || text[pos] > '9') return false;
            }
        }
    }
    return dt.hour <= 23 && dt.minute <= 59 && dt.second <= 59;
}

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

void AppendPadded(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

// Formats dt by the elements YYYY, MM, DD, HH24, MI, SS; other characters that are not letters
// or digits are copied, "quoted text" is copied without its quotes. False on anything else.
bool FormatDateTime(const DateTime& dt, std::string_view format, std::string& out) {
    struct Element {
        std::string_view name;
        int DateTime::*part;
        int width;
    };
    static constexpr Element kElements[] = {
        {"YYYY", &DateTime::year, 4}, {"HH24", &DateTime::hour, 2}, {"MM", &DateTime::month, 2},
        {"DD", &DateTime::day, 2},    {"MI", &DateTime::minute, 2}, {"SS", &DateTime::second, 2}};
    std::size_t pos = 0;
    while (pos < format.size()) {
        const char c = format[pos];
        if (c == '"') {
            const std::size_t end = format.find('"', pos + 1);
            if (end == std::string_view::npos) return false;
            out.append(format.substr(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        if (!IsIdentifierChar(c)) {
            out += c;
            ++pos;
            continue;
        }
        const Element* match = nullptr;
        for (const Element& element : kElements) {
            if (StartsWithNoCase(format, pos, element.name)) {
                match = &element;
                break;
            }
        }
        if (!match) return false;
        AppendPadded(out, dt.*(match->part), match->width);
        pos += match->name.size();
    }
    return true;
}

void ToChar(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (IsOracleNull(argv[0])) return sqlite3_result_null(context);
    if (argc == 1) return ResultText(context, ValueText(argv[0]));

    if (IsOracleNull(argv[1])) return sqlite3_result_null(context);
    const std::string text = ValueText(argv[0]);
    const std::string format = ValueText(argv[1]);
    const int type = sqlite3_value_type(argv[0]);
    DateTime dt;
    if ((type != SQLITE_TEXT && type != SQLITE_BLOB) || !ParseDateTime(text, dt)) {
        return ResultError(context, "TO_CHAR：“" + text + "”不是日期");
    }
    std::string result;
    if (!FormatDateTime(dt, format, result)) {
        return ResultError(context, "TO_CHAR 不支持日期格式“" + format + "”");
    }
    ResultText(context, result);
}

void Register(sqlite3* db, const char* name, int argc,
              void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    const int rc = sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(std::string("无法注册函数 ") + name + "：" + sqlite3_errmsg(db));
    }
}

}  // namespace

void RegisterOracleFunctions(sqlite3* db) {
    Register(db, "LPAD", 2, Lpad);
    Register(db, "LPAD", 3, Lpad);
    Register(db, "TO_CHAR", 1, ToChar);
    Register(db, "TO_CHAR", 2, ToChar);
}
