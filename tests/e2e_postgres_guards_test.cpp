// The guards of a split on a PostgreSQL server, through the real plug-in and its dialog: look-alike
// functions planted in public change nothing the split numbers or stores; a role without a right
// is told which one to ask for.
#include <libpq-fe.h>
#include <unistd.h>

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

// An engineer's role with every right the README lists but DELETE on AJCL43GA: numbering works;
// the commit is refused at its start, where it locks AJCL43GA, in words that name the right and
// the table the administrator must grant, not as a failed read; nothing is written.
TEST(PostgresGuardTest, ARoleWithoutTheDeleteRightIsToldWhichRightToAskFor) {
    TestServerDatabase db;
    ArrangeField(db);
    const std::string role = "kelvane_engineer_" + std::to_string(::getpid());
    db.Exec("CREATE ROLE " + role + " LOGIN");
    db.Exec("GRANT CONNECT ON DATABASE " + db.Name() + " TO " + role);
    db.Exec("GRANT USAGE ON SCHEMA public, kelvane_oracle TO " + role);
    db.Exec("GRANT SELECT ON AJCL40, AJCL41A_Q_V, AJCL43OA TO " + role);
    db.Exec("GRANT SELECT, INSERT ON AJCL41A TO " + role);
    db.Exec("GRANT SELECT, INSERT ON AJCL43GA TO " + role);
    const Rows before = db.Rows("SELECT * FROM AJCL43GA ORDER BY 1");
    QStringList listed;
    bool stayedOpen = false;
    MessageLog messages;
    {
        PlugInHost host(db.Server() + " user='" + role + "'");
        host.Run("ABCDE_2007_001", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.PickUnitNode();
            d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
            d.Type("ed_num", "2");
            d.Click("btn_part");
            listed = d.ListItems();
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "50");
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        });
    }
    db.Exec("DROP OWNED BY " + role);
    db.Exec("DROP ROLE " + role);
    EXPECT_EQ(listed, QStringList({"ABCDE_2007_008", "ABCDE_2007_009"}));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
    const QString error = messages.errors[0];
    EXPECT_TRUE(error.startsWith("入库失败，已撤销本次写入：入库时发现当前登录的数据库角色缺少所需的权限"))
        << error.toStdString();
    EXPECT_FALSE(error.contains("读取")) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromStdString("GRANT SELECT, INSERT, DELETE ON AJCL43GA TO " +
                                                      role)))
        << error.toStdString();
    EXPECT_TRUE(error.contains("表 AJCL43GA 的 DELETE 权限")) << error.toStdString();
    EXPECT_EQ(db.Rows("SELECT * FROM AJCL43GA ORDER BY 1"), before);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A"), "3");
}

}  // namespace
