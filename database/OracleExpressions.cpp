// Rewrites Oracle's arithmetic, concatenation, SUBSTR and TRIM into calls with Oracle's rules, so
// that a statement gives Oracle's answer on an engine whose own operators and functions differ.
#include "database/OracleExpressions.h"

#include <algorithm>
#include <array>
#include <vector>

#include "database/OracleDialect.h"
#include "database/SqlTokens.h"

namespace database {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Deeper nesting than any statement of ours is copied as it stands, so no input exhausts the
// stack.
constexpr int kDeepestNesting = 200;
// So is an expression of more operators in a row: it is written by recursion.
constexpr int kLongestChain = 1000;

// Words that end or join expressions; none of them is an operand.
constexpr std::array<std::string_view, 52> kKeywords = {
    "SELECT",   "FROM",   "WHERE",  "AND",     "OR",      "NOT",    "IS",        "IN",     "LIKE",
    "GLOB",     "REGEXP", "MATCH",  "ESCAPE",  "BETWEEN", "AS",     "ON",        "USING",  "JOIN",
    "INNER",    "LEFT",   "RIGHT",  "FULL",    "OUTER",   "CROSS",  "NATURAL",   "GROUP",  "BY",
    "ORDER",    "HAVING", "LIMIT",  "OFFSET",  "UNION",   "ALL",    "INTERSECT", "EXCEPT", "MINUS",
    "DISTINCT", "INTO",   "VALUES", "SET",     "UPDATE",  "DELETE", "INSERT",    "WHEN",   "THEN",
    "ELSE",     "END",    "EXISTS", "COLLATE", "ASC",     "DESC",   "WITH"};

struct Node {
    enum class Kind { Leaf, Unary, Binary } kind;
    std::size_t first;  // tokens [first, last) of the whole node
    std::size_t last;
    std::size_t op = kNone;  // the operator token
    int left = -1;           // Unary: the operand
    int right = -1;
    int height = 1;  // the longest way down to a leaf, counting this node
};

class Rewriter {
public:
    explicit Rewriter(std::string_view sql) : sql_(sql), tokens_(TokenizeSql(sql)) { MatchPairs(); }

    std::string Run() {
        if (tokens_.empty()) return std::string(sql_);
        out_.reserve(sql_.size() + sql_.size() / 4);
        Copy(0, tokens_.front().begin);
        EmitRange(0, tokens_.size());
        Copy(tokens_.back().end, sql_.size());
        return out_;
    }

private:
    // ---- tokens --------------------------------------------------------------------------
    std::string_view Text(std::size_t i) const {
        return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
    }
    bool IsPunctuation(std::size_t i, char c) const {
        return tokens_[i].kind == TokenKind::Punctuation && Text(i).size() == 1 && Text(i)[0] == c;
    }
    bool IsWord(std::size_t i, std::string_view word) const {
        return tokens_[i].kind == TokenKind::Name && SameSqlWord(Text(i), word);
    }
    bool IsKeyword(std::size_t i) const {
        if (tokens_[i].kind != TokenKind::Name) return false;
        return std::any_of(kKeywords.begin(), kKeywords.end(),
                           [&](std::string_view word) { return SameSqlWord(Text(i), word); });
    }
    bool IsAdditive(std::size_t i) const {
        return IsPunctuation(i, '+') || IsPunctuation(i, '-') ||
               tokens_[i].kind == TokenKind::Concatenation;
    }
    bool IsMultiplicative(std::size_t i) const {
        return IsPunctuation(i, '*') || IsPunctuation(i, '/');
    }

    // The closing token of every ( and CASE.
    void MatchPairs() {
        closing_.assign(tokens_.size(), kNone);
        std::vector<std::size_t> parentheses, cases;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (IsPunctuation(i, '(')) {
                parentheses.push_back(i);
            } else if (IsPunctuation(i, ')') && !parentheses.empty()) {
                closing_[parentheses.back()] = i;
                parentheses.pop_back();
            } else if (IsWord(i, "CASE")) {
                cases.push_back(i);
            } else if (IsWord(i, "END") && !cases.empty()) {
                closing_[cases.back()] = i;
                cases.pop_back();
            }
        }
    }

    // ---- parsing, with Oracle's precedence -----------------------------------------------
    // The end of the operand that starts at i: a literal, a number, NULL, a (possibly dotted)
    // name, a call, a parenthesis or CASE … END. kNone when no operand starts there.
    std::size_t Operand(std::size_t i, std::size_t end) const {
        if (i >= end) return kNone;
        switch (tokens_[i].kind) {
            case TokenKind::Text:
            case TokenKind::Blob:
            case TokenKind::Number:
                return i + 1;
            case TokenKind::Name:
                if (IsWord(i, "NULL")) return i + 1;
                if (IsWord(i, "CASE")) return closing_[i] < end ? closing_[i] + 1 : kNone;
                if (IsKeyword(i)) return kNone;
                return NameOrCall(i, end);
            case TokenKind::QuotedName:
                return NameOrCall(i, end);
            case TokenKind::Punctuation:
                if (IsPunctuation(i, '(')) return closing_[i] < end ? closing_[i] + 1 : kNone;
                return kNone;
            default:
                return kNone;
        }
    }

