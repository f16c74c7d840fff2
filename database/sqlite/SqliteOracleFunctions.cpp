// The Oracle functions SQLite lacks or has with other rules, registered on a connection: LPAD,
// TO_CHAR and the calls the dialect's rewrite writes for arithmetic, ||, SUBSTR and TRIM.
#include "database/sqlite/SqliteOracleFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "database/EngineStatements.h"
#include "database/OracleDialect.h"
#include "platform/AsciiCase.h"
#include "platform/Conversions.h"
#include "platform/NumberText.h"
#include "platform/QuotedName.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Values as Oracle sees them

// Room for the text of a value that is a number, so reading one allocates nothing.
struct NumberScratch {
    char digits[24];
    std::string spelled;  // a number that is not a whole one below 2^53
};

// The text of value without a copy where SQLite holds it as text; numbers are written to scratch.
std::string_view ValueView(sqlite3_value* value, NumberScratch& scratch) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: {
            const auto written = std::to_chars(
                scratch.digits, scratch.digits + sizeof scratch.digits, sqlite3_value_int64(value));
            return std::string_view(scratch.digits,
                                    static_cast<std::size_t>(written.ptr - scratch.digits));
        }
        case SQLITE_FLOAT:
            scratch.spelled = database::OracleNumberText(sqlite3_value_double(value));
            return scratch.spelled;
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return text ? std::string_view(text,
                                           static_cast<std::size_t>(sqlite3_value_bytes(value)))
                        : std::string_view();
        }
    }
}

std::string ValueText(sqlite3_value* value) {
    NumberScratch scratch;
    return std::string(ValueView(value, scratch));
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

// Every byte below 0x80: each byte is one character, and counting characters is not needed.
bool IsAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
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

// A text result built from pieces, on the stack while it is short.
class ResultBuilder {
public:
    void Append(std::string_view piece) {
        if (piece.empty()) return;
        if (!spilled_ && size_ + piece.size() <= sizeof small_) {
            std::memcpy(small_ + size_, piece.data(), piece.size());
            size_ += piece.size();
            return;
        }
        if (!spilled_) {
            large_.assign(small_, size_);
            spilled_ = true;
        }
        large_ += piece;
    }
    std::string_view View() const {
        return spilled_ ? std::string_view(large_) : std::string_view(small_, size_);
    }

private:
    char small_[256];
    std::size_t size_ = 0;
    bool spilled_ = false;
    std::string large_;
};

// A result given with its length is kept without a terminator, and the next function or LIKE
// reading it with sqlite3_value_text makes SQLite grow the copy to add one. A short result is
// therefore handed over as a terminated string, which SQLite copies with its terminator; one
// holding a NUL byte keeps its length, so the NUL stays part of the text.
void ResultText(sqlite3_context* context, std::string_view text) {
    if (text.empty()) return sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    char terminated[256];
    if (text.size() < sizeof terminated && std::memchr(text.data(), 0, text.size()) == nullptr) {
        std::memcpy(terminated, text.data(), text.size());
        terminated[text.size()] = '\0';
        return sqlite3_result_text(context, terminated, -1, SQLITE_TRANSIENT);
    }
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
        return ResultError(
            context, "LPAD 的长度 " + platform::WholeOrShortestText(wanted) + " 超出上限 32767");
    }
    const auto length = static_cast<std::size_t>(wanted);

    NumberScratch textScratch, padScratch;
    const std::string_view text = ValueView(argv[0], textScratch);
    const bool asciiText = IsAscii(text);
    const std::size_t have = asciiText ? text.size() : CharacterCount(text);
    if (have >= length) {
        return ResultText(context, text.substr(0, asciiText ? length : PrefixBytes(text, length)));
    }

    const std::string_view pad = argc > 2 ? ValueView(argv[2], padScratch) : std::string_view(" ");
    const bool asciiPad = IsAscii(pad);
    const std::size_t padChars = asciiPad ? pad.size() : CharacterCount(pad);
    if (padChars == 0) return sqlite3_result_null(context);  // stray continuation bytes only
    ResultBuilder result;
    std::size_t missing = length - have;
    while (missing > 0) {
        const std::size_t take = padChars < missing ? padChars : missing;
        result.Append(pad.substr(0, asciiPad ? take : PrefixBytes(pad, take)));
        missing -= take;
    }
    result.Append(text);
    ResultText(context, result.View());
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
            if (platform::StartsWithIgnoringAsciiCase(format.substr(pos), element.name)) {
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
        return ResultError(context, "TO_CHAR：" + platform::Quoted(text) + "不是日期");
    }
    std::string result;
    if (!FormatDateTime(dt, format, result)) {
        return ResultError(context, "TO_CHAR 不支持日期格式" + platform::Quoted(format));
    }
    ResultText(context, result);
}

// ---------------------------------------------------------------------------------------------
// Oracle's conversion to a number, SUBSTR, TRIM and ||

void ResultNotNumber(sqlite3_context* context, const std::string& message) {
    ResultError(context, message);
    sqlite3_result_error_code(context, SQLITE_CONSTRAINT_DATATYPE);
}

