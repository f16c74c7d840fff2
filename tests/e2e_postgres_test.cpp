// Splits on a PostgreSQL server through the real plug-in and its dialog: the same splits store
// the same rows as on SQLite; several engineers at once; a server that goes away and comes back;
// a backend killed in the middle of the commit; a host that cannot reach its server.
#include <libpq-fe.h>

#include <QComboBox>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "database/postgres/PostgresReservesDatabase.h"
#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/CanonicalDump.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

const QString kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";

// The same rows on either engine: a field with units up to sequence 007 in 2007, two source
// units with one reserves row each (fractions, a NULL, a large and a small value).
template <class Database>
void ArrangeField(Database& db) {
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
        db.AddUnit(id, "ABCDE", "一'区");
    db.AddUnit("ABCDE_2006_020", "ABCDE");
    db.AddReserves(
        "ABCDE_2007_005", "ABCDE", "2007",
        {"100", "70.35", "1e-5", "NULL", "33.333333333333336", "12345678.9", "0", "-2.5", "1e125"});
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007",
                   {"10", "20", "30", "40", "50", "60", "70", "80", "90"});
}

void GenerateFor(DialogDriver& d, const char* year, const QString& count) {
    d.PickUnitNode();
    d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText(year));
    d.Type("ed_num", count);
    d.Click("btn_part");
}

// Two splits, one with a renamed new unit, as a user works them.
void RunSplits(const std::string& server, QStringList& errors) {
    MessageLog messages;
    {
        PlugInHost host(server);
        host.Run("ABCDE_2007_005", [](QDialog& dialog) {
            DialogDriver d(dialog);
            GenerateFor(d, "2007", "3");
            d.ComputeShare(0, "33");
            d.ComputeShare(1, "33");
            d.ComputeShare(2, "34");
            d.ClickListItem(1);
            d.Type("ed_new", "ABCDE_2007_077");
            d.Click("btn_edit");
            d.Click("btn_ok");
        });
    }
    {
        PlugInHost host(server);
        host.Run("ABCDE_2007_001", [](QDialog& dialog) {
            DialogDriver d(dialog);
            GenerateFor(d, "2007", "2");
            d.ComputeShare(0, "70");
            d.ComputeShare(1, "30");
            d.Click("btn_ok");
        });
    }
    errors = messages.errors;
}

TEST(PostgresSplitTest, TheSameSplitsStoreTheSameRowsOnSqliteAndPostgres) {
    TestDatabase sqlite;
    TestServerDatabase server;
    ArrangeField(sqlite);
    ArrangeField(server);
    ASSERT_EQ(CanonicalDump(server), CanonicalDump(sqlite.Path())) << "the same start";
    QStringList sqliteErrors, serverErrors;
    RunSplits(sqlite.Path(), sqliteErrors);
    RunSplits(server.Server(), serverErrors);
    EXPECT_TRUE(sqliteErrors.isEmpty()) << sqliteErrors.join("\n").toStdString();
    EXPECT_TRUE(serverErrors.isEmpty()) << serverErrors.join("\n").toStdString();
    const std::string dump = CanonicalDump(server);
    EXPECT_EQ(dump, CanonicalDump(sqlite.Path()));
    EXPECT_NE(dump.find("ABCDE_2007_077"), std::string::npos) << dump;
}

