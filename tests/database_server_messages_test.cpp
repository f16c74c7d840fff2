// What the host shows of a server's failure: libpq's several lines as one, and the password of a
// connection text hidden where it stands as a password, never a user name or word that equals it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "database/ServerText.h"
#include "database/postgres/PostgresConnectionText.h"
#include "database/postgres/PostgresMessageText.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/FailureOf.h"

namespace {

using database::DatabaseError;
using database::postgres::OneLine;
using database::postgres::Scrubbed;

// The name is printed with a failed comparison and plays no part in it.
struct LineCase {
    const char* name;
    const char* text;
    const char* line;
};

// A line end becomes "; ", except after a colon, where a single space leads on:
// "failed:\n\tdetail" gives "failed: detail". Runs of blanks and tabs shrink to one space, and
// empty lines and the final newline leave no separator, so "\n\nfirst\n\n\nsecond\n" gives "first;
// second".
TEST(ServerMessageTextTest, LibpqsLinesBecomeOneCleanLine) {
    const std::vector<LineCase> cases = {
        {"one line kept", "server closed the connection", "server closed the connection"},
        {"trailing newline", "no such database\n", "no such database"},
        {"hint on a tab-indented line",
         "connection to server on socket \"/s/.s.PGSQL.5432\" failed: No such file or directory\n"
         "\tIs the server running locally and accepting connections on that socket?\n",
         "connection to server on socket \"/s/.s.PGSQL.5432\" failed: No such file or directory; "
         "Is the server running locally and accepting connections on that socket?"},
        {"one line per host tried",
         "connection to server on socket \"/a/.s.PGSQL.5432\" failed: server is in hot standby "
         "mode\nconnection to server on socket \"/b/.s.PGSQL.5432\" failed: Connection refused\n",
         "connection to server on socket \"/a/.s.PGSQL.5432\" failed: server is in hot standby "
         "mode; connection to server on socket \"/b/.s.PGSQL.5432\" failed: Connection refused"},
        {"runs of blanks", "FATAL:  database \"r\"\t does not exist", "FATAL: database \"r\" does "
                                                                      "not exist"},
        {"a colon leads on", "failed:\n\tdetail", "failed: detail"},
        {"empty lines dropped", "\n\nfirst\n\n\nsecond\n", "first; second"},
        {"nothing", "", ""},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const LineCase& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.name;
}

// The connection text is an input of its own, because a message may quote it whole and then has to
// show it in its display form.
struct MaskCase {
    const char* name;
    const char* message;
    const char* connection;  // the connection text the message is about
    const char* shown;
};

// Hiding goes by position, not by value. The connection text quoted whole is replaced by its
// display form, which drops the password and puts the host last. Elsewhere the value after
// password= or sslpassword=, or between the colon and @ of a URI, becomes ***; a quoted value such
// as 'a b\'c' goes as one piece, with its blank and escaped quote. The bare word password has no
// value to hide, and mypassword is a different keyword.
TEST(ServerMessageTextTest, APasswordIsHiddenWhereItStandsAndNowhereElse) {
    const std::vector<MaskCase> cases = {
        {"user name equal to the password stays",
         "password authentication failed for user \"engineer\"",
         "host=/s user=engineer password=engineer dbname=r",
         "password authentication failed for user \"engineer\""},
        {"the quoted text shows without its password",
         "cannot use host=/s user=engineer password=engineer dbname=r",
         "host=/s user=engineer password=engineer dbname=r",
         "cannot use user=engineer dbname=r host=/s"},
        {"a password parameter in the message", "bad options: password = 'a b\\'c' sslmode=x",
         "host=/s", "bad options: password = *** sslmode=x"},
        {"sslpassword", "given sslpassword=Key-9 here", "host=/s", "given sslpassword=*** here"},
        {"a URI's password", "at postgresql://engineer:engineer@db:5432/r failed",
         "host=/s", "at postgresql://engineer:***@db:5432/r failed"},
        {"a URI query's password", "at postgres://db/r?password=engineer&user=engineer failed",
         "host=/s", "at postgres://db/r?password=***&user=engineer failed"},
        {"the word password alone", "password authentication failed", "password=p",
         "password authentication failed"},
        {"a keyword ending in password is not one", "mypassword=abc", "host=/s", "mypassword=abc"},
        {"no password anywhere", "could not connect", "host=/s", "could not connect"},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(Scrubbed(c.message, c.connection), c.shown) << c.name;
}

// Holds just the host list as the expected part; the loop checks what both texts have in common.
struct ShownCase {
    const char* text;
    const char* shown;
};

// Lists of hosts and ports, as a failover text gives them, come through whole; the password
// goes.
TEST(ServerMessageTextTest, AMultiHostTextShowsItsHostsAndNotItsPassword) {
    const std::vector<ShownCase> cases = {
        {"host=/a,/b port=5432,5433 target_session_attrs=read-write password=engineer user=engineer",
         "host=/a,/b"},
        {"postgresql://engineer:engineer@h1:5432,h2:5433/r?target_session_attrs=read-write",
         "host=h1,h2"},
    };
    // Looks for parts instead of comparing whole texts, so the order of the parameters is free.
    // The password equals the user name, so its value may rightly appear; what must be missing is
    // the keyword password.
    for (const ShownCase& c : cases) {
        const std::string shown = database::ServerForDisplay(c.text);
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_NE(shown.find("target_session_attrs=read-write"), std::string::npos) << shown;
        EXPECT_NE(shown.find("user=engineer"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("password"), std::string::npos) << shown;
    }
}

// Two hosts, neither running: the message names both on one line.
TEST(ServerMessageTextTest, AFailedConnectionToSeveralHostsIsOneLine) {
    // libpq takes a host that begins with a slash as a socket folder and looks in it for a file
    // named .s.PGSQL and the port. No server was started in either folder, so both attempts fail
    // and each adds its own line to the message.
    const std::string first = MakeClusterFolder(), second = MakeClusterFolder();
    const auto failure = FailureOf([&] {
        OpenReservesDatabase("host=" + first + "," + second + " dbname=r",
                             ReservesDatabase::OpenMode::Existing);
    });
    ASSERT_TRUE(failure);
    const std::string message = failure->what();
    // The raw text has line ends between the attempts; none of them, and no tab, may be left.
    EXPECT_EQ(message.find_first_of("\n\t"), std::string::npos) << message;
    // Both folders must be named, which shows that joining the lines did not drop the first or the
    // last attempt.
    EXPECT_NE(message.find(first + "/.s.PGSQL"), std::string::npos) << message;
    EXPECT_NE(message.find(second + "/.s.PGSQL"), std::string::npos) << message;
    std::filesystem::remove_all(first);
    std::filesystem::remove_all(second);
}

// A wrong password that equals the user name, in the text and through PGPASSWORD: the refusal
// names the user, and a password given in the text appears nowhere.
TEST(PostgresServerMessageTest, AWrongPasswordEqualToTheUserNameLeavesTheUserNamed) {
    // The cluster lives to the end of the test and serves both rounds of the loop.
    TestPostgresCluster cluster(MakeClusterFolder());
    const std::string user = TestPostgresCluster::kPasswordRole;
    const std::string base = "host=" + cluster.Folder() + " dbname=postgres user=" + user;
    // The server puts the role name in double quotes, so the search below includes them.
    const std::string said = "\"" + user + "\"";
    // The first round gives the password in the connection text, the second leaves it out of the
    // text and sets the environment variable.
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "PGPASSWORD" : "password=");
        // libpq falls back on PGPASSWORD only when the text gives no password, which is why this
        // round connects with base alone.
        if (fromEnvironment) setenv("PGPASSWORD", user.c_str(), 1);
        const auto failure = FailureOf([&] {
            OpenReservesDatabase(fromEnvironment ? base : base + " password=" + user,
                                 ReservesDatabase::OpenMode::Existing);
        });
        // Removed right after the attempt and before the first ASSERT can leave the test, so no
        // later connection in this process picks it up.
        unsetenv("PGPASSWORD");
        ASSERT_TRUE(failure);
        const std::string message = failure->what();
        // The name equals the password, so hiding by value would blank it out here.
        EXPECT_NE(message.find("for user " + said), std::string::npos) << message;
        // The refusal holds no password parameter, so nothing in it should have been masked.
        EXPECT_EQ(message.find("***"), std::string::npos) << message;
        EXPECT_EQ(message.find("password=" + user), std::string::npos) << message;
        EXPECT_EQ(message.find_first_of("\n\t"), std::string::npos) << message;
    }
}

}  // namespace
