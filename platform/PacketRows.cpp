// The rows of a client dataset, held compactly.
#include "platform/PacketRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

// The chunk pointer and the room left must leave other together with its chunks, or a text added
// to it later would be written into memory this set now owns. Cell text pointers stay good,
// because the heap arrays change owner without moving. The source also loses its field count.
PacketRows& PacketRows::operator=(PacketRows&& other) noexcept {
    if (this == &other) return *this;
    fieldCount_ = std::exchange(other.fieldCount_, 0);
    rowCount_ = std::exchange(other.rowCount_, 0);
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    firstBlockRows_ = std::exchange(other.firstBlockRows_, 0);
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    chunkNext_ = std::exchange(other.chunkNext_, nullptr);
    chunkLeft_ = std::exchange(other.chunkLeft_, 0);
    textBytes_ = std::exchange(other.textBytes_, 0);
    wastedBytes_ = std::exchange(other.wastedBytes_, 0);
    return *this;
}

// Rows are only ever appended, so the new one lies in the last block: with 1030 rows stored,
// inBlock is 6. Fresh cells are value-initialised to kind 0, which is Null. The count goes up only
// after the allocations have succeeded.
PacketRows::Cell* PacketRows::AddNullRow() {
    const std::size_t inBlock = rowCount_ % kBlockRows;
    if (rowCount_ < kBlockRows) {
        // The first block is full: room goes from 0 to 8, then 16, and so on up to 1024, after
        // which this branch is no longer reached.
        if (rowCount_ == firstBlockRows_) {
            // The first block doubles until it is full size; its cells move, their texts do not.
            const std::size_t rows = std::max(kFirstBlockRows, std::min(2 * rowCount_, kBlockRows));
            auto grown = std::make_unique<Cell[]>(rows * fieldCount_);
            if (rowCount_ != 0) std::copy_n(blocks_[0].get(), rowCount_ * fieldCount_, grown.get());
            if (blocks_.empty()) {
                blocks_.push_back(std::move(grown));
            } else {
                blocks_[0] = std::move(grown);
            }
            firstBlockRows_ = rows;
        }
    } else if (inBlock == 0) {
        blocks_.push_back(std::make_unique<Cell[]>(kBlockRows * fieldCount_));
    }
    ++rowCount_;
    return blocks_.back().get() + inBlock * fieldCount_;
}

// values must hold at least fieldCount_ entries; the size is not checked here.
void PacketRows::AddRow(const std::vector<Value>& values) {
    Cell* cells = AddNullRow();
    for (std::size_t i = 0; i < fieldCount_; ++i) Assign(cells[i], values[i]);
}

void PacketRows::ReplaceRow(std::size_t row, const std::vector<Value>& values) {
    for (std::size_t i = 0; i < fieldCount_; ++i) {
        Cell& cell = MutableAt(row, i);
        // Stays null when the new value is no text, which keeps that case apart from an empty
        // text.
        const std::string_view* newText = nullptr;
        std::string_view text;
        if (const auto* stored = std::get_if<std::string>(&values[i])) {
            text = *stored;
            newText = &text;
        }
        if (cell.kind() == Kind::Text) {
            // A text that does not grow is written over the old one; the arena keeps the rest.
            if (newText && newText->size() <= cell.length()) {
                if (!newText->empty()) std::memmove(cell.text, newText->data(), newText->size());
                // The spare room is not remembered: 10 bytes cut to 4 waste 6, and growing to 8
                // later takes new space and wastes the other 4.
                wastedBytes_ += cell.length() - newText->size();
                cell.kindAndLength =
                    (std::uint64_t(newText->size()) << 8) | std::uint64_t(Kind::Text);
                continue;
            }
            wastedBytes_ += cell.length();
        }
        Assign(cell, values[i]);
    }
    CompactIfWasteful();
}

// The field count survives, while the old blocks and chunks are freed, so cells and text views
// taken earlier become invalid.
void PacketRows::Clear() {
    *this = PacketRows(fieldCount_);
}

Value PacketRows::ValueAt(std::size_t row, std::size_t field) const {
    const Cell& cell = At(row, field);
    switch (cell.kind()) {
        case Kind::Null:
            return Value();
        case Kind::Text:
            // Built in place because std::string converts from a string_view only explicitly.
            return Value(std::in_place_type<std::string>, cell.view());
        case Kind::Whole:
            return Value(cell.whole);
        case Kind::Real:
            return Value(cell.real);
    }
    return Value();
}

std::vector<Value> PacketRows::RowValues(std::size_t row) const {
    std::vector<Value> values;
    ReadRow(row, values);
    return values;
}

void PacketRows::ReadRow(std::size_t row, std::vector<Value>& values) const {
    values.resize(fieldCount_);
    for (std::size_t i = 0; i < fieldCount_; ++i) {
        const Cell& cell = At(row, i);
        switch (cell.kind()) {
            case Kind::Null:
                values[i] = Value();
                break;
            case Kind::Text:
                // A string already in this slot keeps its capacity, so reading row after row into
                // one vector seldom allocates.
                if (auto* text = std::get_if<std::string>(&values[i])) {
                    text->assign(cell.view());
                } else {
                    values[i].emplace<std::string>(cell.view());
                }
                break;
            case Kind::Whole:
                values[i] = cell.whole;
                break;
            case Kind::Real:
                values[i] = cell.real;
                break;
        }
    }
}

// A chunk is as large as all text handed out so far, within 256 bytes and 256 KiB, unless one text
// needs more. The unused tail of the previous chunk is given up and counted neither as text nor as
// waste.
void PacketRows::NewChunk(std::size_t atLeast) {
    const std::size_t size =
        std::max(atLeast, std::clamp(textBytes_, kFirstChunkBytes, kChunkBytes));
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    chunkNext_ = chunks_.back().get();
    chunkLeft_ = size;
}

// Does not count a text it overwrites as waste; ReplaceRow does that beforehand.
void PacketRows::Assign(Cell& cell, const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        SetText(cell, *text);
    } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        SetWhole(cell, *whole);
    } else if (const auto* real = std::get_if<double>(&value)) {
        SetReal(cell, *real);
    } else {
        cell = Cell();
    }
}

// Edits that grow texts leave their old bytes behind; once those outweigh the live texts, the
// live ones are copied into a fresh arena.
void PacketRows::CompactIfWasteful() {
    constexpr std::size_t kTolerated = std::size_t(1) << 20;
    // textBytes_ includes the waste, so passing half of it means more waste than live text: of 5
    // MiB handed out, 2 MiB wasted is tolerated, 3 MiB is not.
    if (wastedBytes_ <= kTolerated || wastedBytes_ <= textBytes_ / 2) return;
    // Keeps the old chunks alive until the end of the function, since the cells still point into
    // them while being copied.
    std::vector<std::unique_ptr<char[]>> old = std::move(chunks_);
    chunks_.clear();
    // Without this reset StoreText would go on filling an old chunk that is about to be freed.
    chunkNext_ = nullptr;
    chunkLeft_ = 0;
    textBytes_ = 0;
    wastedBytes_ = 0;
    for (std::size_t r = 0; r < rowCount_; ++r) {
        for (std::size_t i = 0; i < fieldCount_; ++i) {
            Cell& cell = MutableAt(r, i);
            // Only the pointer changes; kind and length stay. StoreText adds each length again, so
            // textBytes_ ends as the live total.
            if (cell.kind() == Kind::Text) cell.text = StoreText(cell.view());
        }
    }
}

}  // namespace platform