TEST(PostgresSplitTest, TheWholeDialogSplitsAUnitOnTheServer) {
    TestServerDatabase db;
    ArrangeField(db);
    MessageLog messages;
    PlugInHost host(db.Server());
    QStringList listed;
    bool closed = false;
    const int result = host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor(d, "2007", "2");
        listed = d.ListItems();
        d.ComputeShare(0, "50");
        EXPECT_EQ(d.Text("ed_dztj"), "5");
        d.ComputeShare(1, "50");
        d.Click("btn_ok");
        closed = !dialog.isVisible();
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009"}));
    EXPECT_EQ(
        db.Rows("SELECT JSDY_ID, YQT_ID, QKMC, CLLX FROM AJCL41A WHERE JSDY_ID > "
                "'ABCDE_2007_007' ORDER BY 1"),
        (std::vector<std::vector<std::string>>{{"ABCDE_2007_008", "ABCDE", "一'区", "类型D"},
                                               {"ABCDE_2007_009", "ABCDE", "一'区", "类型D"}}));
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, TJND, NXYDZCLTJ, TRQJJKCCL, BDQ_ID FROM AJCL43GA "
                      "WHERE BDQ_ID = 'ABCDE_2007_001' ORDER BY 1"),
              (std::vector<std::vector<std::string>>{
                  {"ABCDE_2007_008", "2007", "5", "45", "ABCDE_2007_001"},
                  {"ABCDE_2007_009", "2007", "5", "45", "ABCDE_2007_001"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_001'"), "0");
}

// A share the client can compute but no number column holds (150 % of 9E125 in every quantity): the
// commit is refused by the columns' range check on either engine, and the dialog says the same on
// both.
QString TooLargeShareMessage(const std::string& server) {
    MessageLog messages;
    PlugInHost host(server);
    host.Run("ABCDE_2007_007", [](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor(d, "2007", "1");
        d.ComputeShare(0, "150");
        d.Click("btn_ok");
        d.Click("btn_cancle");
    });
    return messages.errors.isEmpty() ? QString() : messages.errors.front();
}

TEST(PostgresSplitTest, AShareTooLargeToStoreIsRefusedInTheSameWordsOnBothEngines) {
    TestDatabase sqlite;
    TestServerDatabase server;
    ArrangeField(sqlite);
    ArrangeField(server);
    const std::vector<std::string> large(9, "9e125");
    sqlite.AddReserves("ABCDE_2007_007", "ABCDE", "2007", large);
    server.AddReserves("ABCDE_2007_007", "ABCDE", "2007", large);
    const std::string before = CanonicalDump(server);
    const QString onSqlite = TooLargeShareMessage(sqlite.Path());
    const QString onServer = TooLargeShareMessage(server.Server());
    const QString words =
        kRollbackPrefix +
        "写入新单元“ABCDE_2007_008”的储量时有一项储量超出了能"
        "存储的数值范围（绝对值须小于 1E126）。请检查新单元的储量。\n数据库的原始信息：";
    EXPECT_TRUE(onSqlite.startsWith(words)) << onSqlite.toStdString();
    EXPECT_TRUE(onServer.startsWith(words)) << onServer.toStdString();
    EXPECT_EQ(CanonicalDump(server), before) << "nothing written";
}

// One engineer's kelvane-pg-session: started, then told to commit once all have numbered.
struct Session {
    std::unique_ptr<QProcess> process;
    QString out;
    QStringList Lines(const QString& tag) const {
        QStringList found;
        for (const QString& line : out.split('\n'))
            if (line.startsWith(tag + ' ')) found << line.mid(tag.size() + 1);
        return found;
    }
};

// N engineers split N units of one field at once: all number the same new IDs before any
// commits; one commit wins, the others are rolled back whole, number again and store theirs.
TEST(PostgresConcurrencyTest, SessionsSplittingUnitsOfOneFieldNeverShareAnIdNorLoseReserves) {
    for (const int sessions : {2, 8}) {
        SCOPED_TRACE(std::to_string(sessions) + " sessions");
        TestServerDatabase db;
        db.AddField("ABCDE", "测试气田");
        std::vector<std::string> sources;
        for (int i = 0; i < sessions; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "ABCDE_2007_%03d", 101 + i);
            sources.push_back(id);
            db.AddUnit(id, "ABCDE");
            db.AddReserves(id, "ABCDE", "2007",
                           std::vector<std::string>(9, std::to_string(100 * (i + 1))));
        }
        const std::string totalsBefore = db.Scalar(
            "SELECT sum(NXYDZCLTJ) || '/' || sum(TRQJJKCCL) || '/' || count(DISTINCT TJND) FROM "
            "AJCL43GA");
        QTemporaryDir dir;
        const std::string go = dir.filePath("go").toStdString();
        std::vector<Session> running(sessions);
        for (int i = 0; i < sessions; ++i) {
            running[i].process = std::make_unique<QProcess>();
            running[i].process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
            running[i].process->start(
                KELVANE_PG_SESSION,
                {QString::fromStdString(db.Server()), QString::fromStdString(sources[i]), "2007",
                 "2", QString::fromStdString(go), QString::number(sessions)});
        }
        // Everybody has numbered before anybody commits.
        for (Session& s : running) {
            while (!s.out.contains("ids ") && s.process->state() != QProcess::NotRunning) {
                s.process->waitForReadyRead(100);
                s.out += QString::fromUtf8(s.process->readAllStandardOutput());
            }
        }
        std::ofstream(go).put('1');
        for (Session& s : running) {
            EXPECT_TRUE(s.process->waitForFinished(60000));
            s.out += QString::fromUtf8(s.process->readAllStandardOutput());
            EXPECT_EQ(s.process->exitCode(), 0)
                << s.out.toStdString() << s.process->readAllStandardError().toStdString();
        }

        int firstTimeWinners = 0;
        QStringList stored;
        for (const Session& s : running) {
            EXPECT_EQ(s.Lines("ids"), running[0].Lines("ids")) << "numbered before any commit";
            const QStringList errors = s.Lines("error");
            if (errors.isEmpty()) ++firstTimeWinners;
            for (const QString& error : errors) {
                EXPECT_TRUE(error.startsWith(kRollbackPrefix)) << error.toStdString();
                EXPECT_TRUE(error.contains("ABCDE_2007_1"))
                    << "names the taken ID: " << error.toStdString();
                // The same words as on SQLite, though the server reports the insert's failure
                // only at the read that follows it.
                EXPECT_TRUE(error.startsWith(kRollbackPrefix + "新单元“ABCDE_2007_1"))
                    << error.toStdString();
                EXPECT_TRUE(error.contains("”已存在（可能是其他用户刚刚入库了同一编号）"))
                    << error.toStdString();
            }
            for (const QString& line : s.Lines("stored")) stored << line.split(' ');
        }
        EXPECT_EQ(firstTimeWinners, 1);
        EXPECT_EQ(stored.size(), 2 * sessions);
        EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), stored.size())
            << "no ID stored twice";
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A"), std::to_string(3 * sessions));
        // Every source's reserves now live in its two new units, to the last digit.
        for (int i = 0; i < sessions; ++i) {
            EXPECT_EQ(
                db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = '" + sources[i] + "'"),
                "0");
            EXPECT_EQ(db.Scalar("SELECT count(*) || '/' || sum(NXYDZCLTJ) FROM AJCL43GA WHERE "
                                "BDQ_ID = '" +
                                sources[i] + "'"),
                      "2/" + std::to_string(100 * (i + 1)));
        }
        EXPECT_EQ(db.Scalar("SELECT sum(NXYDZCLTJ) || '/' || sum(TRQJJKCCL) || '/' || "
                            "count(DISTINCT TJND) FROM AJCL43GA"),
                  totalsBefore);
        // Each stored split has its own record, numbered without a gap or a collision, though
        // the commits ran at once; the rolled-back ones left none.
        const std::string n = std::to_string(sessions);
        EXPECT_EQ(db.Scalar("SELECT count(*) || '/' || count(DISTINCT CFJL_ID) || '/' || "
                            "count(DISTINCT JSDY_ID) || '/' || max(CFJL_ID) FROM AJCL49A"),
                  n + "/" + n + "/" + n + "/" + n);
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49B"), std::to_string(2 * sessions));
    }
}

