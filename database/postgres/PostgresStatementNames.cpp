// Fixes in a reserves statement's text which schema its Oracle calls and reserves tables are in,
// so that the server's search for a better-matching function or a table of the same name never
// reaches an object someone else created.
#include "database/postgres/PostgresStatementNames.h"

#include <vector>

#include "database/OracleDialect.h"
#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "database/SqlTokens.h"
#include "database/postgres/PostgresSchema.h"
#include "platform/AsciiCase.h"

namespace database::postgres {
namespace {

class Qualifier {
public:
    Qualifier(std::string_view sql, const PublicRelations& relations)
        : sql_(sql), relations_(relations), tokens_(TokenizeSql(sql)) {}

    std::string Run() {
        std::string out;
        out.reserve(sql_.size() + 64);
        std::size_t copied = 0;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const char* schema = SchemaFor(i);
            if (!schema) continue;
            out.append(sql_.substr(copied, tokens_[i].begin - copied));
            out += schema;
            out += '.';
            copied = tokens_[i].begin;
        }
        out.append(sql_.substr(copied));
        return out;
    }

private:
    std::string_view Text(std::size_t i) const {
        return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
    }
    bool Is(std::size_t i, char c) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Punctuation &&
               Text(i).size() == 1 && Text(i)[0] == c;
    }
    bool IsWord(std::size_t i, std::string_view word) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Name &&
               SameSqlWord(Text(i), word);
    }

    // The schema to write before token i, or nullptr to leave it as it stands.
    const char* SchemaFor(std::size_t i) const {
        const bool qualified = (i > 0 && Is(i - 1, '.')) || Is(i + 1, '.');
        if (qualified) return nullptr;
        const bool call = Is(i + 1, '(');
        const TokenKind kind = tokens_[i].kind;
        if (kind == TokenKind::Name && call && Text(i).size() > 4 &&
            SameSqlWord(Text(i).substr(0, 4), "ORA_"))
            return kOracleSchema;
        if (!RelationName(i)) return nullptr;
        if (i > 0 && IsWord(i - 1, "AS")) return nullptr;
        if (call && !(i > 0 && IsWord(i - 1, "INTO"))) return nullptr;
        return "public";
    }

    bool RelationName(std::size_t i) const {
        const std::string_view text = Text(i);
        if (tokens_[i].kind == TokenKind::Name) return relations_.contains(platform::AsciiLowerCase(text));
        // A quoted name is the relation's name exactly as written.
        if (tokens_[i].kind == TokenKind::QuotedName && text.size() > 2 && text.front() == '"' &&
            text.find('"', 1) == text.size() - 1)
            return relations_.contains(text.substr(1, text.size() - 2));
        return false;
    }

    std::string_view sql_;
    const PublicRelations& relations_;
    std::vector<SqlToken> tokens_;
};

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

std::string QualifiedForServer(std::string_view sql, const PublicRelations& relations) {
    return Qualifier(sql, relations).Run();
}

}  // namespace database::postgres
