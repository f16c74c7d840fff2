#pragma once
// The main window's filter of the calculation units: the units whose ID starts with the text typed,
// and the units of the oil/gas fields whose ID starts with it or whose name holds it. Every
// statement walks an index range, so that a filter answers as fast on 2,000,000 units as on 1,000.
#include <string>
#include <vector>

class UnitFilter {
public:
    // The fields whose units are read: a text found in the names of more fields reads the units of
    // the first of them by ID, and says so.
    static constexpr int kMaxFields = 100;
    // Counting stops here: a larger count is shown as "more than".
    static constexpr long long kCountLimit = 100000;

    UnitFilter() = default;  // no filter: every unit
    // Blanks around text are dropped; an empty text filters nothing. Matching is case-sensitive,
    // as in the plug-in's statements; % and _ are characters like any other.
    explicit UnitFilter(const std::string& text);

    bool Active() const { return !text_.empty(); }
    const std::string& Text() const { return text_; }

    // The fields the text names (column YQT_ID), in ID order; up to kMaxFields + 1 rows, so that
    // SetFields can tell when there are more.
    std::string FieldsStatement() const;
    // What FieldsStatement read; beyond kMaxFields the rest are left out and FieldsLeftOut says so.
    void SetFields(std::vector<std::string> fields);
    bool FieldsLeftOut() const { return fieldsLeftOut_; }
    const std::vector<std::string>& Fields() const { return fields_; }

    // Up to count units with an ID after `after` (from the first when empty), in ID order, with
    // the columns of selectList.
    std::string PageStatement(const std::string& selectList, const std::string& after,
                              int count) const;
    // COUNT(*) AS N statements, each counting up to kCountLimit + 1, whose sum is the number of
    // units the filter selects (the units of the fields counted apart from those the ID prefix
    // already counts).
    std::vector<std::string> CountStatements() const;
    // COUNT(*) AS N: 1 when the filter selects unit (without a filter: when unit is there), else 0.
    std::string ContainsStatement(const std::string& unit) const;

private:
    std::string IdPrefixCondition() const;  // JSDY_ID LIKE 'text%' ESCAPE '!'
    std::string FieldCondition() const;     // YQT_ID IN ('F1', ...)

    std::string text_;
    std::vector<std::string> fields_;
    bool fieldsLeftOut_ = false;
};