// A host data module that, right before its commit's COMMIT, lets another engineer's session
// commit a split of the same source and waits until that session has finished or is waiting for
// a lock; then commits.
class OtherUserBeforeCommitHost : public Tdm_Data {
public:
    std::string server;
    std::string go;
    QProcess* other = nullptr;
    void Commit() override {
        if (!go.empty()) {
            std::ofstream(go).put('1');
            go.clear();
            PGconn* watch = PQconnectdb(server.c_str());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < until && !other->waitForFinished(20)) {
                PGresult* waiting = PQexec(watch,
                                           "SELECT count(*) FROM pg_stat_activity WHERE datname ="
                                           " current_database() AND wait_event_type = 'Lock'");
                const bool blocked = std::string(PQgetvalue(waiting, 0, 0)) != "0";
                PQclear(waiting);
                if (blocked) break;
            }
            PQfinish(watch);
        }
        Tdm_Data::Commit();
    }
};

// Two engineers commit splits of the same source unit at the same moment, each for another year
// so that their new IDs differ: under READ COMMITTED neither sees the other's uncommitted rows.
// The one who commits first stores; the other's re-read of the source sees that split and is
// refused, with or without the unit picked (without it the commit deletes no row, so no row lock
// would ever make the two meet). The source's lineage holds one split only.
TEST(PostgresConcurrencyTest, TwoCommitsOfOneSourceAtOnceStoreTheFirstAndRefuseTheSecond) {
    for (const bool pick : {true, false}) {
        SCOPED_TRACE(pick ? "unit picked" : "no unit picked");
        TestServerDatabase db;
        db.AddField("ABCDE", "测试气田");
        const std::string source = "ABCDE_2007_005";
        db.AddUnit("ABCDE_2007_001", "ABCDE");
        db.AddUnit(source, "ABCDE");
        db.AddReserves(source, "ABCDE", "2007", std::vector<std::string>(9, "100"));
        db.AddReserves(source, "ABCDE", "2006", std::vector<std::string>(9, "60"));

        QTemporaryDir dir;
        const std::string go = dir.filePath("go").toStdString();
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELVANE_BUSY_TIMEOUT_MS", "30000");  // waits out the first commit
        other.setProcessEnvironment(environment);
        QStringList arguments = {QString::fromStdString(db.Server()),
                                 QString::fromStdString(source),
                                 "2006",
                                 "2",
                                 QString::fromStdString(go),
                                 "1"};
        if (!pick) arguments << "nopick";
        other.start(KELVANE_PG_SESSION, arguments);
        QString otherOut;
        while (!otherOut.contains("ids ") && other.state() != QProcess::NotRunning) {
            other.waitForReadyRead(100);
            otherOut += QString::fromUtf8(other.readAllStandardOutput());
        }

        auto data = std::make_unique<OtherUserBeforeCommitHost>();
        data->server = db.Server();
        data->go = go;
        data->other = &other;
        MessageLog messages;
        bool closed = false;
        {
            PlugInHost host(db.Server(), std::move(data));
            host.Run(source, [&](QDialog& dialog) {
                DialogDriver d(dialog);
                if (pick) d.PickUnitNode();
                d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
                d.Type("ed_num", "2");
                d.Click("btn_part");
                d.ComputeShare(0, "50");
                d.ComputeShare(1, "50");
                d.Click("btn_ok");
                closed = !dialog.isVisible();
            });
        }
        ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(60000));
        otherOut += QString::fromUtf8(other.readAllStandardOutput());
        EXPECT_TRUE(closed) << messages.errors.join("\n").toStdString();
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
        EXPECT_EQ(other.exitCode(), 1)
            << "the second commit was refused: " << otherOut.toStdString();
        EXPECT_TRUE(otherOut.contains("已被其他用户修改或拆分")) << otherOut.toStdString();
        EXPECT_FALSE(otherOut.contains("stored ")) << otherOut.toStdString();

        EXPECT_EQ(
            db.Rows("SELECT JSDY_ID FROM AJCL41A ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"ABCDE_2007_001"}, {"ABCDE_2007_005"}, {"ABCDE_2007_006"}, {"ABCDE_2007_007"}}));
        EXPECT_EQ(
            db.Scalar("SELECT count(*) || '/' || sum(NXYDZCLTJ) || '/' || sum(TRQJJKCCL) FROM "
                      "AJCL43GA WHERE BDQ_ID = '" +
                      source + "'"),
            "2/100/100")
            << "one split in the source's lineage";
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = '" + source + "'"),
                  pick ? "0" : "2");
    }
}

