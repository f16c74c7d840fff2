#pragma once
// A server across a campus or a VPN for the benchmarks: a proxy on a unix socket of its own that
// holds every chunk of bytes a fixed time in each direction before passing it on, and counts the
// round trips the clients make through it.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class DelayingProxy {
public:
    // server: the connection text of a server on a unix socket; delay: each way.
    DelayingProxy(const std::string& server, std::chrono::milliseconds delay);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // The same connection text, reaching the server through the proxy.
    const std::string& Server() const { return through_; }
    void SetDelay(std::chrono::milliseconds delay) { delayMicros_ = delay.count() * 1000; }

    // Round trips since the last reset, over every connection: a connection's first bytes, and
    // every later sending of the client's after the server's answer has reached it and the client
    // has sent nothing for nine tenths of the way there and back. A client that sends many
    // statements before reading their answers makes one.
    int RoundTrips() const { return roundTrips_; }
    void ResetRoundTrips() { roundTrips_ = 0; }

private:
    struct Link;
    void Accept();
    void Forward(Link& link, bool fromClient);

    std::string folder_;
    std::string socketPath_;
    std::string through_;
    std::string target_;  // the server's socket path
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<long long> delayMicros_;
    std::atomic<int> roundTrips_{0};
    std::atomic<bool> stopping_{false};
    std::mutex linksMutex_;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread acceptor_;
};

}  // namespace bench
