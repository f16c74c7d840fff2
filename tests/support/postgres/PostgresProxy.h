#pragma once
// The network between a client and the tests' PostgreSQL server, as a proxy on a unix socket of
// its own: the set-up and the relay that the tests' cutting proxy and the benchmarks' delaying
// proxy share. Each connection is relayed by two threads, one a direction, each reading what its
// side sends, handing it to the proxy's relay and passing on what that gives back, held for the
// delay first.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class PostgresProxy {
public:
    virtual ~PostgresProxy();
    PostgresProxy(const PostgresProxy&) = delete;
    PostgresProxy& operator=(const PostgresProxy&) = delete;

    // The same connection text, reaching the server through the proxy.
    const std::string& Server() const { return through_; }

protected:
    // What a proxy keeps for one connection between the chunks it relays. Each direction's
    // thread has parts of its own; what both read must be atomic.
    struct Connection {
        virtual ~Connection() = default;
    };

    // server: the connection text of the server (a unix socket or a TCP host); folderPrefix: the
    // start of the proxy's socket folder's name in /tmp.
    PostgresProxy(const std::string& server, const char* folderPrefix);
    // A derived proxy starts accepting at the end of its constructor, and stops, closing every
    // connection, at the start of its destructor: the relay calls it back until then.
    void Start();
    void Stop();

    // Every chunk waits this long in each direction before it is passed on.
    void SetDelay(std::chrono::microseconds delay) { delayMicros_ = delay.count(); }
    std::chrono::microseconds Delay() const { return std::chrono::microseconds(delayMicros_); }
    bool TargetIsUnixSocket() const { return targetIsUnix_; }

    // The state of a connection just accepted; nullptr refuses it (closed at once).
    virtual std::unique_ptr<Connection> Accepted() = 0;
    // The bytes just read from one side; what is to be passed on to the other is appended to out.
    // false breaks the connection both ways once out has been passed on.
    virtual bool Relay(Connection& connection, bool fromClient, std::string_view in,
                       std::string& out) = 0;
    // Bytes from one side have reached the other.
    virtual void Passed(Connection&, bool /*fromClient*/) {}

private:
    struct Link;
    void Accept();
    int ConnectTarget() const;
    void Forward(Link& link, bool fromClient);

    std::string folder_;
    std::string socketPath_;
    std::string through_;
    bool targetIsUnix_ = true;
    std::string target_;  // the server's socket path, or its host
    std::string targetPort_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<long long> delayMicros_{0};
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;
    std::mutex linksMutex_;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread acceptor_;
};