// The server is stopped and started again while the dialog is open: the action in between says
// the connection is gone, the dialog stays, and the next action reconnects and stores the split.
TEST(PostgresFaultTest, AServerRestartedWhileTheDialogIsOpenIsReportedAndThenReconnected) {
    TestPostgresCluster cluster(MakeClusterFolder());
    PGconn* admin = PQconnectdb(cluster.ConnectionText().c_str());
    PQclear(PQexec(admin, "CREATE DATABASE reserves"));
    PQfinish(admin);
    const std::string server = cluster.ConnectionText("reserves");
    OpenReservesDatabase(server, ReservesDatabase::OpenMode::CreateEmpty);
    {
        auto db = OpenReservesDatabase(server, ReservesDatabase::OpenMode::Existing);
        db->Execute("Insert into AJCL40 values('ABCDE','测试气田')");
        db->Execute("Insert into AJCL43OA(YQT_ID,TJND) values('ABCDE','2007')");
        db->Execute(
            "Insert into AJCL41A values('ABCDE_2007_005','ABCDE','一区','','','','','','','')");
        db->Execute(
            "Insert into AJCL43GA values('ABCDE_2007_005','ABCDE','2007','100','100','100',"
            "'100','100','100','100','100','100','')");
    }
    MessageLog messages;
    PlugInHost host(server);
    bool stayedOpen = false, closed = false;
    QStringList whileDown, afterRestart;
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor(d, "2007", "2");
        cluster.Stop();
        cluster.Start();
        d.Click("btn_part");
        whileDown = messages.errors;
        stayedOpen = dialog.isVisible();
        d.Click("btn_part");
        afterRestart = d.ListItems();
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "50");
        d.Click("btn_ok");
        closed = !dialog.isVisible();
    });
    EXPECT_FALSE(host.WatchdogFired());
    ASSERT_EQ(whileDown.size(), 1) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(whileDown[0].contains("与数据库服务器的连接已断开")) << whileDown[0].toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(afterRestart, QStringList({"ABCDE_2007_006", "ABCDE_2007_007"}));
    EXPECT_TRUE(closed);
    EXPECT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
    auto db = OpenReservesDatabase(server, ReservesDatabase::OpenMode::Existing);
    EXPECT_NE(db->QueryPacket("Select JSDY_ID from AJCL43GA where BDQ_ID='ABCDE_2007_005'")
                  .find("ABCDE_2007_007"),
              std::string::npos);
}

