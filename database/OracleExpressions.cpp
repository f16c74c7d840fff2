// Rewrites Oracle's arithmetic, concatenation, SUBSTR and TRIM into calls with Oracle's rules, so
// that a statement gives Oracle's answer on an engine whose own operators and functions differ;
// for a server in the same pass into its own functions where the arguments allow, its names
// qualified, so that the statement is read once.
#include "database/OracleExpressions.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "database/OracleDialect.h"
#include "database/SqlTokens.h"
#include "database/postgres/PostgresSchema.h"

namespace database {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Deeper nesting than any statement of ours is copied as it stands, so no input exhausts the
// stack.
constexpr int kDeepestNesting = 200;
// So is an expression of more operators in a row: it is written by recursion.
constexpr int kLongestChain = 1000;
// Longer arithmetic inside LPAD than any statement of ours keeps the compatibility call.
constexpr int kMostTerms = 400;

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

using postgres::ServerPiece;
using postgres::ServerTerm;

// The calls that have a form of the server's own.
enum class ServerCall { None, Trim, Substr, Concat, Lpad };

class Rewriter {
public:
    // For the server when relations are given: its forms where builtIn, the names qualified.
    explicit Rewriter(std::string_view sql, const postgres::PublicRelations* relations = nullptr,
                      bool builtIn = false)
        : sql_(sql), tokens_(TokenizeSql(sql)), relations_(relations), builtIn_(builtIn) {
        MatchPairs();
    }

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
    // The source text [from, to); on the server each name in it after the schema it is reached in.
    void Copy(std::size_t from, std::size_t to) {
        if (!relations_) {
            out_.append(sql_.substr(from, to - from));
            return;
        }
        auto token =
            std::lower_bound(tokens_.begin(), tokens_.end(), from,
                             [](const SqlToken& t, std::size_t at) { return t.begin < at; });
        for (; token != tokens_.end() && token->begin < to; ++token) {
            const char* schema = postgres::SchemaBefore(
                sql_, tokens_, static_cast<std::size_t>(token - tokens_.begin()), *relations_);
            if (!schema) continue;
            out_.append(sql_.substr(from, token->begin - from));
            out_ += schema;
            out_ += '.';
            from = token->begin;
        }
        out_.append(sql_.substr(from, to - from));
    }
    // Writes a name of ours; a blank keeps it from joining a word written just before.
    void Write(std::string_view name) {
        if (!out_.empty() && IsIdentifierChar(out_.back())) out_ += ' ';
        out_ += name;
    }
    // Writes the name of a compatibility call, in its schema on the server.
    void WriteCall(std::string_view name) {
        if (!relations_) return Write(name);
        Write(postgres::kOracleSchema);
        out_ += '.';
        out_ += name;
    }
    // What write writes, apart from the statement written so far.
    template <class Write>
    std::string Written(Write&& write) {
        std::string outer;
        outer.swap(out_);
        write();
        std::string text;
        text.swap(out_);
        out_.swap(outer);
        return text;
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

    // An operand: a call or a bracket is copied with its inside rewritten; on the server a call
    // that has a form of its own is written so.
    void EmitLeaf(std::size_t first, std::size_t last) {
        if (const ServerPiece* piece = ServerForm(first, last)) {
            out_ += piece->text;
            return;
        }
        EmitCall(first, last);
    }
    void EmitCall(std::size_t first, std::size_t last) {
        const std::size_t close = last - 1;
        std::size_t open = kNone;
        if (IsPunctuation(first, '(') || IsWord(first, "CASE")) {
            open = first;
        } else if (close > first && IsPunctuation(close, ')')) {
            open = NameEnd(first, last);
            if (IsWord(first, "SUBSTR") || IsWord(first, "TRIM")) {
                if (open == first + 1) WriteCall("ORA_");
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

    // The operands of the chain a || b || c, in order, and the || between them.
    void Chain(int index, std::vector<int>& parts, std::vector<std::size_t>& operators) const {
        while (IsConcatenation(nodes_[index])) {
            parts.push_back(nodes_[index].right);
            operators.push_back(nodes_[index].op);
            index = nodes_[index].left;
        }
        parts.push_back(index);
        std::reverse(parts.begin(), parts.end());
        std::reverse(operators.begin(), operators.end());
    }

    // a || b || c as ORA_CONCAT(a, b, c), the blanks and comments around each || kept.
    void EmitConcatenation(int index) {
        if (builtIn_) {
            if (const auto piece = ServerChain(index)) {
                out_ += piece->text;
                return;
            }
        }
        std::vector<int> parts;
        std::vector<std::size_t> operators;
        Chain(index, parts, operators);
        WriteCall("ORA_CONCAT(");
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
    bool IsNumberOperand(const Node& node, bool convertLiteral) const {
        return (node.kind != Node::Kind::Leaf && !IsConcatenation(node)) ||
               (node.kind == Node::Kind::Leaf && node.last == node.first + 1 &&
                tokens_[node.first].kind == TokenKind::Number && !convertLiteral) ||
               (node.kind == Node::Kind::Leaf && IsWord(node.first, "ORA_TO_NUMBER") &&
                node.last > node.first + 1);
    }
    void EmitNumber(int index, bool convertLiteral) {
        const Node node = nodes_[index];  // a copy: writing the inside parses and adds nodes
        if (IsNumberOperand(node, convertLiteral)) return EmitNode(index);
        WriteCall("ORA_TO_NUMBER(");
        EmitNode(index);
        WriteOrigin(node, ", ");
        out_ += ')';
    }
    // The column a converted operand reads, after separator, if it reads exactly one.
    void WriteOrigin(const Node& node, std::string_view separator) {
        if (node.kind != Node::Kind::Leaf) return;
        const auto [from, to] = OriginColumn(node.first, node.last);
        if (from == to) return;
        out_ += separator;
        Copy(from, to);
    }

    // The one column an operand reads, when it reads exactly one and is more than that column:
    // its text's offsets, both 0 when there is none.
    std::pair<std::size_t, std::size_t> OriginColumn(std::size_t first, std::size_t last) const {
        const std::pair<std::size_t, std::size_t> none{0, 0};
        std::pair<std::size_t, std::size_t> at = none;
        std::string found;
        for (std::size_t i = first; i < last; ++i) {
            if (IsWord(i, "SELECT")) return none;
            const bool name = (tokens_[i].kind == TokenKind::Name && !IsKeyword(i) &&
                               !IsWord(i, "NULL") && !IsWord(i, "CASE")) ||
                              tokens_[i].kind == TokenKind::QuotedName;
            if (!name || (i > first && IsPunctuation(i - 1, '.'))) continue;
            const std::size_t end = NameEnd(i, last);
            if (end < last && IsPunctuation(end, '(')) continue;  // a function's name
            const std::string column(
                sql_.substr(tokens_[i].begin, tokens_[end - 1].end - tokens_[i].begin));
            if (!found.empty() && !SameSqlWord(found, column)) return none;
            found = column;
            at = {tokens_[i].begin, tokens_[end - 1].end};
            if (i == first && end == last) return none;  // the operand is the column itself
            i = end - 1;
        }
        return at;
    }

    // ---- the server's own forms (database/postgres/PostgresBuiltinForms.h) ------------------
    ServerCall CallOf(std::size_t i) const {
        if (IsWord(i, "TRIM") || IsWord(i, "ORA_TRIM")) return ServerCall::Trim;
        if (IsWord(i, "SUBSTR") || IsWord(i, "ORA_SUBSTR")) return ServerCall::Substr;
        if (IsWord(i, "ORA_CONCAT")) return ServerCall::Concat;
        if (IsWord(i, "LPAD")) return ServerCall::Lpad;
        return ServerCall::None;
    }

    // The leaf [first, last) as the server gets it, when it is an unqualified call that has a
    // form of the server's own: that form where the arguments allow, else the compatibility call
    // as written. nullptr for any other leaf. Each call is written once, however often the
    // expressions around it are looked at.
    const ServerPiece* ServerForm(std::size_t first, std::size_t last) {
        if (!builtIn_ || last < first + 3 || !IsPunctuation(first + 1, '(') ||
            closing_[first + 1] != last - 1 || (first > 0 && IsPunctuation(first - 1, '.')))
            return nullptr;
        const ServerCall call = CallOf(first);
        if (call == ServerCall::None || depth_ > kDeepestNesting) return nullptr;
        const auto known = forms_.find({first, last});
        if (known != forms_.end()) return &known->second;
        ++depth_;
        std::optional<ServerPiece> piece = OwnForm(call, first + 1, last - 1);
        if (!piece) {
            piece.emplace();
            piece->text = Written([&] { EmitCall(first, last); });
            // Every LPAD of the compatibility schema gives a text.
            if (call == ServerCall::Lpad) piece->type = ServerPiece::Type::Text;
        }
        --depth_;
        return &forms_.emplace(std::make_pair(first, last), std::move(*piece)).first->second;
    }

    std::optional<ServerPiece> OwnForm(ServerCall call, std::size_t open, std::size_t close) {
        const auto arguments = Arguments(open, close);
        switch (call) {
            case ServerCall::Trim:
                if (arguments.size() == 1) return postgres::TrimForm(PieceOf(arguments[0]));
                break;
            case ServerCall::Substr:
                if (arguments.size() == 2 || arguments.size() == 3) {
                    const auto start = Whole(arguments[1]);
                    const auto length = arguments.size() == 3 ? Whole(arguments[2])
                                                              : std::optional<std::string>("");
                    if (start && length)
                        return postgres::SubstrForm(PieceOf(arguments[0]), *start, *length);
                }
                break;
            case ServerCall::Concat: {
                for (const auto& argument : arguments)
                    if (!MayBeText(argument, true)) return std::nullopt;
                std::vector<ServerPiece> parts;
                for (const auto& argument : arguments) parts.push_back(PieceOf(argument));
                return postgres::ConcatForm(parts);
            }
            case ServerCall::Lpad:
                if (arguments.size() == 2 || arguments.size() == 3) {
                    const auto length = Whole(arguments[1]);
                    const bool padded = arguments.size() == 2 ||
                                        (arguments[2].second == arguments[2].first + 1 &&
                                         tokens_[arguments[2].first].kind == TokenKind::Text &&
                                         Text(arguments[2].first).size() > 2);
                    if (!length || !padded) break;
                    std::vector<ServerTerm> terms;
                    const int root = Arithmetic(arguments[0], terms);
                    const std::string_view pad =
                        arguments.size() == 3 ? Text(arguments[2].first) : std::string_view();
                    return postgres::LpadForm(terms, root, *length, pad);
                }
                break;
            case ServerCall::None:
                break;
        }
        return std::nullopt;
    }

    // a || b || c with every operand a text the client knows as a text, as the server's own
    // concatenation; nullopt otherwise, before anything else is written.
    std::optional<ServerPiece> ServerChain(int index) {
        std::vector<int> parts;
        std::vector<std::size_t> operators;
        Chain(index, parts, operators);
        for (int part : parts)
            if (!MayBeText({nodes_[part].first, nodes_[part].last}, false)) return std::nullopt;
        std::vector<ServerPiece> pieces;
        for (int part : parts) pieces.push_back(PieceOfNode(part));
        return postgres::ConcatForm(pieces);
    }

    // Whether the range may be a text the client knows as one, looked at before anything in it
    // is written: a literal, NULL, one of the calls above, or where chains are allowed (an
    // argument of ORA_CONCAT) a || chain.
    bool MayBeText(std::pair<std::size_t, std::size_t> range, bool chains) {
        const auto [first, last] = range;
        if (last == first + 1)
            return tokens_[first].kind == TokenKind::Text || IsWord(first, "NULL");
        if (last >= first + 3 && IsPunctuation(first + 1, '(') && closing_[first + 1] == last - 1 &&
            CallOf(first) != ServerCall::None)
            return true;
        if (!chains) return false;
        std::size_t next = 0;
        const int node = ParseAdditive(first, last, next);
        return node >= 0 && next == last && IsConcatenation(nodes_[node]);
    }

    // The arguments of the call whose brackets are open and close: token ranges between commas
    // outside brackets. Empty for an empty or malformed list.
    std::vector<std::pair<std::size_t, std::size_t>> Arguments(std::size_t open,
                                                               std::size_t close) const {
        std::vector<std::pair<std::size_t, std::size_t>> arguments;
        std::size_t from = open + 1;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (IsPunctuation(i, '(') && closing_[i] < close) {
                i = closing_[i];
            } else if (IsPunctuation(i, ',')) {
                if (i == from) return {};
                arguments.emplace_back(from, i);
                from = i + 1;
            }
        }
        if (from >= close) return {};
        arguments.emplace_back(from, close);
        return arguments;
    }

    // A position or length the server's own functions take (postgres::WholeArgument).
    std::optional<std::string> Whole(std::pair<std::size_t, std::size_t> range) const {
        if (range.second != range.first + 1 || tokens_[range.first].kind != TokenKind::Number)
            return std::nullopt;
        return postgres::WholeArgument(Text(range.first));
    }

    // An argument as the server gets it, and what the client knows of it.
    ServerPiece PieceOf(std::pair<std::size_t, std::size_t> range) {
        const auto [first, last] = range;
        std::size_t next = 0;
        const int node = depth_ <= kDeepestNesting ? ParseAdditive(first, last, next) : -1;
        if (node >= 0 && next == last && nodes_[node].height <= kLongestChain)
            return PieceOfNode(node);
        ServerPiece piece;
        piece.text = Written([&] { EmitRange(first, last); });
        return piece;
    }
    ServerPiece PieceOfNode(int index) {
        const Node node = nodes_[index];
        if (node.kind == Node::Kind::Leaf && node.last == node.first + 1) {
            if (tokens_[node.first].kind == TokenKind::Text)
                return postgres::LiteralPiece(Text(node.first));
            if (IsWord(node.first, "NULL")) return postgres::NullPiece();
        }
        if (node.kind == Node::Kind::Leaf) {
            if (const ServerPiece* piece = ServerForm(node.first, node.last)) return *piece;
        } else if (IsConcatenation(node)) {
            if (auto piece = ServerChain(index)) return *piece;
        }
        ServerPiece piece;
        piece.text = Written([&] { EmitNode(index); });
        return piece;
    }

    // The arithmetic that fills range as terms, as this rewrite writes it: -1 where it is not one
    // made of +, -, *, / over numbers, conversions, brackets and other operands.
    int Arithmetic(std::pair<std::size_t, std::size_t> range, std::vector<ServerTerm>& terms) {
        std::size_t next = 0;
        const int node = ParseAdditive(range.first, range.second, next);
        if (node < 0 || next != range.second || nodes_[node].height > kMostTerms) return -1;
        return TermOf(node, terms);
    }
    int AddTerm(std::vector<ServerTerm>& terms, ServerTerm term) {
        terms.push_back(std::move(term));
        return static_cast<int>(terms.size() - 1);
    }
    // A node as EmitNode writes it.
    int TermOf(int index, std::vector<ServerTerm>& terms) {
        const Node node = nodes_[index];
        ServerTerm term;
        switch (node.kind) {
            case Node::Kind::Binary: {
                if (IsConcatenation(node)) return -1;
                const bool divides = IsPunctuation(node.op, '/');
                term.kind = ServerTerm::Kind::Operation;
                term.op = std::string(Text(node.op));
                term.left = OperandTerm(node.left, divides, terms);
                term.right = OperandTerm(node.right, divides, terms);
                if (term.left < 0 || term.right < 0) return -1;
                return AddTerm(terms, std::move(term));
            }
            case Node::Kind::Unary:
                term.kind = ServerTerm::Kind::Sign;
                term.op = std::string(Text(node.op));
                term.left = OperandTerm(node.left, false, terms);
                if (term.left < 0) return -1;
                return AddTerm(terms, std::move(term));
            case Node::Kind::Leaf:
                break;
        }
        const std::size_t first = node.first;
        if (IsPunctuation(first, '(')) {
            std::size_t next = 0;
            const int inner = ParseAdditive(first + 1, node.last - 1, next);
            if (inner < 0 || next != node.last - 1 || depth_ > kDeepestNesting) return -1;
            term.kind = ServerTerm::Kind::Bracket;
            ++depth_;
            term.left = TermOf(inner, terms);
            --depth_;
            if (term.left < 0) return -1;
            return AddTerm(terms, std::move(term));
        }
        if (node.last == first + 1 && tokens_[first].kind == TokenKind::Number) {
            term.kind = ServerTerm::Kind::Number;
            term.text = std::string(Text(first));
            return AddTerm(terms, std::move(term));
        }
        if (IsWord(first, "ORA_TO_NUMBER") && !(first > 0 && IsPunctuation(first - 1, '.')) &&
            node.last >= first + 3 && IsPunctuation(first + 1, '(') &&
            closing_[first + 1] == node.last - 1) {
            const auto arguments = Arguments(first + 1, node.last - 1);
            if (arguments.size() == 1 || arguments.size() == 2) {
                term.kind = ServerTerm::Kind::Conversion;
                term.value = PieceOf(arguments[0]);
                if (arguments.size() == 2) term.text = PieceOf(arguments[1]).text;
                return AddTerm(terms, std::move(term));
            }
        }
        const TokenKind kind = tokens_[first].kind;
        if (IsWord(first, "CASE") ||
            (kind != TokenKind::Name && kind != TokenKind::QuotedName && kind != TokenKind::Text))
            return -1;
        term.kind = ServerTerm::Kind::Other;
        term.text = PieceOfNode(index).text;
        return AddTerm(terms, std::move(term));
    }
    // An operand of arithmetic as EmitNumber writes it: converted unless it is a number.
    int OperandTerm(int index, bool convertLiteral, std::vector<ServerTerm>& terms) {
        const Node node = nodes_[index];
        if (IsNumberOperand(node, convertLiteral)) return TermOf(index, terms);
        ServerTerm term;
        term.kind = ServerTerm::Kind::Conversion;
        term.value = PieceOfNode(index);
        term.text = Written([&] { WriteOrigin(node, ""); });
        return AddTerm(terms, std::move(term));
    }

    std::string_view sql_;
    std::vector<SqlToken> tokens_;
    const postgres::PublicRelations* relations_;
    const bool builtIn_;
    std::vector<std::size_t> closing_;
    std::vector<Node> nodes_;
    std::map<std::pair<std::size_t, std::size_t>, ServerPiece> forms_;
    std::string out_;
    int depth_ = 0;
};

}  // namespace

std::string RewriteOracleExpressions(std::string_view sql) {
    return Rewriter(sql).Run();
}

std::string OracleStatementForServer(std::string_view sql,
                                     const postgres::PublicRelations& relations,
                                     postgres::ServerForms forms) {
    return Rewriter(sql, &relations, forms == postgres::ServerForms::BuiltIn).Run();
}

}  // namespace database
