#pragma once
// Which bytes a data packet's text is in: the encoding its XML declaration names, and the check
// that text handed on as UTF-8 really is UTF-8.
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

enum class PacketEncoding { Utf8, Latin1 };

// The encoding a packet's text is in: a UTF-8 byte order mark, else the encoding its XML
// declaration names; no declaration, or one without an encoding, means UTF-8. Empty for an
// encoding that cannot be read without loss (UTF-16 among them); declaredName then says which.
std::optional<PacketEncoding> DeclaredEncoding(std::string_view xml,
                                               std::string_view& declaredName);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF). On failure, badOffset is the offset of the first byte that does not fit.
bool IsValidUtf8(std::string_view text, std::size_t& badOffset);

}  // namespace platform
