// Shares outside 0 % to 100 % through the real dialog on a real database file: 150 % and -50 %
// add up to 100 %, yet one new unit would get half as much again as the source holds and the other
// negative reserves; the commit asks first (default no), naming each unit and its share.
#include <QComboBox>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

struct ShareRangeCase {
    const char* name;
    std::vector<std::string> source;  // the source row's nine quantities, as SQL literals
    QStringList shares;               // typed for the new units in list order
    bool answer;                      // to the question, when one comes
    QStringList questionParts;        // empty: no question
    bool written;
};

class ShareRangeTest : public ::testing::TestWithParam<ShareRangeCase> {};

TEST_P(ShareRangeTest, AsksBeforeWritingASharePastTheSource) {
    const ShareRangeCase& c = GetParam();
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", c.source);
    const std::string before = db.Dump();

    MessageLog messages;
    messages.answer = c.answer;
    PlugInHost host(db.Path());
    bool closed = false;
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", QString::number(c.shares.size()));
        d.Click("btn_part");
        for (int i = 0; i < c.shares.size(); ++i) d.ComputeShare(i, c.shares[i]);
        d.Click("btn_ok");
        closed = !dialog.isVisible();
        if (!closed) d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    if (c.questionParts.isEmpty()) {
        EXPECT_TRUE(messages.questions.isEmpty()) << messages.questions.join("\n").toStdString();
    } else {
        ASSERT_EQ(messages.questions.size(), 1);
        for (const QString& part : c.questionParts)
            EXPECT_TRUE(messages.questions[0].contains(part))
                << "missing " << part.toStdString() << " in "
                << messages.questions[0].toStdString();
    }
    EXPECT_EQ(closed, c.written);
    if (!c.written) {
        EXPECT_EQ(db.Dump(), before);
        return;
    }
    // What was asked for is what was stored: each unit its share of the source's 80.
    for (int i = 0; i < c.shares.size(); ++i) {
        const std::string id = "ABCDE_2007_00" + std::to_string(6 + i);
        const double expected = c.shares[i].toDouble() / 100.0 * 80.0;
        EXPECT_NEAR(
            std::stod(db.Scalar("SELECT TRQJJKCCL FROM AJCL43GA WHERE JSDY_ID='" + id + "'")),
            expected, 1e-9)
            << id;
    }
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");
}

const std::vector<std::string> k80(9, "80");

const ShareRangeCase kShareRangeCases[] = {
    {"HundredFiftyAndMinusFiftyAnsweredNo",
     k80,
     {"150", "-50"},
     false,
     {"份额不在 0% 到 100% 之间", "“ABCDE_2007_006”150%、“ABCDE_2007_007”-50%",
      "天然气经济可采储量：80 / 80"},
     false},
    {"HundredFiftyAndMinusFiftyAnsweredYes",
     k80,
     {"150", "-50"},
     true,
     {"“ABCDE_2007_006”150%、“ABCDE_2007_007”-50%"},
     true},
    {"ASourceQuantityOfZeroHidesNoShare",
     {"0", "0", "0", "80", "80", "80", "80", "80", "80"},
     {"150", "-50"},
     false,
     {"“ABCDE_2007_006”150%、“ABCDE_2007_007”-50%"},
     false},
    {"OnlyOneUnitPastTheSource",
     k80,
     {"101", "-1"},
     false,
     {"“ABCDE_2007_006”101%、“ABCDE_2007_007”-1%"},
     false},
    {"ZeroAndAHundredAskNothing", k80, {"0", "100"}, false, {}, true},
    {"SeventyAndThirtyAskNothing", k80, {"70", "30"}, false, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ShareRangeTest, ::testing::ValuesIn(kShareRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
