#pragma once
// Platform stand-in: the client dataset's XML data packet: which names a field can have.
// Which names can be a data packet's field names: the names XML (and pugixml) allow for an
// attribute, since each field is an attribute of every ROW. The packet reader and writer and the
// database engines that name result columns all ask this one rule.
#include <string_view>

namespace platform {

inline bool IsXmlNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

inline bool IsXmlNameChar(unsigned char c) {
    return IsXmlNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

inline bool IsXmlName(std::string_view name) {
    if (name.empty() || !IsXmlNameStart(static_cast<unsigned char>(name.front()))) return false;
    for (char c : name) {
        if (!IsXmlNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace platform
