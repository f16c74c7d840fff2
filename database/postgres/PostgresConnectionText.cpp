// Connection texts: recognised, read with libpq's own parser, shown without a password.
#include "database/postgres/PostgresConnectionText.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

#include "database/DatabaseError.h"

namespace database::postgres {
namespace {

struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// libpq marks password-like parameters (password, sslpassword) with the display character '*'.
bool IsSecret(const PQconninfoOption& option) {
    return option.dispchar && option.dispchar[0] == '*';
}

Options Parse(const std::string& text) {
    char* error = nullptr;
    Options options(PQconninfoParse(text.c_str(), &error));
    PQfreemem(error);  // its text may quote the password; it is never shown
    return options;
}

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
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

bool IsConnectionText(std::string_view text) {
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) return true;
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '_')) ++end;
    if (end == 0) return false;
    std::size_t equals = end;
    while (equals < text.size() && (text[equals] == ' ' || text[equals] == '\t')) ++equals;
    return equals < text.size() && text[equals] == '=' && IsKeyword(text.substr(0, end));
}

std::vector<std::pair<std::string, std::string>> ConnectionParameters(const std::string& text) {
    Options options = Parse(text);
    if (!options) {
        throw DatabaseError(ErrorKind::Other, 0,
                            "数据库服务器的连接串无法解析，请检查其格式（key=value 或 "
                            "postgresql://用户@主机:端口/数据库）");
    }
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (option->val) parameters.emplace_back(option->keyword, option->val);
    }
    return parameters;
}

std::string WithoutPassword(const std::string& text) {
    Options options = Parse(text);
    if (!options) return "（无法解析的连接串）";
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

std::string Scrubbed(std::string message, const std::string& text) {
    std::vector<std::string> secrets;
    if (const char* fromEnvironment = std::getenv("PGPASSWORD"))
        secrets.emplace_back(fromEnvironment);
    if (Options options = Parse(text)) {
        for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
            if (option->val && IsSecret(*option)) secrets.emplace_back(option->val);
    }
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + 3)) {
            message.replace(at, secret.size(), "***");
        }
    }
    return message;
}

}  // namespace database::postgres
