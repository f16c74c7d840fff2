// A delaying, round-trip-counting proxy between a benchmark's clients and its PostgreSQL server:
// two threads a connection, each reading one direction and writing what it read once its delay
// has passed.
#include "DelayingProxy.h"

#include <libpq-fe.h>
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

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct DelayingProxy::Link {
    int client = -1;
    int server = -1;
    // Starts true so that a connection's first bytes count as a round trip before the server has
    // answered anything.
    std::atomic<bool> serverAnswered{true};  // since the client's last sending
    std::thread up, down;
};

DelayingProxy::DelayingProxy(const std::string& server, std::chrono::milliseconds delay)
    : delayMicros_(delay.count() * 1000) {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char folder[] = "/tmp/kelvane-delay-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    std::string host, port;
    through_ = ConnectionThroughFolder(server, folder_, host, port);
    if (port.empty()) port = "5432";
    if (host.empty()) host = "/var/run/postgresql";
    // PostgreSQL takes a host that begins with a slash as the folder of its sockets, and a
    // socket's file name carries the port. The proxy listens under the same file name in its own
    // folder, so a client needs only another host to reach it.
    if (host.front() != '/') throw std::runtime_error("the delaying proxy needs a unix socket");
    target_ = host + "/.s.PGSQL." + port;
    socketPath_ = folder_ + "/.s.PGSQL." + port;

    listener_ = ListenAt(socketPath_);
    if (::pipe(wake_) != 0) throw std::runtime_error("pipe failed");
    // Started last, since Accept reads the listener, the pipe and the target path as soon as it
    // runs.
    acceptor_ = std::thread([this] { Accept(); });
}

DelayingProxy::~DelayingProxy() {
    stopping_ = true;
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    // With the acceptor joined, links_ can no longer grow, so the joins below cover every
    // connection. Shutting the sockets down ends the recv calls of both forwarding threads; the
    // descriptors are closed only after those threads have finished with them.
    acceptor_.join();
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
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
    // rmdir removes only an empty folder, so the socket file goes first.
    std::remove(socketPath_.c_str());
    ::rmdir(folder_.c_str());
}

void DelayingProxy::Accept() {
    for (;;) {
        pollfd fds[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents) return;
        if (!(fds[1].revents & POLLIN)) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, target_.c_str(), sizeof address.sun_path - 1);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        std::lock_guard lock(linksMutex_);
        // Each Link has its own allocation, so the references its two threads hold stay valid when
        // links_ grows and moves its pointers.
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        Link& made = *link;
        links_.push_back(std::move(link));
        made.up = std::thread([this, &made] { Forward(made, true); });
        made.down = std::thread([this, &made] { Forward(made, false); });
    }
}

// Runs once per direction. When its input ends it still delivers what it holds, each chunk at its
// due time, then closes only the writing side of out, so the opposite direction can finish by
// itself.
void DelayingProxy::Forward(Link& link, bool fromClient) {
    const int in = fromClient ? link.client : link.server;
    const int out = fromClient ? link.server : link.client;
    std::deque<std::pair<Clock::time_point, std::string>> held;
    bool open = true;
    Clock::time_point lastSent{};  // of the client's last bytes
    for (;;) {
        if (!open && held.empty()) break;
        timespec wait{};
        timespec* timeout = nullptr;
        if (!held.empty()) {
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
            if (got <= 0) {
                open = false;
            } else {
                // The client's farewell (Terminate) waits for nothing; a client still sending what
                // it queued, while answers to the first of it come back, waits for nothing either:
                // one that waited for an answer has sent nothing for at least the way there and
                // back.
                const bool farewell = got == 5 && std::memcmp(buffer, "X\0\0\0\4", 5) == 0;
                // With a delay of 10 ms the threshold is 10000 * 9 / 5 = 18000 microseconds.
                // Sendings at 0, 5 and 25 ms count at 0 and, if an answer was delivered meanwhile,
                // at 25; the one at 5 came too soon. It leaves serverAnswered alone, because
                // exchange runs only when the tests before it hold.
                const auto now = Clock::now();
                const bool waited =
                    now - lastSent >= std::chrono::microseconds(delayMicros_.load() * 9 / 5);
                lastSent = now;
                if (fromClient && !farewell && waited && link.serverAnswered.exchange(false))
                    ++roundTrips_;
                // Chunks leave in the order they came: after SetDelay shortens the delay, a later
                // chunk still waits behind the front one.
                held.emplace_back(Clock::now() + std::chrono::microseconds(delayMicros_.load()),
                                  std::string(buffer, static_cast<std::size_t>(got)));
            }
        }
        while (!held.empty() && held.front().first <= Clock::now()) {
            if (!WriteAll(out, held.front().second.data(), held.front().second.size())) {
                held.clear();
                open = false;
                break;
            }
            if (!fromClient) link.serverAnswered = true;
            held.pop_front();
        }
        // On shutdown the chunks still held are dropped instead of waited for.
        if (stopping_ && !open) break;
    }
    ::shutdown(out, SHUT_WR);
}

}  // namespace bench
