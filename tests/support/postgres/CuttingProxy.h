#pragma once
// The network between the plug-in and the tests' PostgreSQL server, as a proxy on a unix socket
// of its own that can break a connection at the moment a commit is most fragile: when the
// client's COMMIT has gone out and its answer has not come back.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class CuttingProxy {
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
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // The same connection text, reaching the server through the proxy.
    const std::string& Server() const { return through_; }

    // The next COMMIT any connection sends is cut as given; once only.
    void CutAtNextCommit(Cut how) { cut_ = how; }
    // With refuse, every connection made after the cut is closed at once (a server out of
    // reach); connections before it carry on.
    void RefuseAfterCut(bool refuse) { refuseAfterCut_ = refuse; }
    bool HasCut() const { return hasCut_; }

private:
    struct Link;
    void Run();

    std::string folder_;
    std::string through_;
    std::string target_;  // a unix socket path, or host:port
    bool targetIsUnix_ = true;
    std::string targetHost_, targetPort_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<Cut> cut_{Cut::Never};
    std::atomic<bool> refuseAfterCut_{false};
    std::atomic<bool> hasCut_{false};
    std::thread thread_;
};
