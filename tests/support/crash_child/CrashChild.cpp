// A second process for the robustness tests. It works a split on a reserves database the way the
// dialog does and can die by SIGKILL at a chosen point, so the test can look at what a crashed
// writer leaves behind; or it works the real dialog, as a second user beside the test's own.
//
//   kelvane-crash-child commit DB SOURCE YEAR COUNT [statement K | write M]
//     numbers COUNT new units of SOURCE for YEAR, prepares the working set, gives every new unit
//     a share and commits. "statement K": SIGKILL once K data-changing statements have run, before
//     the next one or the transaction's commit; K one past the last statement (the split's
//     2 * COUNT + 1 and, in a database that keeps the split history, its record's COUNT + 6) dies
//     right after the commit.
//     "write M": SIGKILL right after the M-th write, truncate or sync of any database file.
//     Prints "ids ..." and, when it lives to the end, "writes N" (the file operations it made).
//   kelvane-crash-child dialog DB SOURCE YEAR COUNT
//     opens the plug-in's dialog on SOURCE, picks the unit and YEAR, generates COUNT new units,
//     gives each a share and presses "入库", answering no to any question. Prints "ids ...", each
//     error box as "error ...", each question as "question ..." and "closed 1" when the dialog
//     closed. Exit code 0 when the split was stored.
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>

#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "platform/EventDispatch.h"
#include "split/Commit.h"
#include "split/Numbering.h"
#include "split/ShareComputation.h"
#include "split/WorkingSet.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"

namespace {

[[noreturn]] void Die() {
    std::fflush(stdout);
    std::raise(SIGKILL);
    std::abort();  // not reached
}

// --- Death after the M-th file operation: a VFS in front of the default one. -------------------

long g_killAtWrite = -1;
long g_writes = 0;

void CountWrite() {
    ++g_writes;
    if (g_writes == g_killAtWrite) Die();
}

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;  // lives right behind this struct, in the space SQLite allocated
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<CountingFile*>(file)->real;
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    const int rc = Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
    CountWrite();
    return rc;
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    const int rc = Real(f)->pMethods->xTruncate(Real(f), size);
    CountWrite();
    return rc;
}
int Sync(sqlite3_file* f, int flags) {
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    CountWrite();
    return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

const sqlite3_io_methods kCountingMethods = {
    .iVersion = 3,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Unlock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = ShmMap,
    .xShmLock = ShmLock,
    .xShmBarrier = ShmBarrier,
    .xShmUnmap = ShmUnmap,
    .xFetch = Fetch,
    .xUnfetch = Unfetch,
};

sqlite3_vfs g_countingVfs;
sqlite3_vfs* g_defaultVfs = nullptr;

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counting = reinterpret_cast<CountingFile*>(file);
    counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
    const int rc = g_defaultVfs->xOpen(g_defaultVfs, name, counting->real, flags, outFlags);
    counting->base.pMethods = counting->real->pMethods ? &kCountingMethods : nullptr;
    return rc;
}

void InstallCountingVfs() {
    g_defaultVfs = sqlite3_vfs_find(nullptr);
    if (!g_defaultVfs || g_defaultVfs->iVersion < 3) {
        std::fprintf(stderr, "no suitable default VFS\n");
        std::exit(2);
    }
    g_countingVfs = *g_defaultVfs;
    g_countingVfs.zName = "kelvane-counting";
    g_countingVfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_defaultVfs->szOsFile;
    g_countingVfs.xOpen = Open;
    g_countingVfs.pAppData = nullptr;
    sqlite3_vfs_register(&g_countingVfs, /*makeDflt=*/1);
}

// --- Death after the K-th statement: a host data module that counts. ---------------------------

class DyingHost : public Tdm_Data {
public:
    explicit DyingHost(long killAfter) : killAfter_(killAfter) {}
    void SqlCommand(const std::string& sql) override {
        MaybeDie();
        Tdm_Data::SqlCommand(sql);
        ++executed_;
    }
    void Commit() override {
        MaybeDie();
        Tdm_Data::Commit();
        ++executed_;
        MaybeDie();
    }

private:
    void MaybeDie() const {
        if (executed_ == killAfter_) Die();
    }
    long killAfter_;
    long executed_ = 0;
};

