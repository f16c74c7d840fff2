// The user's settings file the host writes for its recent list is one the host reads back: made
// under a umask that leaves group write on (002), it is still writable by its owner alone.
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "kelvane-host/HostSettings.h"

namespace {

TEST(RecentListModeTest, AFileMadeUnderAGroupWritableUmaskIsKeptFromOthersAndReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const mode_t umaskBefore = ::umask(002);
    RememberRecentDatabase("/data/reserves.db");
    ::umask(umaskBefore);
    const std::vector<std::string> recent = RecentDatabases();
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);

    struct stat status {};
    ASSERT_EQ(
        ::stat((dir.path() + "/kelvane-host/kelvane-host.conf").toUtf8().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u);
    EXPECT_EQ(recent, std::vector<std::string>{"/data/reserves.db"});
}

}  // namespace
