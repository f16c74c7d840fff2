// Packets edited on arbitrary input read back as edited. Rows given to the streaming writer as
// cells read back from its packet as exactly the rows it took (a row it refuses leaves no trace),
// each string field as wide as its longest text. Rows of a dataset's compact store, replaced one
// after another with texts long and short, read back as the rows last given, also once the store
// has compacted the texts its replacements left behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "platform/Errors.h"
#include "platform/PacketRows.h"
#include "platform/XmlPacket.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using platform::FieldDef;
using platform::FieldType;
using platform::Value;

// The input's bytes one choice at a time; zeros once they run out.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool Left() const { return at_ < size_; }
    std::uint64_t Word() {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word = (word << 8) | Byte();
        return word;
    }
    std::string Text(std::size_t length, bool readable) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t b = Byte();
            text += readable ? static_cast<char>('a' + b % 26) : static_cast<char>(b);
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        if (std::isnan(*x) || std::isnan(y)) return std::isnan(*x) && std::isnan(y);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

bool SameRow(const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameValue(a[i], b[i])) return false;
    return true;
}

// A value of the field's type, or null.
Value ValueFor(FieldType type, Choices& in, std::size_t longText) {
    const std::uint8_t how = in.Byte();
    if (how % 5 == 0) return Value();
    switch (type) {
        case FieldType::String: {
            const std::size_t length = how & 0x80 ? longText : how % 24;
            return Value(in.Text(length, (how & 0x40) != 0));
        }
        case FieldType::Int32:
            return Value(static_cast<std::int64_t>(static_cast<std::int32_t>(in.Word())));
        case FieldType::Int64:
            return Value(static_cast<std::int64_t>(in.Word()));
        case FieldType::Float: {
            const std::uint64_t bits = in.Word();
            double real = 0;
            std::memcpy(&real, &bits, sizeof real);
            return Value(real);
        }
    }
    return Value();
}

void CheckWriter(const std::vector<FieldDef>& fields, const std::vector<std::vector<Value>>& rows) {
    platform::PacketWriter writer(fields);
    std::vector<std::vector<Value>> taken;
    std::vector<platform::PacketCell> cells;
    for (const auto& row : rows) {
        cells.clear();
        for (const Value& value : row) cells.push_back(platform::PacketCell::Of(value));
        try {
            writer.AddRowOfCells(cells);
        } catch (const platform::EDatabaseError&) {
            continue;
        }
        taken.push_back(row);
    }
    const platform::Packet read = platform::ReadPacket(writer.Finish());
    FUZZ_CHECK(read.fields.size() == fields.size());
    FUZZ_CHECK(read.rows.size() == taken.size());
    for (std::size_t r = 0; r < taken.size(); ++r) {
        FUZZ_CHECK(SameRow(read.rows[r], taken[r]));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (const auto* text = std::get_if<std::string>(&taken[r][i]))
                FUZZ_CHECK(text->size() <= static_cast<std::size_t>(read.fields[i].width));
        }
    }
}

void CheckRows(std::vector<FieldDef> const& fields, std::vector<std::vector<Value>> rows,
               Choices& in) {
    if (rows.empty()) return;
    platform::PacketRows store(fields.size());
    for (const auto& row : rows) store.AddRow(row);
    const auto expectAsGiven = [&] {
        FUZZ_CHECK(store.RowCount() == rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            FUZZ_CHECK(SameRow(store.RowValues(r), rows[r]));
    };
    const auto replace = [&](std::size_t r, std::vector<Value> values) {
        store.ReplaceRow(r, values);
        rows[r] = std::move(values);
        expectAsGiven();
    };
    // Replacements the input chooses, long texts among them.
    while (in.Left()) {
        const std::size_t r = in.Byte() % rows.size();
        const std::size_t longText = std::size_t(in.Byte()) << 12;
        std::vector<Value> values;
        for (const FieldDef& def : fields) values.push_back(ValueFor(def.type, in, longText));
        replace(r, values);
    }
    // A long text replaced by a short one, twice, leaves more than a mebibyte behind, most of the
    // store's text: the store compacts, and the rows still read back.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::String) continue;
        for (int round = 0; round < 2; ++round) {
            std::vector<Value> values = rows[0];
            values[i] = Value(std::string(std::size_t(700) << 10, 'x'));
            replace(0, values);
            values[i] = Value(std::string("y"));
            replace(0, values);
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices in(data, size);
    static constexpr FieldType kTypes[] = {FieldType::String, FieldType::Int32, FieldType::Int64,
                                           FieldType::Float};
    std::vector<FieldDef> fields;
    const std::size_t fieldCount = 1 + in.Byte() % 4;
    for (std::size_t i = 0; i < fieldCount; ++i)
        fields.emplace_back("F" + std::to_string(i), kTypes[in.Byte() % 4], 1 + in.Byte() % 8);
    std::vector<std::vector<Value>> rows(in.Byte() % 6);
    for (auto& row : rows)
        for (const FieldDef& def : fields) row.push_back(ValueFor(def.type, in, 64));
    CheckWriter(fields, rows);
    CheckRows(fields, rows, in);
    return 0;
}
