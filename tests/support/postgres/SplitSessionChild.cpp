// kelvane-pg-session: one engineer among several on the same reserves server, for the concurrency
// tests. It opens the plug-in's dialog on SOURCE, numbers COUNT new units for YEAR, prints
// "ids ...", gives each new unit a share and waits until the file GO exists, so that every
// session has numbered before any commits. Then it presses "入库"; when that is refused it prints
// "error ..." and numbers and commits again, up to ROUNDS times in all. Prints "stored ..." with
// the IDs it stored and "closed 1" when the dialog closed; exit code 0 when the split was stored.
// A seventh argument "nopick" leaves the unit unpicked in the tree (the commit then deletes no
// reserves row; its question is answered yes).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <QApplication>
#include <QComboBox>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"

namespace {

void PrintLine(const char* tag, const QStringList& ids) {
    std::printf("%s %s\n", tag, qPrintable(ids.join(' ')));
    std::fflush(stdout);
}

void GiveShares(DialogDriver& d, int count) {
    for (int i = 0; i < d.ListItems().size(); ++i) d.ComputeShare(i, QString::number(100 / count));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7 && !(argc == 8 && std::string(argv[7]) == "nopick")) {
        std::fprintf(stderr,
                     "usage: kelvane-pg-session SERVER SOURCE YEAR COUNT GO ROUNDS [nopick]\n");
        return 2;
    }
    const std::string server = argv[1], source = argv[2], year = argv[3], go = argv[5];
    const int count = std::atoi(argv[4]), rounds = std::atoi(argv[6]);
    const bool pick = argc == 7;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    MessageLog messages;
    PlugInHost host(server);
    bool closed = false;
    host.Run(source, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        if (pick) d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText(QString::fromStdString(year)));
        d.Type("ed_num", QString::number(count));
        d.Click("btn_part");
        PrintLine("ids", d.ListItems());
        GiveShares(d, count);
        while (!std::filesystem::exists(go))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int round = 0; round < rounds && !closed; ++round) {
            if (round > 0) {
                d.Click("btn_part");
                GiveShares(d, count);
            }
            const QStringList ids = d.ListItems();
            const int errorsBefore = messages.errors.size();
            d.Click("btn_ok");
            closed = !dialog.isVisible();
            for (int i = errorsBefore; i < messages.errors.size(); ++i)
                std::printf("error %s\n",
                            qPrintable(QString(messages.errors[i]).replace('\n', ' ')));
            if (closed) PrintLine("stored", ids);
        }
    });
    std::printf("closed %d\n", closed ? 1 : 0);
    return closed ? 0 : 1;
}
