#pragma once
// The demo host's diagnostics of the data packets that pass between host and plug-in: the packet
// a query gives, and the fields and current rows a packet file holds. Neither needs a display.
#include <iosfwd>
#include <string>

// Exit code of --show-packet for a packet the reader refuses.
constexpr int kExitPacketRefused = 2;

// Writes to out, byte for byte, the packet the host's data module hands the plug-in for sql on
// the reserves database at databasePath. Raises with the database's message on failure (a
// statement that changes data among them).
int WriteQueryPacket(const std::string& databasePath, const std::string& sql, std::ostream& out);

// Prints the packet in the file at path as two tables: its fields (name, type, width) and its
// current rows, texts in quotes and NULL bare, so an empty text and a null differ. A packet the
// reader refuses gives its message on err and kExitPacketRefused; an unreadable file raises.
int ShowPacketFile(const std::string& path, std::ostream& out, std::ostream& err);
