// The connection text and listening socket of a proxy in front of the test server.
#include "support/postgres/ProxySocket.h"

#include <libpq-fe.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <stdexcept>

// Reads up to the terminating zero, so value must not be null. An empty value becomes '', which
// libpq still reads as a value; a'b becomes 'a\'b'.
std::string QuotedConnectionValue(const char* value) {
    std::string quoted;
    for (const char* c = value; *c; ++c) {
        if (*c == '\'' || *c == '\\') quoted += '\\';
        quoted += *c;
    }
    return "'" + quoted + "'";
}

// Rebuilds the text option by option instead of editing the string, so the order and quoting of
// the input do not matter. oldHost and port are assigned only when server names them; otherwise
// they keep what the caller passed in.
std::string ConnectionThroughFolder(const std::string& server, const std::string& folder,
                                    std::string& oldHost, std::string& port) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(server.c_str(), &error);
    // On success error is still null, which PQfreemem accepts.
    PQfreemem(error);
    if (!options) throw std::runtime_error("not a connection text: " + server);
    std::string out;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string key = option->keyword;
        // libpq lists every option it knows, with a null value for those the text did not set.
        if (!option->val) continue;
        if (key == "host") {
            oldHost = option->val;
            continue;
        }
        // libpq connects to hostaddr in preference to host, so keeping it would bypass the folder.
        if (key == "hostaddr") continue;
        // The port also stays in the text: libpq builds the socket's file name in the folder from
        // it.
        if (key == "port") port = option->val;
        out += key + "=" + QuotedConnectionValue(option->val) + " ";
    }
    PQconninfoFree(options);
    return out + "host=" + QuotedConnectionValue(folder.c_str());
}

int ListenAt(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0)
        throw std::runtime_error("proxy cannot listen on " + path);
    return listener;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
        // error return instead of a SIGPIPE that would end the process.
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