// A host data module whose session's backend is killed from another session once the commit has
// sent a chosen number of its statements.
class BackendKillingHost : public Tdm_Data {
public:
    std::string server;
    int killAfter = 0;  // 0: never
    void SqlCommand(const std::string& sql) override {
        Tdm_Data::SqlCommand(sql);
        if (++sent_ != killAfter) return;
        const int pid = dynamic_cast<PostgresReservesDatabase&>(Database()).BackendPid();
        PGconn* admin = PQconnectdb(server.c_str());
        PQclear(PQexec(
            admin, ("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 10000)").c_str()));
        PQfinish(admin);
    }
    void Reset() {
        sent_ = 0;
        killAfter = 0;
    }

private:
    int sent_ = 0;
};

TEST(PostgresFaultTest, ABackendKilledDuringTheCommitLeavesNothingAndPressingAgainStores) {
    TestServerDatabase db;
    ArrangeField(db);
    const std::string before = CanonicalDump(db);
    auto data = std::make_unique<BackendKillingHost>();
    BackendKillingHost* killing = data.get();
    killing->server = db.Server();
    killing->killAfter = 4;  // three unit inserts and the first reserves insert
    MessageLog messages;
    PlugInHost host(db.Server(), std::move(data));
    std::string afterKill;
    bool stayedOpen = false, closed = false;
    host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        GenerateFor(d, "2007", "3");
        for (int i = 0; i < 3; ++i) d.ComputeShare(i, i == 2 ? "34" : "33");
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        afterKill = CanonicalDump(db);
        killing->Reset();
        d.Click("btn_ok");
        closed = !dialog.isVisible();
    });
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(afterKill, before) << "nothing half-written";
    ASSERT_GE(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(kRollbackPrefix)) << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains("连接")) << messages.errors[0].toStdString();
    EXPECT_TRUE(closed) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_001'"), "3");
}

// The host's exit code and everything it printed, with PGPASSWORD set when password is given.
struct ServerHostRun {
    int exitCode;
    std::string err;
};

ServerHostRun RunHost(const QStringList& arguments, const QString& password = QString()) {
    const HostRun run = RunHostWith(arguments, [&password](QProcessEnvironment& env) {
        if (!password.isEmpty()) env.insert("PGPASSWORD", password);
    });
    return {run.exitCode, (run.err + run.out).toStdString()};
}

// The demo host on a server it cannot use: a clear message and exit code 1, no password shown.
TEST(PostgresFaultTest, TheHostRefusesAServerItCannotUseWithoutShowingThePassword) {
    TestPostgresCluster cluster(MakeClusterFolder());
    const std::string role = TestPostgresCluster::kPasswordRole;
    const QString withPassword = QString::fromStdString(
        "postgresql://" + role + ":Wrong-Pass-3@/postgres?host=" + cluster.Folder());
    const QString withoutPassword =
        QString::fromStdString("host=" + cluster.Folder() + " user=" + role + " dbname=postgres");
    const QString noServer = QString::fromStdString("host=" + cluster.Folder() + "/none dbname=x");
    struct Case {
        const char* name;
        QStringList arguments;
        QString pgPassword;
        const char* secret;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a wrong password in the URI",
         {"--db", withPassword, "--unit", "X"},
         "",
         "Wrong-Pass-3",
         "无法连接到数据库服务器"},
        {"a wrong PGPASSWORD",
         {"--db", withoutPassword},
         "Wrong-Pass-4",
         "Wrong-Pass-4",
         "无法连接到数据库服务器"},
        {"no server", {"--db", noServer}, "", "", "无法连接到数据库服务器"},
        {"a text libpq cannot read",
         {"--db", "host=x password='Wrong-Pass-5"},
         "",
         "Wrong-Pass-5",
         "连接字符串无法解析"},
        {"create on an unreachable server",
         {"--create-db", withPassword},
         "",
         "Wrong-Pass-3",
         "无法连接到数据库服务器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerHostRun run = RunHost(c.arguments, c.pgPassword);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (*c.secret) {
            EXPECT_EQ(run.err.find(c.secret), std::string::npos) << run.err;
        }
    }
}

}  // namespace
