// A proxy between the client and the tests' server that reads the client's messages of
// PostgreSQL's protocol far enough to find a COMMIT, and the server's far enough to find its
// answer, so that a test can break the connection between the two.
#include "support/postgres/CuttingProxy.h"

#include <cctype>
#include <cstdint>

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

// Each direction's bytes short of a whole message are its own; the flags pass from the client's
// direction to the server's, before the server can answer what set them.
struct CuttingProxy::Messages : Connection {
    std::string fromClient;
    std::string fromServer;
    std::atomic<bool> started{
        false};  // the client's startup message has passed: typed messages follow
    std::atomic<bool> withholding{
        false};  // the COMMIT has passed; the server's answers are kept back
};

CuttingProxy::CuttingProxy(const std::string& server) : PostgresProxy(server, "kelvane-proxy") {
    Start();
}

CuttingProxy::~CuttingProxy() {
    Stop();
}

std::unique_ptr<PostgresProxy::Connection> CuttingProxy::Accepted() {
    if (hasCut_ && refuseAfterCut_) return nullptr;
    return std::make_unique<Messages>();
}

bool CuttingProxy::Relay(Connection& connection, bool fromClient, std::string_view in,
                         std::string& out) {
    auto& link = static_cast<Messages&>(connection);
    return fromClient ? FromClient(link, in, out) : FromServer(link, in, out);
}

// The client's whole messages go on to the server, the COMMIT as the cut says.
bool CuttingProxy::FromClient(Messages& link, std::string_view in, std::string& out) {
    std::string& bytes = link.fromClient;
    bytes.append(in);
    std::size_t at = 0;
    for (;;) {
        const bool started = link.started;
        const std::size_t head = started ? 5 : 4;
        if (bytes.size() - at < head) break;
        const std::uint32_t length = BigEndian32(bytes, at + (started ? 1 : 0));
        const std::size_t total = (started ? 1 : 0) + length;
        if (length < 4 || bytes.size() - at < total) break;
        const std::string message = bytes.substr(at, total);
        if (!started) {
            // An SSL or GSS request is answered by one byte, then the startup message comes.
            const std::uint32_t code = BigEndian32(message, 4);
            link.started = code != 80877103 && code != 80877104;
        } else if (CarriesCommit(message[0], message) && cut_ != Cut::Never) {
            const Cut how = cut_.exchange(Cut::Never);
            hasCut_ = true;
            if (how == Cut::BeforeCommitReachesServer) {
                out.append(bytes, 0, at);
                return false;
            }
            link.withholding = true;
        }
        at += total;
    }
    out.append(bytes, 0, at);
    bytes.erase(0, at);
    return true;
}

// The server's messages go back to the client until the COMMIT has passed; then they are held
// back, and the connection breaks once the server has answered the COMMIT.
bool CuttingProxy::FromServer(Messages& link, std::string_view in, std::string& out) {
    std::string& bytes = link.fromServer;
    bytes.append(in);
    if (!link.started) {
        out += bytes;
        bytes.clear();
        return true;
    }
    std::size_t at = 0;
    while (bytes.size() - at >= 5) {
        const std::size_t total = 1 + BigEndian32(bytes, at + 1);
        if (bytes.size() - at < total) break;
        const char type = bytes[at];
        const bool withholding = link.withholding;
        if (withholding && type == 'E') return false;
        if (withholding && type == 'C') {
            const std::string tag = bytes.substr(at + 5, total - 6);
            if (tag == "COMMIT" || tag == "ROLLBACK") return false;
        }
        if (!withholding) out.append(bytes, at, total);
        at += total;
    }
    bytes.erase(0, at);
    return true;
}
