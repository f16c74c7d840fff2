// Connection texts: recognised, read with libpq's own parser, shown without a password.
#include "database/postgres/PostgresConnectionText.h"

#include <libpq-fe.h>

#include <memory>
#include <utility>

#include "database/DatabaseError.h"

namespace database::postgres {
namespace {

// Tells a PostgreSQL connection text from other input, reads its parameters through libpq, and
// gives texts and messages a form without passwords. Parse hands libpq's option array to a
// unique_ptr whose deleter here frees it with PQconninfoFree; ConnectionParameters and
// WithoutPassword both walk that array up to the entry whose keyword is null. Scrubbed works on
// free text instead: it first swaps whole quotations of the connection text for WithoutPassword's
// form, then masks what is left by pattern. Nothing is kept between calls.
struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// libpq marks password-like parameters (password, sslpassword) with the display character '*'.
bool IsSecret(const PQconninfoOption& option) {
    return option.dispchar && option.dispchar[0] == '*';
}

// Gives null when libpq cannot read the text, so a caller must test the result before walking it.
// The error string is the caller's to free; on success it is null, which PQfreemem accepts.
Options Parse(const std::string& text) {
    char* error = nullptr;
    Options options(PQconninfoParse(text.c_str(), &error));
    PQfreemem(error);  // its text may quote the password; it is never shown
    return options;
}

// Asks libpq's own option table, so the keywords known are those of the libpq in use. A null
// table, from a failed allocation, counts as no keyword.
bool IsKeyword(std::string_view word) {
    Options defaults(PQconndefaults());
    if (!defaults) return false;
    for (const PQconninfoOption* option = defaults.get(); option->keyword; ++option) {
        if (word == option->keyword) return true;
    }
    return false;
}

// A value as a key=value connection text writes it: quoted when it is empty or holds blanks,
// quotes or backslashes.
std::string Quoted(const char* value) {
    const std::string_view text(value);
    bool plain = !text.empty();
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '\\') plain = false;
    }
    if (plain) return std::string(text);
    // libpq reads a backslash and the character after it as that character: it's is written
    // 'it\'s', and an empty value ''.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where the value of a key=value parameter that starts at begin ends: a quoted value at its
// closing quote (backslash escapes), a bare one at a blank, and in a URI's query at '&' or '#'.
std::size_t ValueEnd(std::string_view text, std::size_t begin, bool inUriQuery) {
    if (begin < text.size() && text[begin] == '\'') {
        for (std::size_t i = begin + 1; i < text.size(); ++i) {
            // The character after a backslash is skipped, so 'a\'b' ends at its third quote, not
            // its second. Without a closing quote the value runs to the end of the text.
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '\'') {
                return i + 1;
            }
        }
        return text.size();
    }
    std::size_t end = begin;
    while (end < text.size() && !IsSpace(text[end]) &&
           !(inUriQuery && (text[end] == '&' || text[end] == '#')))
        ++end;
    return end;
}

// The values of password= and sslpassword= wherever they stand in message.
std::string MaskedKeywordValues(std::string message) {
    for (std::size_t at = message.find("password"); at != std::string::npos;
         at = message.find("password", at + 1)) {
        std::size_t keyStart = at;
        // sslpassword is found through the password inside it, so its key starts three characters
        // earlier. The test of the character before the key then leaves a longer word such as
        // mypassword alone.
        if (keyStart >= 3 && message.compare(keyStart - 3, 3, "ssl") == 0) keyStart -= 3;
        if (keyStart > 0 && IsWordChar(message[keyStart - 1])) continue;
        std::size_t i = at + 8;
        while (i < message.size() && IsSpace(message[i])) ++i;
        if (i >= message.size() || message[i] != '=') continue;
        ++i;
        while (i < message.size() && IsSpace(message[i])) ++i;
        const bool inUriQuery =
            keyStart > 0 && (message[keyStart - 1] == '?' || message[keyStart - 1] == '&');
        const std::size_t end = ValueEnd(message, i, inUriQuery);
        // An empty value has nothing to mask. After a replacement the search goes on from just
        // past at, which lies before the value, so the changed length does not disturb it.
        if (end == i) continue;
        message.replace(i, end - i, "***");
    }
    return message;
}

