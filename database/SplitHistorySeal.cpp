// The canonical text and seal of a split record, their columns taken from the history's catalogue.
#include "database/SplitHistorySeal.h"

#include <algorithm>

#include "database/SplitHistoryCatalogue.h"
#include "platform/Sha256.h"

namespace database {
namespace {

// NULL is told apart by CASE, not by a NULL passing through ||: under Oracle's rules, which the
// client's statements follow, || skips a NULL.
std::string ValueText(SealDialect dialect, const HistoryColumn& column) {
    const std::string name = column.name;
    std::string text;
    switch (column.type) {
        case HistoryType::Text:
            text = "'''' || REPLACE(" + name + ", '''', '''''') || ''''";
            break;
        case HistoryType::Whole:
            text = "CAST(" + name + " AS TEXT)";
            break;
        case HistoryType::Number:
            // A double's text must tell every double apart, whatever the session's settings.
            text = dialect == SealDialect::Sqlite ? "printf('%!.17g', " + name + ")"
                                                  : "encode(float8send(" + name + "), 'hex')";
            break;
    }
    return "CASE WHEN " + name + " IS NULL THEN 'N' ELSE " + text + " END";
}

}  // namespace

std::string RecordRowTextsQuery(SealDialect dialect, std::string_view tablePrefix,
                                std::string_view recordCondition, bool withDecisions) {
    std::string query;
    for (const HistoryTable* table : kRecordContentTables) {
        if (table == &kDecisionTable && !withDecisions) continue;
        std::string row;
        for (const HistoryColumn& column : table->columns)
            row += std::string(row.empty() ? "" : " || ',' || ") + ValueText(dialect, column);
        if (!query.empty()) query += " UNION ALL ";
        query += "SELECT CFJL_ID, '" + std::string(table->name) + "' AS BM, " + row +
                 " AS HWB FROM " + std::string(tablePrefix) + table->name + " WHERE " +
                 std::string(recordCondition);
    }
    return query;
}

std::string CanonicalRecordText(std::vector<RecordRowText> rows) {
    std::string text;
    for (const HistoryTable* content : kRecordContentTables) {
        const std::string table = content->name;
        std::vector<std::string> lines;
        for (RecordRowText& row : rows)
            if (row.table == table) lines.push_back(std::move(row.text) + "\n");
        if (lines.empty() && content->sealedOnlyWithRows) continue;
        // Byte order, as the server's COLLATE "C" sorts the same lines.
        std::sort(lines.begin(), lines.end());
        text += table + "\n";
        for (const std::string& line : lines) text += line;
    }
    return text;
}

std::string RecordSeal(std::string_view previousSeal, std::string_view canonical) {
    std::string bytes(previousSeal);
    bytes += '\n';
    bytes += canonical;
    return platform::Sha256Hex(bytes);
}

}  // namespace database
