#pragma once
// The answers of the history's queries held as rows whose cells are read by column name, so that
// a reader says which column it means and a query may add or move columns freely. One query at a
// time, or several in one batch, which a server answers in one round trip.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/zelDataMod70.h"
#include "platform/Value.h"

namespace history {

// One query's rows: each cell as the database gave it and as the dataset's text.
class QueryRows {
public:
    QueryRows() = default;
    // Takes every row of the packet, as a client dataset reads it.
    explicit QueryRows(std::string_view packet);

    std::size_t Size() const { return texts_.size(); }
    bool Empty() const { return texts_.empty(); }
    const std::vector<std::string>& Columns() const { return columns_; }

    // The cell of row in the named column: its text (NULL as empty text), its value, or the
    // quantity it holds (none for NULL or a text that is no number). A column the query does not
    // give raises std::logic_error: a query and its reader disagree.
    const std::string& Text(std::size_t row, std::string_view column) const;
    const platform::Value& Value(std::size_t row, std::string_view column) const;
    std::optional<double> Number(std::size_t row, std::string_view column) const;

    // Whole rows, every column in the query's order.
    const std::vector<platform::Value>& Values(std::size_t row) const { return values_[row]; }
    const std::vector<std::string>& Texts(std::size_t row) const { return texts_[row]; }

private:
    std::size_t ColumnOf(std::string_view column) const;

    std::vector<std::string> columns_;
    std::vector<std::vector<platform::Value>> values_;
    std::vector<std::vector<std::string>> texts_;
};

// Asks the host; a query it gives no answer to raises std::runtime_error with noAnswer, or what
// raise throws with it where a caller's own kind of refusal is wanted.
class QueryReader {
public:
    using Raise = void (*)(const std::string& noAnswer);
    QueryReader(Tdm_Data& host, std::int32_t contextNo, std::string noAnswer, Raise raise = nullptr)
        : host_(host), contextNo_(contextNo), noAnswer_(std::move(noAnswer)), raise_(raise) {}

    QueryRows Load(const std::string& sql);
    // The queries in one batch, their rows in the order asked.
    std::vector<QueryRows> LoadTogether(const std::vector<std::string>& sqls);

private:
    [[noreturn]] void NoAnswer() const;

    Tdm_Data& host_;
    std::int32_t contextNo_;
    std::string noAnswer_;
    Raise raise_;
};

}  // namespace history
