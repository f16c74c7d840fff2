#pragma once
// The rows of a client dataset, held compactly: one fixed cell per value, numbers unboxed and each
// text a view into one arena shared by all rows, so that a packet of many rows loads with a few
// large allocations instead of one per row and one per text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Value.h"

namespace platform {

class PacketRows {
public:
    enum class Kind : std::uint8_t { Null, Text, Whole, Real };

    // One value: 16 bytes, whatever its kind.
    struct Cell {
        union {
            char* text;
            std::int64_t whole;
            double real;
        };
        std::uint64_t kindAndLength = 0;  // the kind in the low byte, a text's length above it

        Kind kind() const { return Kind(kindAndLength & 0xFF); }
        std::size_t length() const { return std::size_t(kindAndLength >> 8); }
        std::string_view view() const { return {text, length()}; }
    };

    PacketRows() = default;
    explicit PacketRows(std::size_t fieldCount) : fieldCount_(fieldCount) {}
    // A set moved from is empty.
    PacketRows(PacketRows&& other) noexcept { *this = std::move(other); }
    PacketRows& operator=(PacketRows&& other) noexcept;
    PacketRows(const PacketRows&) = delete;
    PacketRows& operator=(const PacketRows&) = delete;

    std::size_t FieldCount() const { return fieldCount_; }
    std::size_t RowCount() const { return rowCount_; }

    // Appends a row of nulls and gives its cells, valid until the next row is added.
    Cell* AddNullRow();
    void AddRow(const std::vector<Value>& values);  // one value per field
    void ReplaceRow(std::size_t row, const std::vector<Value>& values);
    void Clear();

    const Cell& At(std::size_t row, std::size_t field) const {
        return blocks_[row / kBlockRows][(row % kBlockRows) * fieldCount_ + field];
    }
    Value ValueAt(std::size_t row, std::size_t field) const;
    std::vector<Value> RowValues(std::size_t row) const;
    // Fills values (resized to the field count) with a row, reusing the storage it holds.
    void ReadRow(std::size_t row, std::vector<Value>& values) const;

    // Cell writers for a row just added; a text is copied into the arena.
    void SetText(Cell& cell, std::string_view text) {
        cell.text = StoreText(text);
        cell.kindAndLength = (std::uint64_t(text.size()) << 8) | std::uint64_t(Kind::Text);
    }
    static void SetWhole(Cell& cell, std::int64_t whole) {
        cell.whole = whole;
        cell.kindAndLength = std::uint64_t(Kind::Whole);
    }
    static void SetReal(Cell& cell, double real) {
        cell.real = real;
        cell.kindAndLength = std::uint64_t(Kind::Real);
    }

private:
    // Blocks of rows and chunks of text start small and grow with the set, so that the many
    // small packets of queries stay small; a large one ends in full blocks and chunks.
    static constexpr std::size_t kBlockRows = 1024;
    static constexpr std::size_t kFirstBlockRows = 8;
    static constexpr std::size_t kFirstChunkBytes = 256;
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 18;

    Cell& MutableAt(std::size_t row, std::size_t field) {
        return blocks_[row / kBlockRows][(row % kBlockRows) * fieldCount_ + field];
    }
    char* StoreText(std::string_view text) {
        if (text.size() > chunkLeft_) NewChunk(text.size());
        char* at = chunkNext_;
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        chunkNext_ += text.size();
        chunkLeft_ -= text.size();
        textBytes_ += text.size();
        return at;
    }
    void NewChunk(std::size_t atLeast);
    void Assign(Cell& cell, const Value& value);
    void CompactIfWasteful();

    std::size_t fieldCount_ = 0;
    std::size_t rowCount_ = 0;
    std::vector<std::unique_ptr<Cell[]>> blocks_;  // kBlockRows rows each
    std::size_t firstBlockRows_ = 0;               // room in the first block, up to kBlockRows
    std::vector<std::unique_ptr<char[]>> chunks_;  // the text arena; texts never move
    char* chunkNext_ = nullptr;
    std::size_t chunkLeft_ = 0;
    std::size_t textBytes_ = 0;    // bytes handed out by the arena
    std::size_t wastedBytes_ = 0;  // of those, what edits left behind
};

}  // namespace platform
