#pragma once
// What the test and benchmark proxies in front of a PostgreSQL server share: the connection text
// that reaches the server through a socket folder of the proxy's own, and that socket.
#include <cstddef>
#include <string>

// A connection value as libpq's keyword='value' form writes it: quotes and backslashes escaped.
std::string QuotedConnectionValue(const char* value);

// The keyword/value text of server with its host replaced by folder (hostaddr left out); oldHost
// and port as server gave them, empty where it gave none.
std::string ConnectionThroughFolder(const std::string& server, const std::string& folder,
                                    std::string& oldHost, std::string& port);

// A unix socket listening at path; raises when it cannot.
int ListenAt(const std::string& path);

// Sends all size bytes to the socket fd; false when the peer is gone.
bool WriteAll(int fd, const char* data, std::size_t size);
