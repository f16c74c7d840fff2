// Reads the number literals of INSERT and UPDATE with the client's decimal separator.
#include "database/ClientNumberLiterals.h"

#include <algorithm>
#include <optional>

#include "database/OracleDialect.h"
#include "database/SqlTokens.h"

namespace database {
namespace {

// Pairs the SQL text with its tokens so that the parsers below can walk by token index while each
// token still knows its offsets in the text. It holds a view, not a copy: the caller's SQL must
// outlive this object and everything that reads through it.
class Statement {
public:
    explicit Statement(std::string_view sql) : sql_(sql), tokens_(TokenizeSql(sql)) {}

    std::size_t Size() const { return tokens_.size(); }
    const SqlToken& Token(std::size_t i) const { return tokens_[i]; }
    std::string_view Text(std::size_t i) const {
        return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
    }
    // An index past the end answers false, so parsers may look ahead without a bounds check; Token
    // and Text have none. Quoted names and text literals never match, so a column quoted as
    // "VALUES" is not taken for the keyword.
    bool Is(std::size_t i, std::string_view word) const {
        return i < tokens_.size() &&
               (tokens_[i].kind == TokenKind::Name || tokens_[i].kind == TokenKind::Punctuation) &&
               SameSqlWord(Text(i), word);
    }
    bool IsName(std::size_t i) const {
        return i < tokens_.size() &&
               (tokens_[i].kind == TokenKind::Name || tokens_[i].kind == TokenKind::QuotedName);
    }
    // A name without its quotes.
    std::string Name(std::size_t i) const {
        const std::string_view text = Text(i);
        if (tokens_[i].kind != TokenKind::QuotedName || text.size() < 2) return std::string(text);
        std::string name;
        const char closer = text.back();
        // Walks only what lies between the quotes. For "a""b" it adds a, adds one quote and skips
        // its twin, then adds b, giving a"b.
        for (std::size_t k = 1; k + 1 < text.size(); ++k) {
            name += text[k];
            if (text[k] == closer && closer != ']') ++k;  // a doubled quote stands for itself
        }
        return name;
    }
    // Past the dotted name at i; table holds its last part.
    std::size_t TableName(std::size_t i, std::string& table) const {
        if (!IsName(i)) return std::string_view::npos;
        table = Name(i);
        // For main.T the loop moves from main to T, so table ends as T and the returned index is
        // the token after it. The qualifier is dropped.
        while (Is(i + 1, ".") && IsName(i + 2)) {
            i += 2;
            table = Name(i);
        }
        return i + 1;
    }

private:
    std::string_view sql_;
    std::vector<SqlToken> tokens_;
};

// One value of a statement: its tokens [first, last) and the column it goes into.
struct Assignment {
    // Token indexes, not character offsets; last is one past the end, so a lone token has last ==
    // first + 1.
    std::size_t first;
    std::size_t last;
    std::string column;
};

// The comma-separated items of the bracket opened at open: [first, last) each; npos on failure.
std::size_t Items(const Statement& s, std::size_t open,
                  std::vector<std::pair<std::size_t, std::size_t>>& items) {
    if (!s.Is(open, "(")) return std::string_view::npos;
    // Counts brackets opened inside the outer one, so only commas at depth 0 separate items: (1,
    // f(2,3)) gives two items, not three. An empty bracket still gives one item, with first ==
    // last.
    int depth = 0;
    std::size_t start = open + 1;
    for (std::size_t i = open + 1; i < s.Size(); ++i) {
        if (s.Is(i, "(")) ++depth;
        if (s.Is(i, ")")) {
            // The test sees the depth before the decrement: an inner bracket takes it from 1 to 0
            // and the scan goes on, while the bracket matching open finds 0 and ends the list.
            if (depth-- == 0) {
                items.emplace_back(start, i);
                return i + 1;
            }
        }
        if (depth == 0 && s.Is(i, ",")) {
            items.emplace_back(start, i);
            start = i + 1;
        }
    }
    return std::string_view::npos;
}

// INSERT INTO t [(columns)] VALUES (…)[, (…)]: the values by column.
bool InsertValues(const Statement& s, std::string& table, std::vector<Assignment>& out,
                  const TableColumnsLookup& columnsOf) {
    std::size_t i = 1;
    if (s.Is(i, "OR")) i += 2;  // INSERT OR REPLACE
    if (!s.Is(i, "INTO")) return false;
    i = s.TableName(i + 1, table);
    if (i == std::string_view::npos) return false;
    std::vector<std::string> columns;
    if (s.Is(i, "(")) {
        std::vector<std::pair<std::size_t, std::size_t>> names;
        i = Items(s, i, names);
        if (i == std::string_view::npos) return false;
        for (const auto& [first, last] : names) {
            // Each entry of the column list must be exactly one name token; anything else gives up
            // on the whole statement.
            if (last != first + 1 || !s.IsName(first)) return false;
            columns.push_back(s.Name(first));
        }
    } else {
        // Without a column list the values follow the table's own order. A table the lookup does
        // not know yields no columns, hence no assignments.
        for (const TableColumn& column : columnsOf(table)) columns.push_back(column.name);
    }
    if (!s.Is(i, "VALUES")) return false;
    ++i;
    for (;;) {
        std::vector<std::pair<std::size_t, std::size_t>> values;
        i = Items(s, i, values);
        if (i == std::string_view::npos) return false;
        // Stops at the shorter of the two lists, so a surplus value is paired with no column.
        for (std::size_t k = 0; k < values.size() && k < columns.size(); ++k) {
            out.push_back({values[k].first, values[k].second, columns[k]});
        }
        // A comma after the closing bracket means another row, which is matched against the same
        // columns. Whatever else follows the last row is not read.
        if (!s.Is(i, ",")) return true;
        ++i;
    }
}

// UPDATE t SET a = …, b = … [WHERE …]: the values by column.
bool UpdateValues(const Statement& s, std::string& table, std::vector<Assignment>& out) {
    std::size_t i = s.TableName(1, table);
    if (i == std::string_view::npos || !s.Is(i, "SET")) return false;
    ++i;
    while (i < s.Size() && s.IsName(i) && s.Is(i + 1, "=")) {
        const std::string column = s.Name(i);
        std::size_t end = i + 2;
        int depth = 0;
        // A comma or WHERE ends the value only outside brackets, so a function's arguments or a
        // subquery's own WHERE stay inside it. In SET a = f(1,2), b = '3' the value of a runs to
        // the second comma.
        while (end < s.Size() && !(depth == 0 && (s.Is(end, ",") || s.Is(end, "WHERE")))) {
            if (s.Is(end, "(")) ++depth;
            if (s.Is(end, ")")) --depth;
            ++end;
        }
        out.push_back({i + 2, end, column});
        if (!s.Is(end, ",")) break;
        i = end + 1;
    }
    return true;
}

// The text literals of a data-changing statement that go alone into a number column.
struct NumberColumnLiterals {
    Statement statement;
    std::vector<std::pair<std::size_t, std::string>> literals;  // token, column

