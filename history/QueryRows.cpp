// Query answers read by column name.
#include "history/QueryRows.h"

#include <stdexcept>

#include "platform/ClientDataSet.h"
#include "platform/NumberText.h"

namespace history {

// Each cell is kept twice, as value and as text, in two tables indexed alike by row and then
// column. columns_ takes its names from the field definitions, so a name's position there is also
// the cell's position in both tables.
QueryRows::QueryRows(std::string_view packet) {
    platform::ClientDataSet rows("query rows");
    rows.SetXMLData(packet);
    for (const platform::FieldDef& field : rows.FieldDefs()) columns_.push_back(field.name);
    const int count = rows.FieldCount();
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::vector<platform::Value>& values = values_.emplace_back();
        std::vector<std::string>& texts = texts_.emplace_back();
        values.reserve(count);
        texts.reserve(count);
        for (int i = 0; i < count; ++i) {
            values.push_back(rows.Fields(i).AsVariant());
            texts.push_back(rows.Fields(i).AsString());
        }
    }
}

// The match is exact, case included; of two columns with the same name the first is read.
std::size_t QueryRows::ColumnOf(std::string_view column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column) return i;
    throw std::logic_error("query rows without column " + std::string(column));
}

// A row past the end raises std::out_of_range, which is also what an answer without rows gives for
// row 0.
const std::string& QueryRows::Text(std::size_t row, std::string_view column) const {
    return texts_.at(row)[ColumnOf(column)];
}

const platform::Value& QueryRows::Value(std::size_t row, std::string_view column) const {
    return values_.at(row)[ColumnOf(column)];
}

std::optional<double> QueryRows::Number(std::size_t row, std::string_view column) const {
    const platform::Value& value = Value(row, column);
    // Values are tried by stored type: a double as it is, a whole number widened to double (exact
    // up to 2^53), then text.
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
    // A server's computed column comes as text: the packets' own number text.
    if (const auto* text = std::get_if<std::string>(&value))
        return platform::ReadPacketNumber(*text);
    return std::nullopt;
}

void QueryReader::NoAnswer() const {
    // raise_ is expected to throw; should it return, the runtime_error below still keeps the
    // promise not to return.
    if (raise_) raise_(noAnswer_);
    throw std::runtime_error(noAnswer_);
}

QueryRows QueryReader::Load(const std::string& sql) {
    const std::string packet = host_.RunSQLUtf8(contextNo_, sql, true);
    // An empty packet is a missing answer, while a packet without rows is an answer and loads as
    // an empty QueryRows.
    if (packet.empty()) NoAnswer();
    return QueryRows(packet);
}

std::vector<QueryRows> QueryReader::LoadTogether(const std::vector<std::string>& sqls) {
    std::vector<std::string> packets = host_.RunSQLBatchUtf8(contextNo_, sqls, true);
    // A host that gave fewer packets gave no answer to the rest.
    if (packets.size() < sqls.size()) NoAnswer();
    std::vector<QueryRows> answers;
    answers.reserve(sqls.size());
    for (const std::string& packet : packets) {
        // One unanswered query fails the whole batch, so a caller gets no partial list.
        if (packet.empty()) NoAnswer();
        answers.emplace_back(packet);
    }
    return answers;
}

}  // namespace history
