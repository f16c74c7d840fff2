// The statements of the main window's unit filter.
//
// A unit ID prefix is a range of the primary key. The fields come from AJCL40, which holds one row
// per field and is read whole; their units are ranges of the index on (YQT_ID, JSDY_ID). A page
// takes at most one page of IDs from each range, in ID order, and keeps the first page of them
// all, so that no statement sorts more than a page per field, however many units match.
#include "kelvane-host/UnitFilter.h"

#include <string_view>
#include <utility>

#include "database/SqlLiteralQuoting.h"

namespace {

// The escape character of the filter's LIKE patterns: one that needs no escaping in any engine's
// string literals.
constexpr char kEscape = '!';

// text as a LIKE pattern that matches it character for character: %, _ and the escape character
// itself are escaped.
std::string Literally(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == kEscape) pattern += kEscape;
        pattern += c;
    }
    return pattern;
}

std::string Like(const std::string& column, const std::string& pattern) {
    return column + " LIKE " + database::SqlLiteralQuoting(pattern) + " ESCAPE '" + kEscape + "'";
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

UnitFilter::UnitFilter(const std::string& text) : text_(Trimmed(text)) {}

std::string UnitFilter::IdPrefixCondition() const {
    return Like("JSDY_ID", Literally(text_) + "%");
}

std::string UnitFilter::FieldCondition() const {
    std::string list;
    for (const std::string& field : fields_) {
        if (!list.empty()) list += ", ";
        list += database::SqlLiteralQuoting(field);
    }
    return "YQT_ID IN (" + list + ")";
}

std::string UnitFilter::FieldsStatement() const {
    return "SELECT YQT_ID FROM AJCL40 WHERE " + Like("YQT_ID", Literally(text_) + "%") + " OR " +
           Like("YQTHYQGZ", "%" + Literally(text_) + "%") + " ORDER BY YQT_ID LIMIT " +
           std::to_string(kMaxFields + 1);
}

void UnitFilter::SetFields(std::vector<std::string> fields) {
    fieldsLeftOut_ = fields.size() > static_cast<std::size_t>(kMaxFields);
    if (fieldsLeftOut_) fields.resize(kMaxFields);
    fields_ = std::move(fields);
}

std::string UnitFilter::PageStatement(const std::string& selectList, const std::string& after,
                                      int count) const {
    const std::string limit = " ORDER BY JSDY_ID LIMIT " + std::to_string(count);
    const std::string afterCondition =
        after.empty() ? std::string() : " AND JSDY_ID > " + database::SqlLiteralQuoting(after);
    if (fields_.empty()) {
        return "SELECT " + selectList + " FROM AJCL41A WHERE " + IdPrefixCondition() +
               afterCondition + limit;
    }
    // One ordered range per branch: the ID prefix, then each field.
    const auto branch = [&](const std::string& condition, std::size_t number) {
        return "SELECT JSDY_ID FROM (SELECT JSDY_ID FROM AJCL41A WHERE " + condition +
               afterCondition + limit + ") b" + std::to_string(number);
    };
    std::string branches = branch(IdPrefixCondition(), 0);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        branches +=
            " UNION " + branch("YQT_ID = " + database::SqlLiteralQuoting(fields_[i]), i + 1);
    return "SELECT " + selectList + " FROM AJCL41A WHERE JSDY_ID IN (SELECT JSDY_ID FROM (" +
           branches + ") u" + limit + ") ORDER BY JSDY_ID";
}

std::vector<std::string> UnitFilter::CountStatements() const {
    const auto countUpToLimit = [](const std::string& condition) {
        return "SELECT COUNT(*) AS N FROM (SELECT JSDY_ID FROM AJCL41A WHERE " + condition +
               " LIMIT " + std::to_string(kCountLimit + 1) + ") c";
    };
    std::vector<std::string> statements = {countUpToLimit(IdPrefixCondition())};
    if (!fields_.empty())
        statements.push_back(
            countUpToLimit(FieldCondition() + " AND NOT (" + IdPrefixCondition() + ")"));
    return statements;
}

std::string UnitFilter::ContainsStatement(const std::string& unit) const {
    const std::string byId =
        "SELECT COUNT(*) AS N FROM AJCL41A WHERE JSDY_ID = " + database::SqlLiteralQuoting(unit);
    if (!Active()) return byId;
    std::string condition = IdPrefixCondition();
    if (!fields_.empty()) condition = "(" + condition + " OR " + FieldCondition() + ")";
    return byId + " AND " + condition;
}
