#pragma once
// The text of a data packet while it is written, held once however large it grows: a large text
// lives in pages mapped for it alone, grown without a copy, and is given back to the system piece
// by piece while it is copied into the finished packet, instead of being held twice at the end.
#include <cstddef>
#include <string>

namespace platform {

class GrowingText {
public:
    GrowingText() = default;
    ~GrowingText();
    GrowingText(const GrowingText&) = delete;
    GrowingText& operator=(const GrowingText&) = delete;

    // Room for at least more bytes after the text; returns where they start.
    char* Reserve(std::size_t more);
    char* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    // The text now ends at size (within what Reserve gave).
    void Resize(std::size_t size) { size_ = size; }
    // Appends the text to out and leaves this empty.
    void MoveInto(std::string& out);

private:
    void Release();

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;  // in pages of its own (large), else from malloc (small)
};

}  // namespace platform
