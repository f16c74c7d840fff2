// A computed value wider than its edit, through the real dialog on a real database file: the edit
// shows the value's start, so a negative share's minus sign is in sight.
#include <QComboBox>
#include <QLineEdit>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

TEST(NarrowValueEdit, ShowsTheMinusSignOfANegativeShare) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                   std::vector<std::string>(9, "123456789.123456"));
    MessageLog messages;
    PlugInHost host(db.Path());
    QStringList notShowingTheirStart;
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", "2");
        d.Click("btn_part");
        d.ComputeShare(0, "-37");
        for (const char* name : {"ed_dzzl", "ed_jstj", "ed_jsrjq", "ed_jjzl", "ed_dztj"}) {
            QLineEdit* edit = d.Edit(name);
            const bool wider =
                edit->fontMetrics().horizontalAdvance(edit->text()) > edit->contentsRect().width();
            // A line edit scrolls to keep its cursor in sight: at 0, the start shows.
            if (!edit->text().startsWith('-') || !wider || edit->cursorPosition() != 0)
                notShowingTheirStart << QStringLiteral("%1 “%2” at %3")
                                            .arg(name, edit->text())
                                            .arg(edit->cursorPosition());
        }
        d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(notShowingTheirStart.isEmpty()) << notShowingTheirStart.join("; ").toStdString();
}

}  // namespace
