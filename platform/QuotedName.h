#pragma once
// Platform stand-in: the run time's way of naming a value in a message.
// How every message of the system names a value, a field, a file or a unit: in Chinese quotation
// marks, “JSDY_ID”, with the text as it stands.
#include <string>
#include <string_view>

namespace platform {

inline std::string Quoted(std::string_view text) {
    std::string quoted = "“";
    quoted += text;
    quoted += "”";
    return quoted;
}

}  // namespace platform