    // Past the dotted name at i (schema.table.column), or past the call when one follows.
    std::size_t NameEnd(std::size_t i, std::size_t end) const {
        std::size_t j = i + 1;
        while (j + 1 < end && IsPunctuation(j, '.') &&
               ((tokens_[j + 1].kind == TokenKind::Name && !IsKeyword(j + 1)) ||
                tokens_[j + 1].kind == TokenKind::QuotedName)) {
            j += 2;
        }
        return j;
    }
    std::size_t NameOrCall(std::size_t i, std::size_t end) const {
        const std::size_t j = NameEnd(i, end);
        if (j < end && IsPunctuation(j, '(') && closing_[j] < end) return closing_[j] + 1;
        return j;
    }

    int Add(Node node) {
        if (node.left >= 0) node.height = nodes_[node.left].height + 1;
        if (node.right >= 0) node.height = std::max(node.height, nodes_[node.right].height + 1);
        nodes_.push_back(node);
        return static_cast<int>(nodes_.size() - 1);
    }

    // additive := multiplicative { (+ | - | ||) multiplicative }
    int ParseAdditive(std::size_t i, std::size_t end, std::size_t& next) {
        int left = ParseMultiplicative(i, end, next);
        while (left >= 0 && next < end && IsAdditive(next)) {
            std::size_t after = 0;
            const int right = ParseMultiplicative(next + 1, end, after);
            if (right < 0) break;
            left = Add({Node::Kind::Binary, i, after, next, left, right});
            next = after;
        }
        return left;
    }
    // multiplicative := unary { (* | /) unary }
    int ParseMultiplicative(std::size_t i, std::size_t end, std::size_t& next) {
        int left = ParseUnary(i, end, next, 0);
        while (left >= 0 && next < end && IsMultiplicative(next)) {
            std::size_t after = 0;
            const int right = ParseUnary(next + 1, end, after, 0);
            if (right < 0) break;
            left = Add({Node::Kind::Binary, i, after, next, left, right});
            next = after;
        }
        return left;
    }
    // unary := (+ | -) unary | operand
    int ParseUnary(std::size_t i, std::size_t end, std::size_t& next, int depth) {
        if (i >= end || depth > kDeepestNesting) return -1;
        if (IsPunctuation(i, '+') || IsPunctuation(i, '-')) {
            const int operand = ParseUnary(i + 1, end, next, depth + 1);
            if (operand < 0) return -1;
            return Add({Node::Kind::Unary, i, next, i, operand, -1});
        }
        next = Operand(i, end);
        if (next == kNone) return -1;
        return Add({Node::Kind::Leaf, i, next});
    }

    // ---- writing ---------------------------------------------------------------------------
    void Copy(std::size_t from, std::size_t to) { out_.append(sql_.substr(from, to - from)); }
    // Writes a name of ours; a blank keeps it from joining a word written just before.
    void Write(std::string_view name) {
        if (!out_.empty() && IsIdentifierChar(out_.back())) out_ += ' ';
        out_ += name;
    }

    // Tokens [first, last) with the text between them, every expression in them rewritten.
    void EmitRange(std::size_t first, std::size_t last) {
        if (first >= last) return;
        if (depth_ > kDeepestNesting) return Copy(tokens_[first].begin, tokens_[last - 1].end);
        ++depth_;
        std::size_t i = first;
        while (i < last) {
            if (i > first) Copy(tokens_[i - 1].end, tokens_[i].begin);
            std::size_t next = 0;
            const int node = ParseAdditive(i, last, next);
            if (node >= 0 && nodes_[node].height > kLongestChain) {
                Copy(tokens_[i].begin, tokens_[next - 1].end);
                i = next;
            } else if (node >= 0) {
                EmitNode(node);
                i = next;
            } else {
                Copy(tokens_[i].begin, tokens_[i].end);
                ++i;
            }
        }
        --depth_;
    }

