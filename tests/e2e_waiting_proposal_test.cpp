// The new unit IDs of a split proposal that waits for its decision, through the real dialog on a
// real database file and on the tests' server: the generate press numbers past them (and not past
// a rejected proposal's), the split then commits, and a rename to one of them is refused naming
// the proposal. IDs whose sequence is no number, of another year, stop nothing; one of the year in
// a waiting proposal is named with it.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <unistd.h>

#include <functional>
#include <memory>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

const char* kSource = "ABCDE_2007_005";

struct Engine {
    const char* name;
    std::function<std::shared_ptr<ArrangedDatabase>()> make;
    std::function<std::string(ArrangedDatabase&)> where;  // what the host connects to
};

const Engine kEngines[] = {
    {"Sqlite", [] { return std::make_shared<TestDatabase>(); },
     [](ArrangedDatabase& db) { return static_cast<TestDatabase&>(db).Path(); }},
    {"Postgres", [] { return std::make_shared<TestServerDatabase>(); },
     [](ArrangedDatabase& db) { return static_cast<TestServerDatabase&>(db).Server(); }},
};

void PrintTo(const Engine& engine, std::ostream* out) {
    *out << engine.name;
}

class WaitingProposalTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = GetParam().make();
        db->AddField("ABCDE", "测试气田");
        db->AddUnit("ABCDE_2007_001", "ABCDE", "一区");
        db->AddUnit(kSource, "ABCDE", "二区");
        db->AddUnit("ABCDE_2007_006", "ABCDE", "三区");
        db->AddUnit("ABCDE_2006_abc", "ABCDE", "四区");
        db->AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    }

    // A split proposal of ABCDE_2007_001 for the new units ids, as the database stores one.
    void Propose(int number, const std::vector<std::string>& ids) {
        const std::string n = std::to_string(number);
        db->Arrange("INSERT INTO AJCL49A VALUES(" + n +
                    ",'SQ',NULL,'2025-01-01 00:00:00','u','h',NULL,NULL,'ABCDE_2007_001','2007',"
                    "'ABCDE_2007_001')");
        for (std::size_t i = 0; i < ids.size(); ++i)
            db->Arrange("INSERT INTO AJCL49B VALUES(" + n + "," + std::to_string(i + 1) + ",'" +
                        ids[i] + "',50)");
    }
    void Reject(int number, int proposal) {
        const std::string n = std::to_string(number);
        db->Arrange("INSERT INTO AJCL49A VALUES(" + n +
                    ",'BH',NULL,'2025-01-02 00:00:00','v','h',NULL,NULL,NULL,NULL,NULL)");
        db->Arrange("INSERT INTO AJCL49S VALUES(" + n + "," + std::to_string(proposal) + ")");
    }

    std::shared_ptr<ArrangedDatabase> db;
};

void Paste(DialogDriver& d, const char* name, const QString& text) {
    QLineEdit* edit = d.Edit(name);
    if (!edit) return;
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

TEST_P(WaitingProposalTest, NumbersPastAWaitingProposalRefusesItsIdsAndCommits) {
    Propose(7, {"ABCDE_2007_008", "ABCDE_2006_0x1", "ABCDE_2007_007"});
    Propose(8, {"ABCDE_2007_011"});
    Reject(9, 8);
    MessageLog messages;
    PlugInHost host(GetParam().where(*db));
    QStringList generated, afterWaitingRename, afterRejectedRename;
    QStringList errorsAtRename;
    host.Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        generated = d.ListItems();
        d.ClickListItem(0);
        Paste(d, "ed_new", "ABCDE_2007_008");
        d.Click("btn_edit");
        afterWaitingRename = d.ListItems();
        errorsAtRename = messages.errors;
        d.ClickListItem(0);
        Paste(d, "ed_new", "ABCDE_2007_011");
        d.Click("btn_edit");
        afterRejectedRename = d.ListItems();
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "50");
        d.Click("btn_ok");
        if (dialog.isVisible()) d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_EQ(generated, (QStringList{"ABCDE_2007_009", "ABCDE_2007_010"}));
    ASSERT_EQ(errorsAtRename.size(), 1);
    EXPECT_TRUE(
        errorsAtRename[0].contains("新单元编号“ABCDE_2007_008”已被待审核的拆分申请 7 占用。"))
        << errorsAtRename[0].toStdString();
    EXPECT_EQ(afterWaitingRename, generated);
    // The list keeps its items in order of their IDs.
    EXPECT_EQ(afterRejectedRename, (QStringList{"ABCDE_2007_010", "ABCDE_2007_011"}));
    EXPECT_EQ(messages.errors.size(), 1) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(db->Rows("SELECT JSDY_ID FROM AJCL43GA WHERE BDQ_ID='" + std::string(kSource) +
                       "' ORDER BY JSDY_ID"),
              (std::vector<std::vector<std::string>>{{"ABCDE_2007_010"}, {"ABCDE_2007_011"}}));
}