    // Either parser may have filled values before failing, so the result counts only when known is
    // true.
    NumberColumnLiterals(std::string_view sql, const TableColumnsLookup& columnsOf)
        : statement(sql) {
        const Statement& s = statement;
        std::string table;
        std::vector<Assignment> values;
        const bool known = s.Is(0, "INSERT")   ? InsertValues(s, table, values, columnsOf)
                           : s.Is(0, "UPDATE") ? UpdateValues(s, table, values)
                                               : false;
        if (!known || values.empty()) return;
        const std::vector<TableColumn> columns = columnsOf(table);
        auto isNumber = [&columns](const std::string& name) {
            for (const TableColumn& column : columns) {
                if (SameSqlWord(column.name, name)) return column.isNumber;
            }
            // A column the lookup does not list counts as no number column, so its literals are
            // left alone.
            return false;
        };
        for (const Assignment& value : values) {
            // An expression such as 'x' || '1' spans several tokens and is skipped; only a literal
            // that is the whole value qualifies.
            if (value.last != value.first + 1) continue;
            if (s.Token(value.first).kind != TokenKind::Text || !isNumber(value.column)) continue;
            literals.emplace_back(value.first, value.column);
        }
    }
    std::string_view Content(std::size_t token) const {
        const std::string_view literal = statement.Text(token);
        // Drops the opening and closing quote. Offsets in the result are therefore one less than
        // offsets from the token's start.
        return literal.substr(1, literal.size() - 2);
    }
};

// The text of a value for a number column, with a point where the client wrote its separator
// and the text reads as a number under it; text that is no number so is left to the engine.
bool ReadClientNumber(std::string_view content, char decimalSeparator, std::size_t& mark) {
    if (decimalSeparator == '.') return false;
    mark = content.find(decimalSeparator);
    return mark != std::string_view::npos &&
           ReadOracleNumber(content, decimalSeparator).status != OracleNumber::Status::NotNumber;
}

// A text that no engine may store in a number column: no number under the point or the client's
// separator, and a letter other than an exponent's e in it.
bool IsNoNumberText(std::string_view content, char decimalSeparator) {
    // '' is NULL; a doubled quote is no part of any number.
    if (content.empty()) return false;
    bool letter = false;
    for (char c : content)
        letter =
            letter || (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'e' && c != 'E');
    return letter && ReadOracleNumber(content, '.').status == OracleNumber::Status::NotNumber &&
           ReadOracleNumber(content, decimalSeparator).status == OracleNumber::Status::NotNumber;
}

}  // namespace

std::string ClientNumberLiterals(std::string_view sql, char decimalSeparator,
                                 const TableColumnsLookup& columnsOf) {
    if (decimalSeparator == '.' || sql.find(decimalSeparator) == std::string_view::npos) {
        return std::string(sql);
    }
    const NumberColumnLiterals found(sql, columnsOf);
    std::string out(sql);
    // Replacing one character by another keeps every offset.
    for (const auto& [token, column] : found.literals) {
        std::size_t mark = 0;
        if (ReadClientNumber(found.Content(token), decimalSeparator, mark))
            out[found.statement.Token(token).begin + 1 + mark] = '.';
    }
    return out;
}

std::optional<NumberColumnLiteral> LiteralForNumberColumnThatIsNoNumber(
    std::string_view sql, char decimalSeparator, const TableColumnsLookup& columnsOf) {
    const NumberColumnLiterals found(sql, columnsOf);
    for (const auto& [token, column] : found.literals) {
        const std::string_view content = found.Content(token);
        if (IsNoNumberText(content, decimalSeparator))
            return NumberColumnLiteral{column, std::string(content)};
    }
    return std::nullopt;
}

std::vector<std::string> NumberColumnsOfValues(const ParameterisedStatement& shape,
                                               const TableColumnsLookup& columnsOf) {
    std::vector<std::string> columns(shape.values.size());
    const std::optional<std::string> marked = MarkedShape(shape);
    if (!marked) return columns;
    const NumberColumnLiterals found(*marked, columnsOf);
    for (const auto& [token, column] : found.literals) {
        const int index = MarkerIndex(found.Content(token));
        if (index >= 0 && static_cast<std::size_t>(index) < columns.size())
            columns[static_cast<std::size_t>(index)] = column;
    }
    return columns;
}

std::optional<NumberColumnLiteral> ReadNumberColumnValues(
    std::vector<std::optional<std::string>>& values, const std::vector<std::string>& numberColumns,
    char decimalSeparator) {
    std::optional<NumberColumnLiteral> refused;
    const std::size_t count = std::min(values.size(), numberColumns.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (numberColumns[i].empty() || !values[i]) continue;
        std::string& value = *values[i];
        std::size_t mark = 0;
        // A text no number column takes reads as no number under the separator either.
        if (ReadClientNumber(value, decimalSeparator, mark))
            value[mark] = '.';
        else if (!refused && IsNoNumberText(value, decimalSeparator))
            refused = NumberColumnLiteral{numberColumns[i], value};
    }
    return refused;
}

}  // namespace database