    // An operand: a call or a bracket is copied with its inside rewritten.
    void EmitLeaf(std::size_t first, std::size_t last) {
        const std::size_t close = last - 1;
        std::size_t open = kNone;
        if (IsPunctuation(first, '(') || IsWord(first, "CASE")) {
            open = first;
        } else if (close > first && IsPunctuation(close, ')')) {
            open = NameEnd(first, last);
            if (IsWord(first, "SUBSTR") || IsWord(first, "TRIM")) {
                if (open == first + 1) Write("ORA_");
            }
        }
        if (open == kNone || closing_[open] != close)
            return Copy(tokens_[first].begin, tokens_[close].end);
        Copy(tokens_[first].begin, tokens_[open].end);
        if (open + 1 == close) return Copy(tokens_[open].end, tokens_[close].end);
        Copy(tokens_[open].end, tokens_[open + 1].begin);
        EmitRange(open + 1, close);
        Copy(tokens_[close - 1].end, tokens_[close].end);
    }

    bool IsConcatenation(const Node& node) const {
        return node.kind == Node::Kind::Binary && tokens_[node.op].kind == TokenKind::Concatenation;
    }

    void EmitNode(int index) {
        const Node node = nodes_[index];
        switch (node.kind) {
            case Node::Kind::Leaf:
                return EmitLeaf(node.first, node.last);
            case Node::Kind::Unary:
                Copy(tokens_[node.op].begin, tokens_[nodes_[node.left].first].begin);
                return EmitNumber(node.left, false);
            case Node::Kind::Binary:
                break;
        }
        if (IsConcatenation(node)) return EmitConcatenation(index);
        const bool divides = IsPunctuation(node.op, '/');
        EmitNumber(node.left, divides);
        Copy(tokens_[nodes_[node.left].last - 1].end, tokens_[nodes_[node.right].first].begin);
        EmitNumber(node.right, divides);
    }

    // a || b || c as ORA_CONCAT(a, b, c), the blanks and comments around each || kept.
    void EmitConcatenation(int index) {
        std::vector<int> parts;
        std::vector<std::size_t> operators;
        while (IsConcatenation(nodes_[index])) {
            parts.push_back(nodes_[index].right);
            operators.push_back(nodes_[index].op);
            index = nodes_[index].left;
        }
        parts.push_back(index);
        std::reverse(parts.begin(), parts.end());
        std::reverse(operators.begin(), operators.end());
        Write("ORA_CONCAT(");
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) {
                const std::size_t op = operators[k - 1];
                Copy(tokens_[nodes_[parts[k - 1]].last - 1].end, tokens_[op].begin);
                out_ += ',';
                Copy(tokens_[op].end, tokens_[nodes_[parts[k]].first].begin);
            }
            EmitNode(parts[k]);
        }
        out_ += ')';
    }

    // An operand of arithmetic, converted to a number unless it is one already.
    void EmitNumber(int index, bool convertLiteral) {
        const Node node = nodes_[index];  // a copy: writing the inside parses and adds nodes
        const bool isNumber = (node.kind != Node::Kind::Leaf && !IsConcatenation(node)) ||
                              (node.kind == Node::Kind::Leaf && node.last == node.first + 1 &&
                               tokens_[node.first].kind == TokenKind::Number && !convertLiteral) ||
                              (node.kind == Node::Kind::Leaf &&
                               IsWord(node.first, "ORA_TO_NUMBER") && node.last > node.first + 1);
        if (isNumber) return EmitNode(index);
        Write("ORA_TO_NUMBER(");
        EmitNode(index);
        if (node.kind == Node::Kind::Leaf) {
            const std::string origin = OriginColumn(node.first, node.last);
            if (!origin.empty()) out_ += ", " + origin;
        }
        out_ += ')';
    }

    // The one column an operand reads, when it reads exactly one and is more than that column.
    std::string OriginColumn(std::size_t first, std::size_t last) const {
        std::string found;
        for (std::size_t i = first; i < last; ++i) {
            if (IsWord(i, "SELECT")) return {};
            const bool name = (tokens_[i].kind == TokenKind::Name && !IsKeyword(i) &&
                               !IsWord(i, "NULL") && !IsWord(i, "CASE")) ||
                              tokens_[i].kind == TokenKind::QuotedName;
            if (!name || (i > first && IsPunctuation(i - 1, '.'))) continue;
            const std::size_t end = NameEnd(i, last);
            if (end < last && IsPunctuation(end, '(')) continue;  // a function's name
            const std::string column(
                sql_.substr(tokens_[i].begin, tokens_[end - 1].end - tokens_[i].begin));
            if (!found.empty() && !SameSqlWord(found, column)) return {};
            found = column;
            if (i == first && end == last) return {};  // the operand is the column itself
            i = end - 1;
        }
        return found;
    }

    std::string_view sql_;
    std::vector<SqlToken> tokens_;
    std::vector<std::size_t> closing_;
    std::vector<Node> nodes_;
    std::string out_;
    int depth_ = 0;
};

}  // namespace

std::string RewriteOracleExpressions(std::string_view sql) {
    return Rewriter(sql).Run();
}

}  // namespace database