void PrintIds(const std::vector<std::string>& ids) {
    std::printf("ids");
    for (const std::string& id : ids) std::printf(" %s", id.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

int RunCommit(const std::string& db, const std::string& source, const std::string& year, int count,
              long killAfterStatement) {
    {
        DyingHost host(killAfterStatement);
        host.Connect(db);
        const std::int32_t contextNo = host.ContextRec()->QueryContextNo;
        platform::ClientDataSet cdsnew("cdsnew"), workingSet("cds_clientdata"),
            cdsmaindata("cdsmaindata");
        auto yearText = [&year] { return year; };
        std::vector<std::string> ids;
        split::SourceSnapshot snapshot;
        if (!split::NumberNewUnits(host, contextNo, cdsnew, source, yearText, count,
                                   [&ids](const std::string& id) { ids.push_back(id); }) ||
            !split::LoadWorkingSet(host, contextNo, cdsnew, workingSet, source, year, snapshot)) {
            std::fprintf(stderr, "the database gave no answer\n");
            return 1;
        }
        PrintIds(ids);
        // The old values the dialog's edits would show: those of the first source row.
        const auto& columns = split::OldValueColumns();
        std::vector<std::string> oldValues;
        for (const char* column : columns)
            oldValues.push_back(workingSet.FieldByName(column).AsString());
        split::AppendNewUnitRows(workingSet, std::to_string(count),
                                 [&ids](int k) { return ids.at(static_cast<std::size_t>(k)); });
        for (const std::string& id : ids) {
            workingSet.Locate("JSDY_ID", id);
            split::ComputeShare(workingSet, std::to_string(100 / count),
                                [&oldValues](int i) { return oldValues.at(i); });
        }
        // The crash tests want every statement sent: whatever the commit would ask is answered yes.
        split::CommitSplit(host, contextNo, cdsmaindata, workingSet, snapshot,
                           {source, ids, year, source}, [](const std::string&) { return true; });
    }
    // The connection is closed (and the log checkpointed) by now.
    std::printf("writes %ld\n", g_writes);
    return 0;
}

int RunDialog(int argc, char** argv, const std::string& db, const std::string& source,
              const std::string& year, int count) {
    QApplication app(argc, argv);
    MessageLog messages;
    // A second user who splits cleanly: a question about lost or doubled reserves is answered no.
    messages.answer = false;
    PlugInHost host(db);
    std::vector<std::string> ids;
    bool closed = false;
    host.Run(source, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText(QString::fromStdString(year)));
        d.Type("ed_num", QString::number(count));
        d.Click("btn_part");
        for (const QString& id : d.ListItems()) ids.push_back(id.toStdString());
        for (int i = 0; i < static_cast<int>(ids.size()); ++i)
            d.ComputeShare(i, QString::number(100 / count));
        d.Click("btn_ok");
        closed = !dialog.isVisible();
    });
    PrintIds(ids);
    for (const QString& error : messages.errors) std::printf("error %s\n", qPrintable(error));
    for (const QString& question : messages.questions)
        std::printf("question %s\n", qPrintable(QString(question).replace('\n', ' ')));
    std::printf("closed %d\n", closed ? 1 : 0);
    return closed && messages.errors.isEmpty() ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kelvane-crash-child commit DB SOURCE YEAR COUNT [statement K | write M]\n"
                 "       kelvane-crash-child dialog DB SOURCE YEAR COUNT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return Usage();
    const std::string mode = argv[1];
    const int count = std::atoi(argv[5]);
    if (count <= 0) return Usage();
    try {
        if (mode == "dialog" && argc == 6)
            return RunDialog(argc, argv, argv[2], argv[3], argv[4], count);
        if (mode != "commit" || (argc != 6 && argc != 8)) return Usage();
        long killAfterStatement = -1;
        if (argc == 8) {
            const std::string point = argv[6];
            const long at = std::atol(argv[7]);
            if (point == "statement") {
                killAfterStatement = at;
            } else if (point == "write") {
                g_killAtWrite = at;
            } else {
                return Usage();
            }
        }
        InstallCountingVfs();
        return RunCommit(argv[2], argv[3], argv[4], count, killAfterStatement);
    } catch (...) {
        std::fprintf(stderr, "%s\n",
                     platform::ExceptionMessage(std::current_exception()).toStdString().c_str());
        return 1;
    }
}