// The number v stands for; false (with the error set) when it stands for none.
bool ToNumber(sqlite3_context* context, sqlite3_value* v, sqlite3_value* origin, double& out) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            out = static_cast<double>(sqlite3_value_int64(v));
            return true;
        case SQLITE_FLOAT:
            out = sqlite3_value_double(v);
            return true;
        default:
            break;
    }
    NumberScratch scratch;
    const std::string_view text = ValueView(v, scratch);
    const database::OracleNumber number = database::ReadOracleNumber(text);
    if (number.status == database::OracleNumber::Status::Number) {
        out = number.value;
        return true;
    }
    std::string where = platform::Quoted(text);
    if (origin && !IsOracleNull(origin)) {
        const std::string stored = ValueText(origin);
        if (stored != text) where = platform::Quoted(stored) + "中的" + platform::Quoted(text);
    }
    if (number.status == database::OracleNumber::Status::OutOfRange) {
        ResultError(context,
                    "数值溢出（ORA-01426）：" + where + "超出数字的范围（绝对值须小于 1E126）");
        sqlite3_result_error_code(context, SQLITE_CONSTRAINT_CHECK);  // kind OutOfRange
    } else {
        ResultNotNumber(context, "无效数字（ORA-01722）：" + where + "不是数字，无法参与算术运算");
    }
    return false;
}

// The result is a double: below 2^53 every whole number is exact as one, and arithmetic on
// doubles gives Oracle's results, 7/2 included. Larger integers stay integers, keeping digits.
void OraToNumber(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (IsOracleNull(argv[0])) return sqlite3_result_null(context);
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 whole = sqlite3_value_int64(argv[0]);
        constexpr sqlite3_int64 kExact = sqlite3_int64{1} << 53;
        if (whole > kExact || whole < -kExact) return sqlite3_result_int64(context, whole);
    }
    double value = 0;
    if (ToNumber(context, argv[0], argc > 1 ? argv[1] : nullptr, value)) {
        sqlite3_result_double(context, value);
    }
}

// A position or length of SUBSTR, truncated to a whole number as Oracle does.
bool WholeArgument(sqlite3_context* context, sqlite3_value* v, double& out) {
    if (!ToNumber(context, v, nullptr, out)) return false;
    out = std::trunc(out);
    return true;
}

void OraSubstr(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (IsOracleNull(argv[i])) return sqlite3_result_null(context);
    }
    double position = 0, length = 0;
    if (!WholeArgument(context, argv[1], position)) return;
    if (argc > 2 && !WholeArgument(context, argv[2], length)) return;
    if (argc > 2 && length < 1) return sqlite3_result_null(context);

    NumberScratch scratch;
    const std::string_view text = ValueView(argv[0], scratch);
    const bool ascii = IsAscii(text);
    const double count = static_cast<double>(ascii ? text.size() : CharacterCount(text));
    double first = position > 0 ? position - 1 : position == 0 ? 0 : count + position;
    if (first < 0 || first >= count) return sqlite3_result_null(context);
    const double take = argc > 2 ? std::min(length, count - first) : count - first;
    const auto firstChar = static_cast<std::size_t>(first);
    const auto endChar = static_cast<std::size_t>(first + take);
    const std::size_t from = ascii ? firstChar : PrefixBytes(text, firstChar);
    const std::size_t to = ascii ? endChar : PrefixBytes(text, endChar);
    if (to <= from) return sqlite3_result_null(context);
    ResultText(context, text.substr(from, to - from));
}

void OraTrim(sqlite3_context* context, int, sqlite3_value** argv) {
    if (IsOracleNull(argv[0])) return sqlite3_result_null(context);
    NumberScratch scratch;
    const std::string_view text = ValueView(argv[0], scratch);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return sqlite3_result_null(context);
    const std::size_t last = text.find_last_not_of(' ');
    ResultText(context, text.substr(first, last - first + 1));
}

void OraConcat(sqlite3_context* context, int argc, sqlite3_value** argv) {
    ResultBuilder result;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        if (IsOracleNull(argv[i])) continue;
        NumberScratch scratch;
        result.Append(ValueView(argv[i], scratch));
        any = true;
    }
    if (!any) return sqlite3_result_null(context);
    ResultText(context, result.View());
}

// The columns of a table of the connection's schema, and whether each holds numbers.
std::vector<database::TableColumn> TableColumns(sqlite3* db, std::string_view table) {
    std::vector<database::TableColumn> columns;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return columns;
    }
    sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const std::string_view declared = type ? type : "";
        auto has = [&declared](std::string_view word) {
            for (std::size_t i = 0; i + word.size() <= declared.size(); ++i) {
                if (sqlite3_strnicmp(declared.data() + i, word.data(),
                                     static_cast<int>(word.size())) == 0) {
                    return true;
                }
            }
            return false;
        };
        // SQLite's affinity rules: INT, then text, then REAL/FLOA/DOUB, else NUMERIC.
        const bool isText =
            has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || declared.empty();
        const bool isNumber = has("INT") || !isText;
        columns.push_back({name ? name : "", isNumber});
    }
    sqlite3_finalize(stmt);
    return columns;
}

// Each function reads nothing but its arguments and changes nothing: the same arguments give the
// same value (SQLite evaluates a constant call once), and a schema's view may call it even when
// the schema is not trusted.
void Register(sqlite3* db, const char* name, int argc,
              void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    const int rc = sqlite3_create_function_v2(db, name, argc,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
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
    Register(db, "ORA_TO_NUMBER", 1, OraToNumber);
    Register(db, "ORA_TO_NUMBER", 2, OraToNumber);
    Register(db, "ORA_CONCAT", -1, OraConcat);
    Register(db, "ORA_SUBSTR", 2, OraSubstr);
    Register(db, "ORA_SUBSTR", 3, OraSubstr);
    Register(db, "ORA_TRIM", 1, OraTrim);
}

std::string OracleQueryForSqlite(const std::string& sql) {
    return database::OracleQueryForEngine(sql);
}

database::TableColumnsLookup SqliteTableColumnsOf(sqlite3* db) {
    return [db](std::string_view table) { return TableColumns(db, table); };
}

std::string OracleChangeForSqlite(sqlite3* db, const std::string& sql) {
    return database::OracleChangeForEngine(sql, platform::DecimalSeparator(),
                                           SqliteTableColumnsOf(db));
}