// The password of every postgresql:// or postgres:// URI in message: what stands between the
// first ':' of its user information and the '@' that ends it.
std::string MaskedUriPasswords(std::string message) {
    for (std::size_t at = message.find("://"); at != std::string::npos;
         at = message.find("://", at + 3)) {
        std::size_t scheme = at;
        while (scheme > 0 && IsWordChar(message[scheme - 1])) --scheme;
        const std::string_view name = std::string_view(message).substr(scheme, at - scheme);
        if (name != "postgresql" && name != "postgres") continue;
        const std::size_t authority = at + 3;
        std::size_t end = authority;
        while (end < message.size() && !IsSpace(message[end]) && message[end] != '/' &&
               message[end] != '?' && message[end] != '#' && message[end] != '"')
            ++end;
        // The last '@' of the authority ends the user information, so a password that itself holds
        // '@' is masked whole: ann:p@q@db becomes ann:***@db.
        const std::size_t userEnd = message.rfind('@', end == 0 ? 0 : end - 1);
        if (userEnd == std::string::npos || userEnd < authority) continue;
        const std::size_t colon = message.find(':', authority);
        // Without a password the first ':' is missing or belongs to the port, as in ann@db:5432,
        // and the URI stays as it is.
        if (colon == std::string::npos || colon >= userEnd) continue;
        message.replace(colon + 1, userEnd - colon - 1, "***");
    }
    return message;
}

std::string MaskedPasswordValues(std::string message) {
    return MaskedUriPasswords(MaskedKeywordValues(std::move(message)));
}

}  // namespace

bool IsConnectionText(std::string_view text) {
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) return true;
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '_')) ++end;
    // A key=value text starts with a lower-case word, so C:\data ends here, while data.db ends at
    // the test for '='.
    if (end == 0) return false;
    std::size_t equals = end;
    while (equals < text.size() && (text[equals] == ' ' || text[equals] == '\t')) ++equals;
    return equals < text.size() && text[equals] == '=' && IsKeyword(text.substr(0, end));
}

std::vector<std::pair<std::string, std::string>> ConnectionParameters(const std::string& text) {
    Options options = Parse(text);
    if (!options) {
        throw DatabaseError(ErrorKind::Other, 0,
                            "数据库服务器的连接字符串无法解析，请检查其格式（key=value 或 "
                            "postgresql://用户@主机:端口/数据库）");
    }
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        // libpq lists every parameter it knows; those the text does not set have a null val.
        if (option->val) parameters.emplace_back(option->keyword, option->val);
    }
    return parameters;
}

std::string WithoutPassword(const std::string& text) {
    Options options = Parse(text);
    if (!options) return "（无法解析的连接字符串）";
    std::string shown;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val || IsSecret(*option)) continue;
        if (!shown.empty()) shown += ' ';
        shown += option->keyword;
        shown += '=';
        shown += Quoted(option->val);
    }
    return shown;
}

// The whole text is replaced before the masking: once its password had become ***, the quotation
// would no longer be found. Each search resumes behind the inserted form, because a text without a
// password can equal its shown form and would otherwise be found again without end. An empty text
// is skipped, as it would match at every position.
std::string Scrubbed(std::string message, const std::string& text) {
    if (!text.empty()) {
        const std::string shown = WithoutPassword(text);
        for (std::size_t at = message.find(text); at != std::string::npos;
             at = message.find(text, at + shown.size()))
            message.replace(at, text.size(), shown);
    }
    return MaskedPasswordValues(std::move(message));
}

}  // namespace database::postgres
