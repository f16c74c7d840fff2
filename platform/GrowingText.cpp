// A packet's text held once while it is written: small in malloc'd memory, large in pages of its
// own, grown with mremap and given back with madvise as it is copied out.
#include "platform/GrowingText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

// Most packets are a few rows: below this they stay in malloc'd memory, which costs no call into
// the system. Beyond it a text is large enough that a second copy of it matters.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
// How much is copied out before the pages copied are given back.
constexpr std::size_t kCopiedPerRelease = std::size_t{1} << 20;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundedToPages(std::size_t bytes) {
    const std::size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

}  // namespace

GrowingText::~GrowingText() {
    Release();
}

void GrowingText::Release() {
    if (bytes_ == nullptr) return;
    if (mapped_)
        munmap(bytes_, capacity_);
    else
        std::free(bytes_);
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

char* GrowingText::Reserve(std::size_t more) {
    if (capacity_ - size_ >= more) [[likely]]
        return bytes_ + size_;
    const std::size_t wanted = std::max({capacity_ * 2, size_ + more, std::size_t{4096}});
    if (wanted < kMappedFrom) {
        char* grown = static_cast<char*>(std::realloc(bytes_, wanted));
        if (grown == nullptr) throw std::bad_alloc();
        bytes_ = grown;
        capacity_ = wanted;
        return bytes_ + size_;
    }
    const std::size_t capacity = RoundedToPages(wanted);
    void* grown = MAP_FAILED;
    if (mapped_) {
#if defined(__linux__)
        grown = mremap(bytes_, capacity_, capacity, MREMAP_MAYMOVE);
#else
        grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown != MAP_FAILED) {
            std::memcpy(grown, bytes_, size_);
            munmap(bytes_, capacity_);
        }
#endif
    } else {
        grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown != MAP_FAILED) {
            std::memcpy(grown, bytes_, size_);
            std::free(bytes_);
        }
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<char*>(grown);
    capacity_ = capacity;
    mapped_ = true;
    return bytes_ + size_;
}

void GrowingText::MoveInto(std::string& out) {
    out.reserve(out.size() + size_);
    std::size_t copied = 0;
    while (copied < size_) {
        const std::size_t piece = std::min(kCopiedPerRelease, size_ - copied);
        out.append(bytes_ + copied, piece);
        copied += piece;
        // The whole pages copied so far go back to the system at once.
        if (mapped_) {
            const std::size_t pages = copied / PageSize() * PageSize();
            madvise(bytes_, pages, MADV_DONTNEED);
        }
    }
    Release();
}

}  // namespace platform
