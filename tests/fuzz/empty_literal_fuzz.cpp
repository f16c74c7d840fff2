// The empty-literal rewrite and the taking out of literals, on arbitrary text and on statements
// made from the input. On arbitrary text: the rewrite never breaks, changes nothing where no ''
// occurs, a second pass changes nothing, and every change is an empty literal (two apostrophes)
// turned into one NULL; a change taken apart by its shape, its '' bound as NULL, carries the same
// texts as the same change rewritten with NULL words, and every placeholder stands where it is
// said to. On a statement put together from known pieces, the input choosing them: the literals
// taken out are exactly those it was made of, or it is left whole where it holds a parameter of
// its own or an unterminated tail.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/LiteralParameters.h"
#include "database/OracleDialect.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/StatementsWithKnownLiterals.h"

namespace {

std::size_t Occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

void CheckArbitraryText(std::string_view sql) {
    const std::string once = EmptyLiteralsToNull(sql);

    if (sql.find("''") == std::string_view::npos) FUZZ_CHECK(once == sql);
    FUZZ_CHECK(EmptyLiteralsToNull(once) == once);

    // Each replacement drops two apostrophes and adds one NULL word, padded with at most a blank
    // on each side; NULL cannot overlap itself, and the padding keeps it from joining a
    // neighbouring word, so counting the words counts the replacements.
    const std::size_t nullsBefore = Occurrences(sql, "NULL");
    const std::size_t nullsAfter = Occurrences(once, "NULL");
    FUZZ_CHECK(nullsAfter >= nullsBefore);
    const std::size_t replaced = nullsAfter - nullsBefore;
    FUZZ_CHECK(Occurrences(sql, "'") == Occurrences(once, "'") + 2 * replaced);
    FUZZ_CHECK(once.size() >= sql.size() + 2 * replaced);
    FUZZ_CHECK(once.size() <= sql.size() + 4 * replaced);

    using database::EmptyLiteral;
    const auto byShape = database::ParameteriseLiterals(sql, EmptyLiteral::Null);
    const auto rewritten = database::ParameteriseLiterals(once, EmptyLiteral::Text);
    // A NULL written right after : or @ reads as a parameter's name, so the rewritten text may be
    // refused where the shape is not; never the other way round.
    if (rewritten) FUZZ_CHECK(byShape.has_value());
    if (byShape && rewritten) {
        std::vector<std::string> texts;
        for (const auto& value : byShape->values)
            if (value) texts.push_back(*value);
        FUZZ_CHECK(rewritten->values.size() == texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            FUZZ_CHECK(rewritten->values[i] && *rewritten->values[i] == texts[i]);
    }
    if (byShape) {
        FUZZ_CHECK(byShape->placeholderOffsets.size() == byShape->values.size());
        for (std::size_t at : byShape->placeholderOffsets)
            FUZZ_CHECK(at < byShape->text.size() && byShape->text[at] == '?');
    }
}

// The input's bytes as the choices of a statement's maker, one byte a choice, until they run out.
void CheckMadeStatement(const std::uint8_t* data, std::size_t size) {
    std::size_t next = 0;
    const known_literals::Statement statement = known_literals::Generate(
        [&](known_literals::Choice, std::size_t count) -> std::optional<std::size_t> {
            if (next == size) return std::nullopt;
            return data[next++] % count;
        });
    // One buffer for every input, as a connection keeps one for every statement.
    static database::ParameterisedStatement reused;
    const std::string_view prefix = "\x02C";
    for (const database::EmptyLiteral empty :
         {database::EmptyLiteral::Null, database::EmptyLiteral::Text}) {
        const bool taken = database::ParameteriseLiteralsInto(statement.sql, empty, reused, prefix);
        FUZZ_CHECK(taken == !statement.refused);
        if (!taken) continue;
        FUZZ_CHECK(reused.text == std::string(prefix) + statement.shape);
        FUZZ_CHECK(reused.values == statement.Values(empty == database::EmptyLiteral::Null));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckArbitraryText(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckMadeStatement(data, size);
    return 0;
}
