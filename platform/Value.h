#pragma once
// Platform stand-in: the field's variant value.
// A field's stored value: null, text, whole number or float.
#include <cstdint>
#include <string>
#include <variant>

namespace platform {

using Value = std::variant<std::monostate, std::string, std::int64_t, double>;

inline bool IsNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

}  // namespace platform
