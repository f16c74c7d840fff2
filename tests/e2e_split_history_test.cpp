// The split history from end to end: the real plug-in's dialog splits a unit, the record of the
// split is read from the database, and the undo puts the reserves tables back as they were.
#include <pwd.h>
#include <unistd.h>

#include <QComboBox>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kSourceQuantities = {"100", "200", "300", "400", "500",
                                                    "600", "700", "800", "900.25"};

std::string ThisUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

std::string ThisHost() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Field ABCDE with units up to sequence 007 of 2007; the source ABCDE_2007_005 has reserves of
// 2007 and of 2023, a unit split from it earlier (before there were records) has one of 2006.
class SplitHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
            db.AddUnit(id, "ABCDE", "一区");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", kSourceQuantities);
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "7"));
        db.AddReserves("ABCDE_2007_007", "ABCDE", "2006", std::vector<std::string>(9, "3"),
                       "ABCDE_2007_005");
    }

    // Splits the source into three through the dialog: 50, 30 and 20 %, the second renamed after
    // its share was computed.
    void SplitThroughTheDialog() {
        PlugInHost host(db.Path());
        const int result = host.Run(kSource, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.PickUnitNode();
            d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
            d.Type("ed_num", "3");
            d.Click("btn_part");
            d.ComputeShare(0, "50");
            d.ComputeShare(1, "30");
            d.ComputeShare(2, "20");
            d.ClickListItem(1);
            d.Type("ed_new", "ABCDE_2007_099");
            d.Click("btn_edit");
            d.Click("btn_ok");
        });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    }

    static constexpr const char* kSource = "ABCDE_2007_005";
    TestDatabase db;
    MessageLog messages;
};

TEST_F(SplitHistoryTest, TheCommitRecordsWhoWhenThePercentagesTotalsAndEveryRowWhole) {
    const Rows sourceRows = db.Rows("SELECT * FROM AJCL43GA WHERE JSDY_ID='" + std::string(kSource) +
                                    "' ORDER BY TJND");
    ASSERT_EQ(sourceRows.size(), 2u);
    SplitThroughTheDialog();

    EXPECT_EQ(db.Rows("SELECT CFJL_ID, JLLX, CXJL_ID, CZYH, CZZJ, HHJS, DQJS, JSDY_ID, TJND, "
                      "LYJSDY_ID, CZSJ = (SELECT sysdate FROM dual) OR CZSJ < (SELECT sysdate "
                      "FROM dual) FROM AJCL49A"),
              (Rows{{"1", "CF", "<null>", ThisUser(), ThisHost(), "<null>", "<null>", kSource,
                     "2007", kSource, "1"}}));
    // The percentage follows its unit through the rename; the list order is the commit's.
    EXPECT_EQ(db.Rows("SELECT XH, JSDY_ID, ZBFL FROM AJCL49B WHERE CFJL_ID = 1 ORDER BY XH"),
              (Rows{{"1", "ABCDE_2007_008", "50"},
                    {"2", "ABCDE_2007_010", "20"},
                    {"3", "ABCDE_2007_099", "30"}}));
    EXPECT_EQ(db.Rows("SELECT HJLX, NXYDZCLTJ, TRQJJKCCL FROM AJCL49C ORDER BY HJLX"),
              (Rows{{"XDY", "100.0", "900.25"}, {"YDY", "100.0", "900.25"}}));
    // Every deleted row whole, all years; every inserted row as the reserves tables hold it.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID, TJND, NXYDZCLTJ, NXYDZCLZL, GQDZCL, NXYJSKCCLTJ, "
                      "NXYJSKCCLZL, TRQJSKCCL, NXYJJKCCLTJ, NXYJJKCCLZL, TRQJJKCCL, BDQ_ID FROM "
                      "AJCL49GA WHERE CFJL_ID = 1 AND HLX = 'SC' ORDER BY TJND"),
              sourceRows);
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID, TJND, NXYDZCLTJ, NXYDZCLZL, GQDZCL, NXYJSKCCLTJ, "
                      "NXYJSKCCLZL, TRQJSKCCL, NXYJJKCCLTJ, NXYJJKCCLZL, TRQJJKCCL, BDQ_ID, "
                      "typeof(TRQJJKCCL) FROM AJCL49GA WHERE CFJL_ID = 1 AND HLX = 'CR' ORDER BY 1"),
              db.Rows("SELECT *, typeof(TRQJJKCCL) FROM AJCL43GA WHERE BDQ_ID = '" +
                      std::string(kSource) + "' AND TJND = '2007' ORDER BY 1"));
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, YQT_ID, QKMC, JSDYJK, JSDYCW, YQLX, CLLY, FXND, SBND, CLLX "
                      "FROM AJCL49DA WHERE CFJL_ID = 1 AND HLX = 'CR' ORDER BY 1"),
              db.Rows("SELECT * FROM AJCL41A WHERE JSDY_ID IN ('ABCDE_2007_008', "
                      "'ABCDE_2007_010', 'ABCDE_2007_099') ORDER BY 1"));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49GA WHERE CFJL_ID = 1 AND HLX = 'CR'"), "3");
}

}  // namespace
