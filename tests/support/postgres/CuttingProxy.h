#pragma once
// The network between the plug-in and the tests' PostgreSQL server, as a proxy that can break a
// connection at the moment a commit is most fragile: when the client's COMMIT has gone out and
// its answer has not come back.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "support/postgres/PostgresProxy.h"

class CuttingProxy : public PostgresProxy {
public:
    enum class Cut {
        Never,
        // The connection breaks before the client's COMMIT message reaches the server.
        BeforeCommitReachesServer,
        // The server gets the COMMIT and answers it; the connection breaks before the answer
        // reaches the client.
        AfterServerAnswersCommit,
    };

    // server: the connection text of the server to forward to (a unix socket or a TCP host).
    explicit CuttingProxy(const std::string& server);
    ~CuttingProxy() override;

    // The next COMMIT any connection sends is cut as given; once only.
    void CutAtNextCommit(Cut how) { cut_ = how; }
    // With refuse, every connection made after the cut is closed at once (a server out of
    // reach); connections before it carry on.
    void RefuseAfterCut(bool refuse) { refuseAfterCut_ = refuse; }
    bool HasCut() const { return hasCut_; }

private:
    struct Messages;
    std::unique_ptr<Connection> Accepted() override;
    bool Relay(Connection& connection, bool fromClient, std::string_view in,
               std::string& out) override;
    bool FromClient(Messages& link, std::string_view in, std::string& out);
    static bool FromServer(Messages& link, std::string_view in, std::string& out);

    std::atomic<Cut> cut_{Cut::Never};
    std::atomic<bool> refuseAfterCut_{false};
    std::atomic<bool> hasCut_{false};
};
