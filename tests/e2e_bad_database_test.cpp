// The plug-in on a database it cannot use: a file that is not SQLite, a reserves database that
// lacks a table, has two unit columns swapped, a damaged page or a second name, and a path that
// names a pipe, a socket, a folder or a device are refused with a message naming the path, before
// any dialog, and stay as they were; on a write-protected database
// the dialog works but the commit is rolled back with the database's reason and the file stays as
// it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "support/DamagedPage.h"
#include "support/NonRegularFiles.h"
#include "support/crash_child/DatabaseFile.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

const QString kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";

QByteArray FileBytes(const std::string& path) {
    if (!IsRegularFile(path)) return {};
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points the process's application server at path for as long as it lives, as a host whose data
// module connects on the first statement would have it.
class AppServerAt {
public:
    explicit AppServerAt(const std::string& path) {
        if (!dm_Server) {
            owned_ = std::make_unique<Tdm_Server>();
            dm_Server = owned_.get();
        }
        previous_ = dm_Server->AppServer();
        QString kept;
        dm_Server->svr_SetAppServer(QString::fromStdString(path), kept);
    }
    ~AppServerAt() {
        QString kept;
        if (dm_Server) dm_Server->svr_SetAppServer(previous_, kept);
    }

private:
    std::unique_ptr<Tdm_Server> owned_;
    QString previous_;
};

// The host objects with a data module that was never connected: the plug-in's first query makes
// it connect to the application server.
class LazyHost {
public:
    explicit LazyHost(const std::string& path) : server_(path), path_(path) {}
    Tdm_Data& Data() { return data_; }

    // LoadDllPlugIn for unitId; a dialog that should not have appeared is closed by a watchdog.
    int Run(const std::string& unitId, const std::function<void(QDialog&)>& script = nullptr) {
        context_.SetCurrentUnit(unitId);
        TStringList parameters{"AppServer=" + path_, "AppTitle=测试宿主"};
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            dialog->activateWindow();
            if (script) script(*dialog);
            if (dialog->isVisible()) dialog->done(QDialog::Rejected);
        });
        poll.start();
        return LoadPlugInEntry()(&application_, 0, 0, &parameters, &context_);
    }

private:
    AppServerAt server_;
    std::string path_;
    TApplication application_;
    Tdm_Data data_;
    THostContext context_{&data_};
};

class BadDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        arranged.AddField("ABCDE", "测试气田");
        arranged.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
        arranged.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "80"));
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    QStringList FolderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The plug-in called on path ends with an exception whose message names the path and holds
    // every one of reasons, before any dialog, and leaves the path and the folder as they were.
    void ExpectRefusedBeforeTheDialog(const std::string& path,
                                      const std::vector<const char*>& reasons) {
        const QByteArray before = FileBytes(path);
        const mode_t type = FileTypeAt(path);
        const QStringList entries = FolderEntries();
        std::vector<bool> sides;  // beside a path outside the folder too
        for (const char* side : kSideFiles)
            sides.push_back(QFile::exists(QString::fromStdString(path + side)));
        messages.errors.clear();

        LazyHost host(path);
        std::string message;
        try {
            host.Run("ABCDE_2007_005");
            ADD_FAILURE() << "the plug-in returned normally";
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(path), std::string::npos) << message;
        for (const char* reason : reasons)
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
        EXPECT_FALSE(host.Data().InTransaction());
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(FileTypeAt(path), type);
        EXPECT_EQ(FolderEntries(), entries) << "no journal or side file left";
        for (std::size_t i = 0; i < std::size(kSideFiles); ++i)
            EXPECT_EQ(QFile::exists(QString::fromStdString(path + kSideFiles[i])), sides[i])
                << kSideFiles[i];
    }
    static constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

    // The arranged rows in a file of their own, no connection left open on it.
    std::string CopyOfArranged(const char* name) {
        const std::string path = Path(name);
        QFile::remove(QString::fromStdString(path));
        arranged.Exec("VACUUM INTO '" + path + "'");
        return path;
    }

    QTemporaryDir dir;
    TestDatabase arranged;
    MessageLog messages;
};

struct UnusableFile {
    const char* name;
    std::function<void(const std::string& path, TestDatabase& arranged)> make;
    const char* reason;  // part of the message, beside the file's path
    const char* alsoSaid = nullptr;  // a further part, where the case has one
};

