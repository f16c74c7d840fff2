#pragma once
// The small reserves database the reason and approval tests split in, on a file or on the test
// server alike: field ABCDE, its unit ABCDE_2007_001 and the source ABCDE_2007_005 with 100 of
// each quantity for 2007; the host's commands run on it; a 60/40 split of the source through the
// real dialog.
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

inline constexpr const char* kSource = "ABCDE_2007_005";

template <class Database>
void Arrange(Database& db) {
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", kSource}) db.AddUnit(id, "ABCDE", "一区");
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "100"));
}

inline std::string Where(TestDatabase& db) {
    return db.Path();
}
inline std::string Where(TestServerDatabase& db) {
    return db.Server();
}

inline HostRun Host(const std::string& where, const QStringList& more) {
    return RunHost(QStringList{"--db", QString::fromStdString(where)} + more);
}

// The 60/40 split through the dialog at where, its boxes in messages and the reason box answered
// with reason (nullopt: cancelled); whether the dialog stayed open after "入库" (then "返回" closes
// it).
inline bool SplitSixtyForty(const std::string& where, MessageLog& messages,
                            std::optional<QString> reason = std::nullopt) {
    messages.reason = std::move(reason);
    PlugInHost host(where);
    bool stayedOpen = false;
    host.Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "60");
        d.ComputeShare(1, "40");
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        if (stayedOpen) d.Click("btn_cancle");
    });
    return stayedOpen;
}
