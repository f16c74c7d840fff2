#pragma once
// The rows of a data packet as this platform writes them, read by a scanner straight from the
// text: through a document, a 39 MB packet costs a second copy of its text and some 60 MB of
// nodes before a single row is stored. The header (declaration, METADATA) still goes through the
// parser.
#include <optional>
#include <string_view>

#include "platform/XmlPacket.h"

namespace platform::packet {

// The packet with its rows scanned; nothing when it must go the parser's way. Whatever the
// scanner does not know (comments, CDATA, a RowState, line breaks or '<' in a value, a
// single-quoted value, an attribute no field has, a value that does not fit its field, any other
// oddity) sends the whole packet the parser's way, which then gives the same rows or the same
// message.
std::optional<CompactPacket> ReadPacketScanningRows(std::string_view xml);

}  // namespace platform::packet
