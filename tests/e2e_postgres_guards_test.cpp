// The guards of a split on a PostgreSQL server, through the real plug-in and its dialog: look-alike
// functions planted in public change nothing the split numbers or stores.
#include <libpq-fe.h>

#include <QComboBox>

#include <ctime>
#include <string>
#include <vector>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/postgres/PlantedLookAlikes.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A field with units up to sequence 007 of 2007 and a source unit with one reserves row.
void ArrangeField(TestServerDatabase& db) {
    db.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
        db.AddUnit(id, "ABCDE");
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007",
                   {"10", "20", "30", "40", "50", "60", "70", "80", "90"});
}

std::string LastYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900 - 1);
}

// Every look-alike at once, planted by the database's owner: the dialog presets last year,
// numbers the field's next IDs and stores the split as on a server without them.
TEST(PostgresGuardTest, LookAlikesPlantedInPublicChangeNothingASplitNumbersOrStores) {
    TestServerDatabase db;
    ArrangeField(db);
    for (const PlantedLookAlike& plant : PlantedLookAlikes())
        for (const std::string& sql : plant.create) db.Exec(sql);
    MessageLog messages;
    PlugInHost host(db.Server());
    QString preset;
    QStringList listed;
    bool closed = false;
    const int result = host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        preset = d.Get<QComboBox>("cbbox_nd")->currentText();
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", "2");
        d.Click("btn_part");
        listed = d.ListItems();
        d.ComputeShare(0, "40");
        d.ComputeShare(1, "60");
        d.Click("btn_ok");
        closed = !dialog.isVisible();
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(closed);
    EXPECT_EQ(preset.toStdString(), LastYear());
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009"}));
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID FROM AJCL41A ORDER BY 1"),
              (Rows{{"ABCDE_2007_001", "ABCDE"},
                    {"ABCDE_2007_005", "ABCDE"},
                    {"ABCDE_2007_007", "ABCDE"},
                    {"ABCDE_2007_008", "ABCDE"},
                    {"ABCDE_2007_009", "ABCDE"}}));
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, TJND, NXYDZCLTJ, TRQJJKCCL, BDQ_ID FROM AJCL43GA ORDER BY 1"),
              (Rows{{"ABCDE_2007_008", "2007", "4", "36", "ABCDE_2007_001"},
                    {"ABCDE_2007_009", "2007", "6", "54", "ABCDE_2007_001"}}));
}

}  // namespace