TEST_F(BadDatabaseTest, AnUnusableFileIsRefusedBeforeTheDialogAndStaysAsItWas) {
    const std::vector<UnusableFile> cases = {
        {"not SQLite",
         [](const std::string& path, TestDatabase&) {
             QFile file(QString::fromStdString(path));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(4096, 'x'));
         },
         "不是储量数据库"},
        {"a reserves database lacking a table",
         [](const std::string& path, TestDatabase& arranged) {
             arranged.Exec("VACUUM INTO '" + path + "'");
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "DROP TABLE AJCL43GA", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         },
         "缺少表 AJCL43GA"},
        {"a reserves database whose unit table has two columns swapped",
         [](const std::string& path, TestDatabase& arranged) {
             arranged.Exec("VACUUM INTO '" + path + "'");
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             for (const char* step : {"ALTER TABLE AJCL41A RENAME COLUMN JSDYJK TO SWAP_TMP",
                                      "ALTER TABLE AJCL41A RENAME COLUMN JSDYCW TO JSDYJK",
                                      "ALTER TABLE AJCL41A RENAME COLUMN SWAP_TMP TO JSDYCW"}) {
                 ASSERT_EQ(sqlite3_exec(db, step, nullptr, nullptr, nullptr), SQLITE_OK);
             }
             sqlite3_close(db);
         },
         "第 4 列应为 JSDYJK，实为 JSDYCW", "与储量数据库应有的结构不符"},
        {"a reserves database with a damaged page of AJCL43GA",
         [](const std::string& path, TestDatabase& arranged) {
             arranged.Exec("VACUUM INTO '" + path + "'");
             ASSERT_TRUE(DamageFirstCell(path, "AJCL43GA_JSDY_ID"));
             ASSERT_NE(DatabaseFile(path).IntegrityCheck(), "ok");
         },
         "已损坏"},
        {"a reserves database with a second name (a hard link)",
         [](const std::string& path, TestDatabase& arranged) {
             arranged.Exec("VACUUM INTO '" + path + "'");
             const std::string other =
                 std::filesystem::path(path).replace_filename("other-name.db").string();
             ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
         },
         "有 2 个名称（硬链接）"},
    };
    for (const UnusableFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("unusable.db");
        QFile::remove(QString::fromStdString(path));
        c.make(path, arranged);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(FileBytes(path).isEmpty());
        std::vector<const char*> reasons{c.reason};
        if (c.alsoSaid) reasons.push_back(c.alsoSaid);
        ExpectRefusedBeforeTheDialog(path, reasons);
        // A second name made by the case goes with it.
        QFile::remove(QString::fromStdString(Path("other-name.db")));
    }
    // Refused with stat() alone, before SQLite opens it: opening a pipe would wait for a writer.
    for (const NonRegularFile& c : NonRegularFiles()) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(dir.path().toStdString());
        ASSERT_FALSE(path.empty()) << "could not be made";
        ExpectRefusedBeforeTheDialog(path, {"不是普通的数据库文件", c.typeWords});
    }
}

struct WriteProtectedCase {
    const char* name;
    bool lazy;  // connected by the plug-in's first query rather than by the host
    bool wal;   // the file was in use by the host before (its journal mode is WAL)
};

TEST_F(BadDatabaseTest, OnAWriteProtectedFileTheCommitIsRolledBackAndTheFileStaysAsItWas) {
    const std::vector<WriteProtectedCase> cases = {
        {"connected by the host", false, false},
        {"connected by the first query", true, false},
        {"in WAL mode, connected by the host", false, true},
        {"in WAL mode, connected by the first query", true, true}};
    for (const WriteProtectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CopyOfArranged("protected.db");
        if (c.wal) SqliteReservesDatabase(path, ReservesDatabase::OpenMode::Existing);
        ASSERT_EQ(DatabaseFile(path).JournalMode(), c.wal ? "wal" : "delete");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        const QByteArray before = FileBytes(path);
        messages.errors.clear();

        QStringList listed;
        bool stayedOpen = false;
        auto script = [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            listed = d.ListItems();
            for (int i = 0; i < listed.size(); ++i) d.ComputeShare(i, "50");
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        };
        if (c.lazy) {
            LazyHost(path).Run("ABCDE_2007_005", script);
        } else {
            PlugInHost(path).Run("ABCDE_2007_005", script);
        }
        EXPECT_EQ(listed, QStringList({"ABCDE_2007_006", "ABCDE_2007_007"}));
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.errors.size(), 1);
        EXPECT_TRUE(messages.errors[0].startsWith(kRollbackPrefix))
            << messages.errors[0].toStdString();
        EXPECT_TRUE(messages.errors[0].contains("只读")) << messages.errors[0].toStdString();
        EXPECT_EQ(FileBytes(path), before);
        // A read-only connection leaves the log it opened, but never a frame in it.
        EXPECT_TRUE(FileBytes(path + "-wal").isEmpty());
        DatabaseFile file(path);
        EXPECT_EQ(file.IntegrityCheck(), "ok");
        EXPECT_EQ(file.Dump(), DatabaseFile(CopyOfArranged("reference.db")).Dump());
    }
}

}  // namespace
