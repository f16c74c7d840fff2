// The proxies' shared set-up and relay: a socket folder of the proxy's own, an accepting thread,
// and two relaying threads a connection.
#include "support/postgres/PostgresProxy.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

#include "support/postgres/ProxySocket.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// One relayed connection. The two relaying threads hold a reference to it, so it stays at one heap
// address until Stop has joined them, and its sockets are closed only after that, so neither
// thread can use a descriptor number that has been given out again.
struct PostgresProxy::Link {
    int client = -1;
    int server = -1;
    std::unique_ptr<Connection> connection;
    std::thread up, down;
};

PostgresProxy::PostgresProxy(const std::string& server, const char* folderPrefix) {
    std::string folder = std::string("/tmp/") + folderPrefix + "-XXXXXX";
    if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    std::string host, port;
    through_ = ConnectionThroughFolder(server, folder_, host, port);
    // An empty port or host means the text named none, so libpq's usual values stand in. A host
    // that starts with a slash is a socket folder: /var/run/postgresql with port 5432 gives
    // /var/run/postgresql/.s.PGSQL.5432.
    if (port.empty()) port = "5432";
    if (host.empty()) host = "/var/run/postgresql";
    targetIsUnix_ = host.front() == '/';
    target_ = targetIsUnix_ ? host + "/.s.PGSQL." + port : host;
    targetPort_ = port;
    // libpq builds the socket's file name from the port, so the proxy's socket must carry the
    // server's port for the rewritten text to find it.
    socketPath_ = folder_ + "/.s.PGSQL." + port;
    listener_ = ListenAt(socketPath_);
    if (::pipe(wake_) != 0) throw std::runtime_error("pipe failed");
}

PostgresProxy::~PostgresProxy() {
    Stop();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
    // The socket file goes first, since rmdir removes only an empty folder.
    std::remove(socketPath_.c_str());
    ::rmdir(folder_.c_str());
}

void PostgresProxy::Start() {
    acceptor_ = std::thread([this] { Accept(); });
}

// The order matters: the acceptor is joined first so that no link is added later, then shutdown
// wakes the threads blocked on their sockets, and only joined links are closed. A second call,
// such as the destructor's after a derived proxy's, does nothing.
void PostgresProxy::Stop() {
    if (stopped_) return;
    stopped_ = true;
    // Set before the sockets are shut down, so that a relaying thread that sees its input end
    // drops what it holds instead of waiting out the delay.
    stopping_ = true;
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(linksMutex_);
        for (const auto& link : links_) {
            ::shutdown(link->client, SHUT_RDWR);
            ::shutdown(link->server, SHUT_RDWR);
        }
    }
    for (const auto& link : links_) {
        link->up.join();
        link->down.join();
        ::close(link->client);
        ::close(link->server);
    }
    links_.clear();
}

int PostgresProxy::ConnectTarget() const {
    if (targetIsUnix_) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, target_.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(target_.c_str(), targetPort_.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries the addresses in the resolver's order and keeps the first that connects; fd is -1
    // again after each failure.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

void PostgresProxy::Accept() {
    for (;;) {
        pollfd fds[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The byte in the pipe is never read, so the wake-up cannot be missed, even when it comes
        // before the poll.
        if (fds[0].revents) return;
        if (!(fds[1].revents & POLLIN)) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        // The derived proxy is asked before the server is contacted, so a refused client never
        // opens a server session.
        std::unique_ptr<Connection> connection = Accepted();
        const int server = connection ? ConnectTarget() : -1;
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(linksMutex_);
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        link->connection = std::move(connection);
        // The vector may move its pointers as it grows but not the Link itself, so the threads can
        // keep this reference.
        Link& made = *link;
        links_.push_back(std::move(link));
        made.up = std::thread([this, &made] { Forward(made, true); });
        made.down = std::thread([this, &made] { Forward(made, false); });
    }
}

// Runs one direction. Chunks queue with the time they are due while reading goes on, so the delay
// adds latency without spacing chunks out: with 5 ms, chunks read at 0 and 1 ms leave at about 5
// and 6 ms.
void PostgresProxy::Forward(Link& link, bool fromClient) {
    const int in = fromClient ? link.client : link.server;
    const int out = fromClient ? link.server : link.client;
    std::deque<std::pair<Clock::time_point, std::string>> held;
    bool open = true;
    bool breaking = false;  // the relay broke the connection: both ways go down
    std::string passing;
    for (;;) {
        if (!open && held.empty()) break;
        timespec wait{};
        timespec* timeout = nullptr;
        if (!held.empty()) {
            // An overdue chunk would give a negative time, which ppoll rejects; zero makes it
            // return at once. 1500000000 ns becomes 1 s and 500000000 ns.
            const auto left = std::max(Clock::duration::zero(), held.front().first - Clock::now());
            const long long nanos = std::chrono::nanoseconds(left).count();
            wait.tv_sec = static_cast<time_t>(nanos / 1000000000);
            wait.tv_nsec = static_cast<long>(nanos % 1000000000);
            timeout = &wait;
        }
        pollfd fd{in, static_cast<short>(open ? POLLIN : 0), 0};
        const int ready = ::ppoll(&fd, 1, timeout, nullptr);
        if (ready > 0 && open && (fd.revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[65536];
            const ssize_t got = ::recv(in, buffer, sizeof buffer, 0);
            // End of stream and a read error both end the reading only; chunks already held still
            // go out when due.
            if (got <= 0) {
                open = false;
            } else {
                passing.clear();
                if (!Relay(*link.connection, fromClient,
                           std::string_view(buffer, static_cast<std::size_t>(got)), passing)) {
                    open = false;
                    breaking = true;
                }
                // An empty result is not queued, so Passed is not called for it.
                if (!passing.empty()) held.emplace_back(Clock::now() + Delay(), std::move(passing));
            }
        }
        // Only the front is looked at, so bytes keep their order even if the delay is shortened
        // while chunks wait.
        while (!held.empty() && held.front().first <= Clock::now()) {
            if (!WriteAll(out, held.front().second.data(), held.front().second.size())) {
                held.clear();
                open = false;
                break;
            }
            Passed(*link.connection, fromClient);
            held.pop_front();
        }
        if (stopping_ && !open) break;
    }
    // A break shuts both sockets, which also ends the other direction's thread. A plain end of
    // input is passed on as a half-close, so the other direction can still deliver its answer.
    if (breaking) {
        ::shutdown(link.client, SHUT_RDWR);
        ::shutdown(link.server, SHUT_RDWR);
    } else {
        ::shutdown(out, SHUT_WR);
    }
}
