// The commit reads back what it wrote, inside its transaction, through the statements later reads
// use: a database that hands back something else (a damaged page giving another unit's row, an
// index that misses a row) makes it roll back instead of storing.
#include <QComboBox>

#include "platform/XmlPacket.h"
#include "split/Statements.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"
#include "support/harness/TestDatabase.h"

namespace {

const std::string kSource = "ABCDE_2007_005";

// What a damaged database does to one answer.
using Damage = std::function<void(platform::Packet&)>;

struct ReadBackCase {
    const char* name;
    std::string query;  // the read-back statement whose answer is damaged
    Damage damage;
    QString finding;  // what the message names
};

void DropLastRow(platform::Packet& packet) {
    if (!packet.rows.empty()) packet.rows.pop_back();
}

// Every row's values replaced by those of another unit's row.
void AnotherUnitsRow(platform::Packet& packet) {
    for (auto& row : packet.rows) {
        row[0] = platform::Value(std::string("ABCDE_2007_001"));
        if (row.size() > 6) row[6] = platform::Value(60.0);
    }
}

class CommitReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(CommitReadBackTest, ADifferenceRollsTheCommitBack) {
    const ReadBackCase& c = GetParam();
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007", std::vector<std::string>(9, "60"));
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    const std::string before = db.Dump();

    MessageLog messages;
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    scripted->answer = [&](const std::string& sql) -> std::optional<QString> {
        // Only the answers read after the commit's statements are damaged.
        if (sql != c.query || scripted->commands.empty()) return std::nullopt;
        platform::Packet packet = platform::ReadPacket(
            scripted->Tdm_Data::RunSQL(scripted->ContextRec()->QueryContextNo, sql, true)
                .toStdString());
        c.damage(packet);
        return QString::fromStdString(platform::WritePacket(packet));
    };
    bool stayedOpen = false;
    host->Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", "2");
        d.Click("btn_part");
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "50");
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        d.Click("btn_cancle");
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(scripted->commands.size(), 5u) << "every statement was sent before the read-back";
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(
        messages.errors[0].startsWith("入库失败，已撤销本次写入：写入后读回的数据与写入的不一致"))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(c.finding)) << messages.errors[0].toStdString();
    EXPECT_EQ(db.Dump(), before);
    EXPECT_EQ(db.Scalar("PRAGMA integrity_check"), "ok");
}

const ReadBackCase kReadBackCases[] = {
    {"new_unit_missing_from_AJCL41A", split::MasterRowQuery("ABCDE_2007_007"), DropLastRow,
     "新单元“ABCDE_2007_007”在AJCL41A中的行"},
    {"new_reserve_row_found_under_another_unit", split::SourceRowsQuery("ABCDE_2007_006", "2007"),
     AnotherUnitsRow, "新单元“ABCDE_2007_006”在AJCL43GA中的储量记录"},
    {"BDQ_ID_index_misses_a_new_row", split::SourceRowsQuery(kSource, "2007"), DropLastRow,
     "源单元“ABCDE_2007_005”及从它拆出的单元的储量记录"},
};

INSTANTIATE_TEST_SUITE_P(Damaged, CommitReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
