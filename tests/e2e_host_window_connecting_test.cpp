// Connecting the main window to a server that is slow to answer or does not: the window says it
// is connecting, shows the wait cursor and a box to cancel the wait; a failure box names the
// server once and says why in Chinese, with libpq's own words after.
#include <cstdlib>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>

#include "kelvane-host/CancellableWait.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// A TCP port on the loopback that takes connections and never answers (listening, never
// accepting: the system completes the handshake, no server speaks), or, closed, refuses them.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback port";
        port_ = ntohs(address.sin_port);
        if (listening) {
            ::listen(socket_, 8);
        } else {
            ::close(socket_);
            socket_ = -1;
        }
    }
    ~LoopbackPort() {
        if (socket_ >= 0) ::close(socket_);
    }
    std::string Server(int timeoutSeconds) const {
        return "host=127.0.0.1 port=" + std::to_string(port_) +
               " dbname=reserves connect_timeout=" + std::to_string(timeoutSeconds);
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

class ConnectingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
        host = std::make_unique<HostSession>(db.Path(), "储量计算单元拆分演示");
        window = std::make_unique<HostWindow>(*host, module);
        window->show();
    }
    void TearDown() override { SetWaitBoxHook(nullptr); }

    TestDatabase db;
    MessageLog messages;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    std::unique_ptr<HostSession> host;
    std::unique_ptr<HostWindow> window;
};

TEST_F(ConnectingTest, ASilentServerCanBeGivenUpWhileTheWindowSaysItIsConnecting) {
    const LoopbackPort silent(true);
    const std::string server = silent.Server(300);
    struct Seen {
        bool box = false;
        QString text;
        bool modal = false;
        bool waitCursor = false;
        QString status;
    } seen;
    SetWaitBoxHook([&](QWidget& box) {
        seen.box = true;
        if (auto* label = box.findChild<QLabel*>()) seen.text = label->text();
        seen.modal = box.isModal();
        seen.waitCursor = QApplication::overrideCursor() &&
                          QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        seen.status = window->StatusText();
        for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
            if (button->text() == "取消") button->click();
    });
    // Should the box never stand, the wait is still ended.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(widget)) box->cancel();
    });
    watchdog.start(60000);

    EXPECT_FALSE(window->OpenDatabase(server));
    EXPECT_TRUE(watchdog.isActive()) << "the box was not there to cancel";
    EXPECT_TRUE(seen.box);
    EXPECT_TRUE(seen.text.startsWith("正在连接 ")) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("127.0.0.1")) << seen.text.toStdString();
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_TRUE(seen.status.contains("正在连接 ")) << seen.status.toStdString();
    // Given up: no failure box, the database in use stays, the cursor is the user's again.
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(host->DatabasePath(), db.Path());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->StatusText().contains("已取消连接")) << window->StatusText().toStdString();
}

struct FailureCase {
    const char* name;
    bool listening;  // a server that takes the connection and never answers; else none there
    const char* reason;
};

class ConnectionFailureTest : public ConnectingTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectionFailureTest, NamesTheServerOnceAndSaysWhyInChinese) {
    const LoopbackPort port(GetParam().listening);
    EXPECT_FALSE(window->OpenDatabase(port.Server(2)));
    ASSERT_EQ(messages.errors.size(), 1);
    const QString message = messages.errors[0];
    // Named once by us (libpq's own words name the host and port again, as libpq has them).
    EXPECT_EQ(message.count("dbname=reserves"), 1) << message.toStdString();
    EXPECT_TRUE(message.startsWith("无法打开数据库：\n无法连接到数据库服务器“"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QString("：") + GetParam().reason + "（libpq："))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("）")) << message.toStdString();
    EXPECT_EQ(host->DatabasePath(), db.Path());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ConnectionFailureTest,
    ::testing::Values(FailureCase{"NoServer", false, "服务器无法到达，或不接受这个连接"},
                      FailureCase{"SilentServer", true, "服务器在 2 秒内没有应答"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
