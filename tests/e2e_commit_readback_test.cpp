// The commit reads back what it wrote, inside its transaction, through the statements later reads
// use: a database that hands back something else (a damaged page giving another unit's row, an
// index that misses a row) makes it roll back instead of storing.
#include <QComboBox>
#include <algorithm>
#include <cstdio>
#include <set>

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
    int newUnits;       // ABCDE_2007_006 and on
    std::string query;  // the read-back statement whose answer is damaged
    Damage damage;
    QString finding;  // what the message names
};

// The IDs the split gives its new units, from first to last, in list order.
std::vector<std::string> NewUnitIds(int first, int last) {
    std::vector<std::string> ids;
    for (int n = first; n <= last; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "ABCDE_2007_%03d", n);
        ids.emplace_back(id);
    }
    return ids;
}

bool IsRowOf(const std::vector<platform::Value>& row, const std::string& unitId) {
    const auto* id = std::get_if<std::string>(&row[0]);
    return id && *id == unitId;
}

void DropLastRow(platform::Packet& packet) {
    if (!packet.rows.empty()) packet.rows.pop_back();
}

// The row of one unit goes missing, wherever the engine placed it in the answer.
Damage DropRowOf(std::string unitId) {
    return [unitId](platform::Packet& packet) {
        std::erase_if(packet.rows, [&](const auto& row) { return IsRowOf(row, unitId); });
    };
}

// Every row's values replaced by those of another unit's row.
void AnotherUnitsRow(platform::Packet& packet) {
    for (auto& row : packet.rows) {
        row[0] = platform::Value(std::string("ABCDE_2007_001"));
        if (row.size() > 6) row[6] = platform::Value(60.0);
    }
}

// One unit's row answered twice, as a damaged index with two entries for one key would.
Damage RowTwice(std::string unitId) {
    return [unitId](platform::Packet& packet) {
        for (const auto& row : packet.rows)
            if (IsRowOf(row, unitId)) {
                const auto copy = row;
                packet.rows.push_back(copy);
                return;
            }
    };
}

// Another unit's row found besides the right ones.
void AnotherUnitsRowBesides(platform::Packet& packet) {
    if (packet.rows.empty()) return;
    auto row = packet.rows.front();
    row[0] = platform::Value(std::string("ABCDE_2007_001"));
    packet.rows.push_back(row);
}

// A quantity that differs from the one written.
Damage OtherQuantity(std::string unitId) {
    return [unitId](platform::Packet& packet) {
        for (auto& row : packet.rows)
            if (IsRowOf(row, unitId)) row[7] = platform::Value(12.5);
    };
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
        d.Type("ed_num", QString::number(c.newUnits));
        d.Click("btn_part");
        // The shares add up to the whole, so the commit asks nothing.
        d.ComputeShare(0, "100");
        for (int i = 1; i < c.newUnits; ++i) d.ComputeShare(i, "0");
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        d.Click("btn_cancle");
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(scripted->commands.size(), 2u * c.newUnits + 1)
        << "every statement was sent before the read-back";
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(
        messages.errors[0].startsWith("入库失败，已撤销本次写入：写入后读回的数据与写入的不一致"))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(c.finding)) << messages.errors[0].toStdString();
    EXPECT_EQ(db.Dump(), before);
    EXPECT_EQ(db.Scalar("PRAGMA integrity_check"), "ok");
}

// The read-back asks for the new units a statement of up to split::kUnitIdsPerStatement IDs at a
// time; with 501 new units the last one is in a second statement.
const std::vector<std::string> kTwo = NewUnitIds(6, 7);
const std::vector<std::string> kFirst500 = NewUnitIds(6, 505);
const std::vector<std::string> kLast1 = NewUnitIds(506, 506);

