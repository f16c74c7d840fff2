// The empty-literal rewrite of data-changing statements on arbitrary text: it never breaks, it
// changes nothing where no '' occurs, a second pass changes nothing, and every change is an
// empty literal (two apostrophes) turned into one NULL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/OracleDialect.h"
#include "tests/fuzz/FuzzCheck.h"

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
    return 0;
}
