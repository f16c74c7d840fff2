// The delaying proxy's counting of round trips; the delay itself is the shared relay's.
#include "DelayingProxy.h"

#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct DelayingProxy::Exchange : Connection {
    std::atomic<bool> serverAnswered{true};  // since the client's last sending
    Clock::time_point lastSent{};            // of the client's last bytes
};

DelayingProxy::DelayingProxy(const std::string& server, std::chrono::milliseconds delay)
    : PostgresProxy(server, "kelvane-delay") {
    if (!TargetIsUnixSocket()) throw std::runtime_error("the delaying proxy needs a unix socket");
    SetDelay(delay);
    Start();
}

DelayingProxy::~DelayingProxy() {
    Stop();
}

std::unique_ptr<PostgresProxy::Connection> DelayingProxy::Accepted() {
    return std::make_unique<Exchange>();
}

bool DelayingProxy::Relay(Connection& connection, bool fromClient, std::string_view in,
                          std::string& out) {
    out.append(in);
    if (!fromClient) return true;
    auto& exchange = static_cast<Exchange&>(connection);
    // The client's farewell (Terminate) waits for nothing; a client still sending what it queued,
    // while answers to the first of it come back, waits for nothing either: one that waited for
    // an answer has sent nothing for at least the way there and back.
    const bool farewell = in.size() == 5 && std::memcmp(in.data(), "X\0\0\0\4", 5) == 0;
    const auto now = Clock::now();
    const bool waited = now - exchange.lastSent >= Delay() * 9 / 5;
    exchange.lastSent = now;
    if (!farewell && waited && exchange.serverAnswered.exchange(false)) ++roundTrips_;
    return true;
}

void DelayingProxy::Passed(Connection& connection, bool fromClient) {
    if (!fromClient) static_cast<Exchange&>(connection).serverAnswered = true;
}

}  // namespace bench
