#pragma once
// SHA-256 (FIPS 180-4) of a text, as 64 lower-case hexadecimal digits: the seal of a split record
// and the link of the history's chain.
#include <string>
#include <string_view>

namespace platform {

std::string Sha256Hex(std::string_view bytes);

}  // namespace platform
