// A forwarding proxy between the client and the tests' server that reads the client's messages
// of PostgreSQL's protocol far enough to find a COMMIT, and the server's far enough to find its
// answer, so that a test can break the connection between the two.
#include "support/postgres/CuttingProxy.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/postgres/ProxySocket.h"

namespace {

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

// Whether a simple query ('Q') or a parse ('P') message carries the statement COMMIT.
bool CarriesCommit(char type, const std::string& message) {
    std::size_t at = 5;
    if (type == 'P') {
        const std::size_t nameEnd = message.find('\0', at);
        if (nameEnd == std::string::npos) return false;
        at = nameEnd + 1;
    } else if (type != 'Q') {
        return false;
    }
    const std::size_t end = message.find('\0', at);
    std::string query = message.substr(at, end == std::string::npos ? end : end - at);
    while (!query.empty() &&
           (query.back() == ';' || std::isspace(static_cast<unsigned char>(query.back()))))
        query.pop_back();
    std::size_t first = 0;
    while (first < query.size() && std::isspace(static_cast<unsigned char>(query[first]))) ++first;
    query = query.substr(first);
    for (char& c : query) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return query == "COMMIT" || query == "END";
}


}  // namespace

struct CuttingProxy::Link {
    int client = -1;
    int server = -1;
    std::string fromClient;    // the client's bytes short of a whole message
    std::string fromServer;    // the server's bytes short of a whole message
    bool started = false;      // the client's startup message has passed: typed messages follow
    bool withholding = false;  // the COMMIT has passed; the server's answers are kept back
};

CuttingProxy::CuttingProxy(const std::string& server) {
    char folder[] = "/tmp/kelvane-proxy-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    std::string host, port;
    through_ = ConnectionThroughFolder(server, folder_, host, port);
    if (port.empty()) port = "5432";
    if (host.empty()) host = "/var/run/postgresql";
    targetIsUnix_ = host.front() == '/';
    target_ = targetIsUnix_ ? host + "/.s.PGSQL." + port : host;
    targetHost_ = host;
    targetPort_ = port;

    listener_ = ListenAt(folder_ + "/.s.PGSQL." + port);
    if (::pipe(wake_) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { Run(); });
}

CuttingProxy::~CuttingProxy() {
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
    std::remove((folder_ + "/.s.PGSQL." + targetPort_).c_str());
    ::rmdir(folder_.c_str());
}

void CuttingProxy::Run() {
    std::vector<std::unique_ptr<Link>> links;
    auto connectTarget = [this]() -> int {
        if (targetIsUnix_) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, target_.c_str(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return fd;
            ::close(fd);
            return -1;
        }
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(targetHost_.c_str(), targetPort_.c_str(), &hints, &found) != 0) return -1;
        int fd = -1;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        return fd;
    };
    auto close = [](Link& link) {
        if (link.client >= 0) ::close(link.client);
        if (link.server >= 0) ::close(link.server);
        link.client = link.server = -1;
    };
    // The client's whole messages go on to the server, the COMMIT as the cut says. False when the
    // link is to be closed.
    auto fromClient = [this](Link& link) {
        std::string& bytes = link.fromClient;
        std::size_t at = 0;
        for (;;) {
            const std::size_t head = link.started ? 5 : 4;
            if (bytes.size() - at < head) break;
            const std::uint32_t length = BigEndian32(bytes, at + (link.started ? 1 : 0));
            const std::size_t total = (link.started ? 1 : 0) + length;
            if (length < 4 || bytes.size() - at < total) break;
            const std::string message = bytes.substr(at, total);
            if (!link.started) {
                // An SSL or GSS request is answered by one byte, then the startup message comes.
                const std::uint32_t code = BigEndian32(message, 4);
                link.started = code != 80877103 && code != 80877104;
            } else if (CarriesCommit(message[0], message) && cut_ != Cut::Never) {
                const Cut how = cut_.exchange(Cut::Never);
                hasCut_ = true;
                if (how == Cut::BeforeCommitReachesServer) {
                    if (!WriteAll(link.server, bytes.data(), at)) return false;
                    return false;
                }
                link.withholding = true;
            }
            at += total;
        }
        const bool sent = WriteAll(link.server, bytes.data(), at);
        bytes.erase(0, at);
        return sent;
    };
    // The server's messages go back to the client until the COMMIT has passed; then they are
    // held back, and the link breaks once the server has answered the COMMIT.
    auto fromServer = [](Link& link) {
        std::string& bytes = link.fromServer;
        if (!link.started) {
            const bool sent = WriteAll(link.client, bytes.data(), bytes.size());
            bytes.clear();
            return sent;
        }
        std::size_t at = 0;
        while (bytes.size() - at >= 5) {
            const std::size_t total = 1 + BigEndian32(bytes, at + 1);
            if (bytes.size() - at < total) break;
            const char type = bytes[at];
            if (link.withholding && type == 'E') return false;
            if (link.withholding && type == 'C') {
                const std::string tag = bytes.substr(at + 5, total - 6);
                if (tag == "COMMIT" || tag == "ROLLBACK") return false;
            }
            if (!link.withholding && !WriteAll(link.client, bytes.data() + at, total)) return false;
            at += total;
        }
        bytes.erase(0, at);
        return true;
    };

    for (;;) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& link : links) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                const int server = hasCut_ && refuseAfterCut_ ? -1 : connectTarget();
                if (server < 0) {
                    ::close(client);
                } else {
                    auto link = std::make_unique<Link>();
                    link->client = client;
                    link->server = server;
                    links.push_back(std::move(link));
                }
            }
        }
        // A link accepted just now has no place in this round's poll: it is read from the next.
        const std::size_t polled = (fds.size() - 2) / 2;
        for (std::size_t i = 0; i < polled; ++i) {
            Link& link = *links[i];
            for (const bool client : {true, false}) {
                const pollfd& fd = fds[2 + 2 * i + (client ? 0 : 1)];
                if (link.client < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[16384];
                const ssize_t got = ::recv(fd.fd, buffer, sizeof buffer, 0);
                bool open = got > 0;
                if (open) {
                    (client ? link.fromClient : link.fromServer).append(buffer, got);
                    open = client ? fromClient(link) : fromServer(link);
                }
                if (!open) close(link);
            }
        }
        std::erase_if(links, [](const std::unique_ptr<Link>& link) { return link->client < 0; });
    }
    for (const auto& link : links) close(*link);
}
