// The empty-literal rewrite of data-changing statements on arbitrary text: it never breaks, it
// changes nothing where no '' occurs, a second pass changes nothing, and every change is an
// empty literal (two apostrophes) turned into one NULL. A change taken apart by its shape, its
// '' bound as NULL, carries the same texts as the same change rewritten with NULL words, and is
// refused alike; taken apart into buffers reused from the input before, it comes out the same.
// In every mode the shape is the token-by-token reading's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/LiteralParameters.h"
#include "database/OracleDialect.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/TokenwiseLiteralParameters.h"

namespace {

std::size_t Occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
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
    using database::Placeholder;
    const auto byShape =
        database::ParameteriseLiterals(sql, EmptyLiteral::Null, Placeholder::QuestionMark);
    const auto rewritten =
        database::ParameteriseLiterals(once, EmptyLiteral::Text, Placeholder::QuestionMark);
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
    if (byShape)
        for (std::size_t at : byShape->placeholderOffsets)
            FUZZ_CHECK(at < byShape->text.size() && byShape->text[at] == '?');

    // One buffer for every input, as a connection keeps one for every statement.
    static database::ParameterisedStatement reused;
    const std::string_view prefix = "\x02C";
    const bool taken = database::ParameteriseLiteralsInto(
        sql, EmptyLiteral::Null, Placeholder::QuestionMark, reused, prefix);
    FUZZ_CHECK(taken == byShape.has_value());
    if (taken) {
        FUZZ_CHECK(reused.text == std::string(prefix) + byShape->text);
        FUZZ_CHECK(reused.values == byShape->values);
        FUZZ_CHECK(reused.placeholderOffsets.size() == byShape->placeholderOffsets.size());
        for (std::size_t i = 0; i < reused.placeholderOffsets.size(); ++i)
            FUZZ_CHECK(reused.placeholderOffsets[i] ==
                       byShape->placeholderOffsets[i] + prefix.size());
    }
    for (const EmptyLiteral empty : {EmptyLiteral::Null, EmptyLiteral::Text}) {
        for (const Placeholder placeholder :
             {Placeholder::QuestionMark, Placeholder::DollarNumber}) {
            static database::ParameterisedStatement expected;
            const bool want = tokenwise::Parameterise(sql, empty, placeholder, expected);
            FUZZ_CHECK(database::ParameteriseLiteralsInto(sql, empty, placeholder, reused) == want);
            if (want) {
                FUZZ_CHECK(reused.text == expected.text);
                FUZZ_CHECK(reused.values == expected.values);
                FUZZ_CHECK(reused.placeholderOffsets == expected.placeholderOffsets);
            }
        }
    }
    return 0;
}
