// A split under a locale whose decimal separator is a comma: the plug-in writes the shares as
// "35,175", and the database stores the numbers they stand for.
#include <QComboBox>

#include "platform/Conversions.h"
#include "support/DecimalSeparatorScope.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// The separator is the one the conversions read from LC_NUMERIC; this machine may have no
// decimal-comma locale, so the test sets the separator through the conversions' own setting,
// which the plug-in and the database read alike (one platform library per process).
class DecimalCommaTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                       {"70.35", "0.5", "100", "1e-5", "NULL", "12345.678", "3", "7", "9.99"});
    }
    DecimalSeparatorScope separator{','};
    TestDatabase db;
    MessageLog messages;
};

TEST_F(DecimalCommaTest, FractionalSharesAreStoredAsTheNumbersTheyStandFor) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickUnitNode();
        auto* combo = d.Get<QComboBox>("cbbox_nd");
        const int index = combo->findText("2007");
        ASSERT_GE(index, 0);
        d.PickYear(index);
        d.Type("ed_num", "2");
        d.Click("btn_part");
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "50");
        d.Click("btn_ok");
    });
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    // The share of a NULL source quantity is computed as 0, comma or not.
    const std::vector<std::string> half = {"real", "35.175",   "0.25", "50.0", "5.0e-06",
                                           "0.0",  "6172.839", "1.5",  "3.5",  "4.995"};
    EXPECT_EQ(db.Rows("SELECT typeof(NXYDZCLTJ), NXYDZCLTJ, NXYDZCLZL, GQDZCL, NXYJSKCCLTJ, "
                      "quote(NXYJSKCCLZL), TRQJSKCCL, NXYJJKCCLTJ, NXYJJKCCLZL, TRQJJKCCL "
                      "FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005' ORDER BY JSDY_ID"),
              (std::vector<std::vector<std::string>>{half, half}));
    // Text columns keep what was typed; the unit rows are there.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A WHERE JSDY_ID LIKE 'ABCDE_2007_00%'"), "3");
}

}  // namespace
