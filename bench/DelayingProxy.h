#pragma once
// A server across a campus or a VPN for the benchmarks: the tests' proxy holding every chunk of
// bytes a fixed time in each direction before passing it on, and counting the round trips the
// clients make through it.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "support/postgres/PostgresProxy.h"

namespace bench {

class DelayingProxy : public PostgresProxy {
public:
    // server: the connection text of a server on a unix socket; delay: each way.
    DelayingProxy(const std::string& server, std::chrono::milliseconds delay);
    ~DelayingProxy() override;

    void SetDelay(std::chrono::milliseconds delay) { PostgresProxy::SetDelay(delay); }

    // Round trips since the last reset, over every connection: a connection's first bytes, and
    // every later sending of the client's after the server's answer has reached it and the client
    // has sent nothing for nine tenths of the way there and back. A client that sends many
    // statements before reading their answers makes one.
    int RoundTrips() const { return roundTrips_; }
    void ResetRoundTrips() { roundTrips_ = 0; }

private:
    struct Exchange;
    std::unique_ptr<Connection> Accepted() override;
    bool Relay(Connection& connection, bool fromClient, std::string_view in,
               std::string& out) override;
    void Passed(Connection& connection, bool fromClient) override;

    std::atomic<int> roundTrips_{0};
};

}  // namespace bench
