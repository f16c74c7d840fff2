// The token reader and the literal pass's shapes on arbitrary text. The tokens of a statement
// stand in order, none empty, the text between two of them only blanks and comments, and they
// are the tokens the one-at-a-time reader gives. A statement's shape, rewritten by a rewrite that
// treats every literal alike and its values bound again, is the rewritten statement: the same
// tokens, the literals the same texts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/LiteralParameters.h"
#include "database/SqlLiteralQuoting.h"
#include "database/SqlTokens.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using database::SqlToken;
using database::TokenKind;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether gap is blanks and complete comments only: -- to the end of a line, /* to */. Only the
// text after the last token may end inside a line comment.
bool OnlyBlanksAndComments(std::string_view gap, bool last) {
    std::size_t i = 0;
    while (i < gap.size()) {
        if (IsBlank(gap[i])) {
            ++i;
        } else if (gap.substr(i, 2) == "--") {
            const std::size_t line = gap.find('\n', i);
            if (line == std::string_view::npos) return last;
            i = line + 1;
        } else if (gap.substr(i, 2) == "/*") {
            const std::size_t close = gap.find("*/", i + 2);
            if (close == std::string_view::npos) return false;
            i = close + 2;
        } else {
            return false;
        }
    }
    return true;
}

void CheckTokens(std::string_view sql) {
    const std::vector<SqlToken> tokens = database::TokenizeSql(sql);
    std::size_t at = 0;
    for (const SqlToken& token : tokens) {
        FUZZ_CHECK(token.begin >= at && token.begin < token.end && token.end <= sql.size());
        FUZZ_CHECK(OnlyBlanksAndComments(sql.substr(at, token.begin - at), false));
        const std::string_view text = sql.substr(token.begin, token.end - token.begin);
        if (token.kind == TokenKind::Text)
            FUZZ_CHECK(text.size() >= 2 && text.front() == '\'' && text.back() == '\'');
        if (token.kind == TokenKind::Unterminated) FUZZ_CHECK(token.end == sql.size());
        at = token.end;
    }
    FUZZ_CHECK(OnlyBlanksAndComments(sql.substr(at), true));

    database::SqlTokenReader reader(sql);
    SqlToken one{};
    for (const SqlToken& token : tokens) {
        FUZZ_CHECK(reader.Next(one));
        FUZZ_CHECK(one.kind == token.kind && one.begin == token.begin && one.end == token.end);
    }
    FUZZ_CHECK(!reader.Next(one));
}

// The tokens as texts, a literal as the value it stands for.
std::vector<std::string> TokenTexts(std::string_view sql) {
    std::vector<std::string> texts;
    for (const SqlToken& token : database::TokenizeSql(sql))
        texts.emplace_back(sql.substr(token.begin, token.end - token.begin));
    return texts;
}

// The engine shape's text with each placeholder, a ? outside literals and comments, replaced by
// the literal of its value.
std::string Bound(const database::EngineShape& engine,
                  const database::ParameterisedStatement& statement) {
    std::string out;
    std::size_t k = 0;
    std::size_t copied = 0;
    for (const SqlToken& token : database::TokenizeSql(engine.text)) {
        if (token.kind != TokenKind::Punctuation || token.end - token.begin != 1 ||
            engine.text[token.begin] != '?')
            continue;
        FUZZ_CHECK(k < engine.sources.size());
        const int source = engine.sources[k];
        FUZZ_CHECK(source < static_cast<int>(statement.values.size()));
        const std::string& value =
            source < 0 ? engine.constants[k] : *statement.values[static_cast<std::size_t>(source)];
        out.append(engine.text, copied, token.begin - copied);
        out += database::SqlLiteralQuoting(value);
        copied = token.end;
        ++k;
    }
    out.append(engine.text, copied, std::string::npos);
    FUZZ_CHECK(k == engine.sources.size());
    return out;
}

void CheckShape(std::string_view sql) {
    const auto statement = database::ParameteriseLiterals(sql, database::EmptyLiteral::Text);
    if (!statement) return;
    // Rewrites that treat every literal alike: none, a wrapping, and one that adds a literal of
    // its own.
    const std::function<std::string(std::string_view)> rewrites[] = {
        [](std::string_view s) { return std::string(s); },
        [](std::string_view s) { return "SELECT * FROM (" + std::string(s) + "\n) t"; },
        [](std::string_view s) { return "SELECT 'it''s', " + std::string(s) + "\n"; },
    };
    for (const auto& rewrite : rewrites) {
        const auto engine = database::RewriteShape(*statement, rewrite);
        if (!engine) continue;
        FUZZ_CHECK(TokenTexts(Bound(*engine, *statement)) == TokenTexts(rewrite(sql)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    CheckTokens(sql);
    CheckShape(sql);
    return 0;
}
