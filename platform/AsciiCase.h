#pragma once
// Platform stand-in: how names of fields, packet attributes and encodings are compared — ASCII
// letters without regard to case, every other byte as it is.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           SameIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The text with its ASCII capitals made small, as PostgreSQL folds an unquoted name.
inline std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace platform
