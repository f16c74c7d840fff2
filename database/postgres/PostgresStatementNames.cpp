// Fixes in a reserves statement's text which schema its Oracle calls and reserves tables are in,
// so that the server's search for a better-matching function or a table of the same name never
// reaches an object someone else created.
#include "database/postgres/PostgresStatementNames.h"

#include "database/OracleDialect.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "database/SqlTokens.h"
#include "database/postgres/PostgresSchema.h"
#include "platform/AsciiCase.h"

namespace database::postgres {
namespace {

std::string_view Text(std::string_view sql, const SqlToken& token) {
    return sql.substr(token.begin, token.end - token.begin);
}
bool Is(std::string_view sql, const std::vector<SqlToken>& tokens, std::size_t i, char c) {
    return i < tokens.size() && tokens[i].kind == TokenKind::Punctuation &&
           tokens[i].end - tokens[i].begin == 1 && sql[tokens[i].begin] == c;
}
bool IsWord(std::string_view sql, const std::vector<SqlToken>& tokens, std::size_t i,
            std::string_view word) {
    return i < tokens.size() && tokens[i].kind == TokenKind::Name &&
           SameSqlWord(Text(sql, tokens[i]), word);
}

bool RelationName(std::string_view sql, const SqlToken& token, const PublicRelations& relations) {
    const std::string_view text = Text(sql, token);
    if (token.kind == TokenKind::Name) return relations.contains(platform::AsciiLowerCase(text));
    // A quoted name is the relation's name exactly as written.
    if (token.kind == TokenKind::QuotedName && text.size() > 2 && text.front() == '"' &&
        text.find('"', 1) == text.size() - 1)
        return relations.contains(text.substr(1, text.size() - 2));
    return false;
}

}  // namespace

PublicRelations ReservesRelations() {
    PublicRelations relations;
    for (std::string_view statement : CreateStatements()) {
        for (std::string_view head : {"CREATE TABLE public.", "CREATE VIEW public."}) {
            if (!statement.starts_with(head)) continue;
            std::size_t end = head.size();
            while (end < statement.size() && IsIdentifierChar(statement[end])) ++end;
            relations.insert(platform::AsciiLowerCase(statement.substr(head.size(), end - head.size())));
        }
    }
    // The split history's tables are made apart (also by an upgrade), from their own catalogue.
    for (const HistoryTable* table : kHistoryTables) relations.insert(platform::AsciiLowerCase(table->name));
    relations.insert(platform::AsciiLowerCase(kOpenRecordTable));
    relations.insert(platform::AsciiLowerCase(kSealTable));
    relations.insert(platform::AsciiLowerCase(kReasonTable.name));
    relations.insert(platform::AsciiLowerCase(kDecisionTable.name));
    relations.insert(platform::AsciiLowerCase(kPolicyTable));
    return relations;
}

const char* SchemaBefore(std::string_view sql, const std::vector<SqlToken>& tokens, std::size_t i,
                         const PublicRelations& relations) {
    const bool qualified = (i > 0 && Is(sql, tokens, i - 1, '.')) || Is(sql, tokens, i + 1, '.');
    if (qualified) return nullptr;
    const bool call = Is(sql, tokens, i + 1, '(');
    const std::string_view text = Text(sql, tokens[i]);
    if (tokens[i].kind == TokenKind::Name && call && text.size() > 4 &&
        SameSqlWord(text.substr(0, 4), "ORA_"))
        return kOracleSchema;
    if (!RelationName(sql, tokens[i], relations)) return nullptr;
    if (i > 0 && IsWord(sql, tokens, i - 1, "AS")) return nullptr;
    if (call && !(i > 0 && IsWord(sql, tokens, i - 1, "INTO"))) return nullptr;
    return "public";
}

}  // namespace database::postgres