TEST_P(WaitingProposalTest, AWaitingIdWithoutANumberedSequenceIsNamedWithItsProposal) {
    Propose(7, {"ABCDE_2007_008", "ABCDE_2007_x9"});
    MessageLog messages;
    PlugInHost host(GetParam().where(*db));
    QStringList generated;
    host.Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        generated = d.ListItems();
        d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    EXPECT_TRUE(generated.isEmpty()) << generated.join(",").toStdString();
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(
        "发现待审核的拆分申请 7 中的新单元编号“ABCDE_2007_x9”第 12 至 14 个字符不是三位数字序号"))
        << messages.errors[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, WaitingProposalTest, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// A role granted the reserves tables but not the split history cannot see which IDs wait: it
// numbers and renames from the stored units as before (the database refuses a waiting ID at the
// commit), rather than failing to number at all.
TEST(PostgresWaitingProposalTest, ARoleThatMayNotReadTheHistoryNumbersAndRenamesAsBefore) {
    auto server = std::make_shared<TestServerDatabase>();
    server->AddField("ABCDE", "测试气田");
    server->AddUnit(kSource, "ABCDE", "二区");
    server->AddUnit("ABCDE_2007_006", "ABCDE", "三区");
    server->AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    server->Arrange(
        "INSERT INTO AJCL49A VALUES(7,'SQ',NULL,'2025-01-01 00:00:00','u','h',NULL,"
        "NULL,'ABCDE_2007_006','2007','ABCDE_2007_006')");
    server->Arrange("INSERT INTO AJCL49B VALUES(7,1,'ABCDE_2007_009',50)");
    const std::string role = "kelvane_reserves_only_" + std::to_string(::getpid());
    server->Exec("CREATE ROLE " + role + " LOGIN");
    server->Exec("GRANT CONNECT ON DATABASE " + server->Name() + " TO " + role);
    server->Exec("GRANT USAGE ON SCHEMA public, kelvane_oracle TO " + role);
    server->Exec("GRANT SELECT ON AJCL40, AJCL41A_Q_V, AJCL43OA TO " + role);
    server->Exec("GRANT SELECT, INSERT ON AJCL41A TO " + role);
    server->Exec("GRANT SELECT, INSERT, DELETE ON AJCL43GA TO " + role);
    QStringList generated, renamed;
    MessageLog messages;
    {
        PlugInHost host(server->Server() + " user='" + role + "'");
        host.Run(kSource, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            generated = d.ListItems();
            d.ClickListItem(0);
            Paste(d, "ed_new", "ABCDE_2007_006");
            d.Click("btn_edit");
            d.ClickListItem(0);
            Paste(d, "ed_new", "ABCDE_2007_020");
            d.Click("btn_edit");
            renamed = d.ListItems();
            d.Click("btn_cancle");
        });
        EXPECT_FALSE(host.WatchdogFired());
    }
    server->Exec("DROP OWNED BY " + role);
    server->Exec("DROP ROLE " + role);
    EXPECT_EQ(generated, (QStringList{"ABCDE_2007_007", "ABCDE_2007_008"}));
    EXPECT_EQ(renamed, (QStringList{"ABCDE_2007_008", "ABCDE_2007_020"}));
    ASSERT_FALSE(messages.errors.isEmpty());
    EXPECT_TRUE(messages.errors[0].contains("新单元“ABCDE_2007_006”已存在于储量数据库中"))
        << messages.errors.join("\n").toStdString();
}

}  // namespace