const ReadBackCase kReadBackCases[] = {
    {"new_unit_missing_from_AJCL41A", 2, split::UnitRowsQuery(kTwo), DropRowOf("ABCDE_2007_007"),
     "新单元“ABCDE_2007_007”在AJCL41A中的行"},
    {"new_unit_found_twice_in_AJCL41A", 2, split::UnitRowsQuery(kTwo), RowTwice("ABCDE_2007_006"),
     "新单元“ABCDE_2007_006”在AJCL41A中的行"},
    {"another_units_row_among_the_new_units", 2, split::UnitRowsQuery(kTwo), AnotherUnitsRowBesides,
     "读回新单元在AJCL41A中的行时得到了计算单元“ABCDE_2007_001”的行"},
    {"new_reserve_row_found_under_another_unit", 2, split::UnitsReserveRowsQuery(kTwo),
     AnotherUnitsRow, "新单元“ABCDE_2007_006”在AJCL43GA中的储量记录"},
    {"new_reserve_row_with_another_quantity", 2, split::UnitsReserveRowsQuery(kTwo),
     OtherQuantity("ABCDE_2007_007"), "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录"},
    {"another_units_reserve_row_among_the_new_units", 2, split::UnitsReserveRowsQuery(kTwo),
     AnotherUnitsRowBesides,
     "读回新单元在AJCL43GA中的储量记录时得到了计算单元“ABCDE_2007_001”的行"},
    {"BDQ_ID_index_misses_a_new_row", 2, split::SourceRowsQuery(kSource, "2007"), DropLastRow,
     "源单元“ABCDE_2007_005”及从它拆出的单元的储量记录"},
    {"new_unit_missing_from_the_first_of_two_statements", 501, split::UnitRowsQuery(kFirst500),
     DropRowOf("ABCDE_2007_505"), "新单元“ABCDE_2007_505”在AJCL41A中的行"},
    {"new_unit_missing_from_the_second_of_two_statements", 501, split::UnitRowsQuery(kLast1),
     DropRowOf("ABCDE_2007_506"), "新单元“ABCDE_2007_506”在AJCL41A中的行"},
    {"new_reserve_row_missing_from_the_second_of_two_statements", 501,
     split::UnitsReserveRowsQuery(kLast1), DropRowOf("ABCDE_2007_506"),
     "新单元“ABCDE_2007_506”在AJCL43GA中的储量记录"},
};

INSTANTIATE_TEST_SUITE_P(Damaged, CommitReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) {
                             return std::string(info.param.name);
                         });

// An engine may give the rows of a read-back in any order: the same rows in another order are what
// was written, and the commit is stored.
TEST(CommitReadBackOrderTest, RowsInAnotherOrderAreStored) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddUnit("ABCDE_2007_004", "ABCDE");
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    // A unit split from the source earlier: its row is in the source's lineage.
    db.AddReserves("ABCDE_2007_004", "ABCDE", "2006", std::vector<std::string>(9, "20"), kSource);
    const std::vector<std::string> ids = NewUnitIds(6, 8);
    const std::set<std::string> readBack = {split::UnitRowsQuery(ids),
                                            split::UnitsReserveRowsQuery(ids),
                                            split::SourceRowsQuery(kSource, "2007")};

    MessageLog messages;
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    int reordered = 0;
    scripted->answer = [&](const std::string& sql) -> std::optional<QString> {
        if (!readBack.contains(sql) || scripted->commands.empty()) return std::nullopt;
        platform::Packet packet = platform::ReadPacket(
            scripted->Tdm_Data::RunSQL(scripted->ContextRec()->QueryContextNo, sql, true)
                .toStdString());
        std::reverse(packet.rows.begin(), packet.rows.end());
        ++reordered;
        return QString::fromStdString(platform::WritePacket(packet));
    };
    bool stayedOpen = true;
    host->Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", "3");
        d.Click("btn_part");
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "30");
        d.ComputeShare(2, "20");
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        if (stayedOpen) d.Click("btn_cancle");
    });
    EXPECT_EQ(reordered, 3);
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(messages.errors.empty()) << messages.errors.value(0).toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005'"), "4");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");
}

}  // namespace
