// The commit reads back what it wrote, inside its transaction, through the statements later reads
// use: a database that hands back something else (a damaged page giving another unit's row, an
// index that misses a row, a row that slipped in under a new unit) makes it roll back instead of
// storing, on SQLite and on a PostgreSQL server.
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
#include "support/postgres/TestServerDatabase.h"

namespace {

const std::string kSource = "ABCDE_2007_005";
// The source's AJCL41A row but its ID, as the fixture below writes it: what each new unit's row
// holds.
const split::MasterValues kSourceMaster = {"ABCDE", "一区",  "井块A", "层位B", "凝析气",
                                           "来源C", "2006", "2007",  "类型D"};

// What a damaged database does to one answer.
using Damage = std::function<void(platform::Packet&)>;

struct ReadBackCase {
    const char* name;
    int newUnits;       // ABCDE_2007_006 and on
    std::string query;  // the read-back statement whose answer is damaged; empty for none
    Damage damage;
    QString finding;  // what the message names
    // Statements run in the commit's transaction after its changes, before the read-back: rows a
    // damaged page or another writer put there.
    std::vector<std::string> inTransaction = {};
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

// Every row's values replaced by those of another unit's row (ID, then its quantities).
void AnotherUnitsRow(platform::Packet& packet) {
    for (auto& row : packet.rows) {
        row[0] = platform::Value(std::string("ABCDE_2007_001"));
        if (row.size() > 1) row[1] = platform::Value(60.0);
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

// One of the counts of the new units' reserve rows (0: all rows, 1: those of the source) off by
// delta, as an index with an entry too many or too few would answer.
Damage CountOff(std::size_t field, int delta) {
    return [field, delta](platform::Packet& packet) {
        if (packet.rows.empty()) return;
        platform::Value& count = packet.rows.front().at(field);
        if (const auto* whole = std::get_if<std::int64_t>(&count))
            count = platform::Value(*whole + delta);
        else if (const auto* real = std::get_if<double>(&count))
            count = platform::Value(*real + delta);
        else if (const auto* text = std::get_if<std::string>(&count))
            count = platform::Value(std::to_string(std::stoll(*text) + delta));
    };
}

std::string Where(const TestDatabase& db) {
    return db.Path();
}
std::string Where(const TestServerDatabase& db) {
    return db.Server();
}

// Every row of both tables, in one order on either engine.
template <class Database>
std::vector<std::vector<std::string>> Contents(Database& db) {
    auto rows = db.Rows("SELECT * FROM AJCL41A ORDER BY JSDY_ID");
    for (auto& row : db.Rows("SELECT * FROM AJCL43GA ORDER BY JSDY_ID, TJND, BDQ_ID"))
        rows.push_back(row);
    return rows;
}

template <class Database>
void ExpectTheCommitRolledBack(const ReadBackCase& c) {
    Database db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007", std::vector<std::string>(9, "60"));
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    const auto before = Contents(db);

    MessageLog messages;
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(Where(db), scripted);
    bool damagedRows = false;
    scripted->answer = [&](const std::string& sql) -> std::optional<QString> {
        // Only the answers read after the commit's statements are damaged.
        if (SplitStatementsOf(scripted->commands).empty()) return std::nullopt;
        if (!damagedRows)
            for (const std::string& statement : c.inTransaction)
                scripted->Tdm_Data::SqlCommand(statement);
        damagedRows = true;
        if (sql != c.query) return std::nullopt;
        platform::Packet packet = platform::ReadPacket(
            scripted->Tdm_Data::RunSQLUtf8(scripted->ContextRec()->QueryContextNo, sql, true));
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
    EXPECT_EQ(SplitStatementsOf(scripted->commands).size(), 2u * c.newUnits + 1)
        << "every statement was sent before the read-back";
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(
        messages.errors[0].startsWith("入库失败，本次拆分没有写入任何数据：写入后核对时发现数据库中的数据与写入的不一致"))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(c.finding)) << messages.errors[0].toStdString();
    EXPECT_EQ(Contents(db), before);
    if constexpr (std::is_same_v<Database, TestDatabase>) {
        EXPECT_EQ(db.Scalar("PRAGMA integrity_check"), "ok");
    }
}

class CommitReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};
class PostgresCommitReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(CommitReadBackTest, ADifferenceRollsTheCommitBack) {
    ExpectTheCommitRolledBack<TestDatabase>(GetParam());
}

TEST_P(PostgresCommitReadBackTest, ADifferenceRollsTheCommitBack) {
    ExpectTheCommitRolledBack<TestServerDatabase>(GetParam());
}

// The read-back asks for the new units a statement of up to split::kUnitIdsPerStatement IDs at a
// time; with one new unit more the last one is in a second statement.
const std::vector<std::string> kTwo = NewUnitIds(6, 7);
constexpr int kChunk = static_cast<int>(split::kUnitIdsPerStatement);
constexpr int kTwoStatements = kChunk + 1;
const std::vector<std::string> kFirstChunk = NewUnitIds(6, 5 + kChunk);
const std::vector<std::string> kLast1 = NewUnitIds(6 + kChunk, 6 + kChunk);
const std::string kLastOfFirstChunk = kFirstChunk.back();
const std::string kLastUnit = kLast1.front();

// A row under the second new unit besides its own: another year, the BDQ_ID given.
std::string ExtraRowOfTheSecondUnit(const std::string& year, const std::string& bdqId) {
    return "Insert into AJCL43GA(JSDY_ID,YQT_ID,TJND,NXYDZCLTJ,BDQ_ID) values('ABCDE_2007_007',"
           "'ABCDE','" +
           year + "',80," + bdqId + ")";
}

const QString kRowCount = "新单元在AJCL43GA中的储量记录的行数、统计年度或BDQ_ID";
const QString kLineage = "源单元“ABCDE_2007_005”及从它拆出的单元的储量记录";

// The master rows come back by the AJCL41A key, the number of reserve rows under the new units
// through the JSDY_ID index, the reserve rows themselves in the source's lineage through BDQ_ID.
const ReadBackCase kReadBackCases[] = {
    {"new_unit_missing_from_AJCL41A", 2, split::UnitRowsCheckQuery(kTwo, kSourceMaster), DropRowOf("ABCDE_2007_007"),
     "新单元“ABCDE_2007_007”在AJCL41A中的行"},
    {"new_unit_found_twice_in_AJCL41A", 2, split::UnitRowsCheckQuery(kTwo, kSourceMaster), RowTwice("ABCDE_2007_006"),
     "新单元“ABCDE_2007_006”在AJCL41A中的行"},
    {"another_units_row_among_the_new_units", 2, split::UnitRowsCheckQuery(kTwo, kSourceMaster), AnotherUnitsRowBesides,
     "核对新单元在AJCL41A中的行时数据库给出了计算单元“ABCDE_2007_001”的行"},
    {"new_reserve_row_found_under_another_unit", 2, split::LineageQuantitiesQuery(kSource),
     AnotherUnitsRow, "新单元“ABCDE_2007_006”在AJCL43GA中的储量记录"},
    {"new_reserve_row_with_another_quantity", 2, split::LineageQuantitiesQuery(kSource),
     OtherQuantity("ABCDE_2007_007"), "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录"},
    {"new_reserve_row_found_twice", 2, split::LineageQuantitiesQuery(kSource),
     RowTwice("ABCDE_2007_006"), kLineage},
    {"another_units_reserve_row_among_the_new_units", 2, split::LineageQuantitiesQuery(kSource),
     AnotherUnitsRowBesides, kLineage},
    {"JSDY_ID_index_holds_a_row_too_many_under_the_new_units", 2,
     split::UnitsReserveRowCountQuery(kTwo, "2007", kSource), CountOff(0, 1), kRowCount},
    {"JSDY_ID_index_misses_a_new_row", 2, split::UnitsReserveRowCountQuery(kTwo, "2007", kSource),
     CountOff(0, -1), kRowCount},
    {"a_new_row_under_the_JSDY_ID_index_without_the_source", 2,
     split::UnitsReserveRowCountQuery(kTwo, "2007", kSource), CountOff(1, -1), kRowCount},
    {"BDQ_ID_index_misses_a_new_row", 2, split::LineageQuantitiesQuery(kSource), DropLastRow,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录"},
    {"new_unit_missing_from_the_first_of_two_statements", kTwoStatements,
     split::UnitRowsCheckQuery(kFirstChunk, kSourceMaster), DropRowOf(kLastOfFirstChunk),
     "新单元“" + QString::fromStdString(kLastOfFirstChunk) + "”在AJCL41A中的行"},
    {"new_unit_missing_from_the_second_of_two_statements", kTwoStatements,
     split::UnitRowsCheckQuery(kLast1, kSourceMaster), DropRowOf(kLastUnit),
     "新单元“" + QString::fromStdString(kLastUnit) + "”在AJCL41A中的行"},
    {"new_reserve_row_missing_from_the_second_of_two_statements", kTwoStatements,
     split::UnitsReserveRowCountQuery(kLast1, "2007", kSource), CountOff(0, -1), kRowCount},
    {"new_reserve_row_of_the_second_of_two_statements_missing_from_the_lineage", kTwoStatements,
     split::LineageQuantitiesQuery(kSource), DropRowOf(kLastUnit),
     "新单元“" + QString::fromStdString(kLastUnit) + "”在AJCL43GA中的储量记录"},
    // Rows in the database itself that the commit did not write.
    {"a_row_under_a_new_unit_in_another_units_lineage",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录",
     {ExtraRowOfTheSecondUnit("2006", "'ABCDE_2007_001'")}},
    {"a_row_under_a_new_unit_in_no_lineage",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录",
     {ExtraRowOfTheSecondUnit("2006", "NULL")}},
    {"a_row_of_another_year_under_a_new_unit_in_the_lineage",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录",
     {ExtraRowOfTheSecondUnit("2006", "'ABCDE_2007_005'")}},
    {"a_second_row_of_the_year_under_a_new_unit_in_another_units_lineage",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录",
     {ExtraRowOfTheSecondUnit("2007", "'ABCDE_2007_001'")}},
    {"a_new_units_row_without_its_source",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录",
     {"Update AJCL43GA set BDQ_ID=NULL where JSDY_ID='ABCDE_2007_007'"}},
    {"a_new_units_row_under_another_source",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL43GA中的储量记录",
     {"Update AJCL43GA set BDQ_ID='ABCDE_2007_001' where JSDY_ID='ABCDE_2007_007'"}},
    {"a_new_units_row_stored_under_another_year",
     2,
     "",
     nullptr,
     kRowCount,
     {"Update AJCL43GA set TJND='2006' where JSDY_ID='ABCDE_2007_007'"}},
    {"a_new_units_master_row_with_another_block",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL41A中的行",
     {"Update AJCL41A set QKMC='二区' where JSDY_ID='ABCDE_2007_007'"}},
    {"a_new_units_master_row_with_a_value_emptied",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_006”在AJCL41A中的行",
     {"Update AJCL41A set SBND=NULL where JSDY_ID='ABCDE_2007_006'"}},
    {"a_new_units_master_row_gone",
     2,
     "",
     nullptr,
     "新单元“ABCDE_2007_007”在AJCL41A中的行",
     {"Delete from AJCL41A where JSDY_ID='ABCDE_2007_007'"}},
};

INSTANTIATE_TEST_SUITE_P(Damaged, CommitReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Damaged, PostgresCommitReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) {
                             return std::string(info.param.name);
                         });

// What a server does to the rows as they are written, through a trigger of its own: the read-back,
// asked in one batch behind the commit's statements, finds it, and the commit is rolled back.
struct ServerDamage {
    const char* name;
    const char* table;  // the trigger's, before each row is inserted
    const char* body;   // of its plpgsql function, ending in RETURN NEW
    QString finding;
};

class PostgresTriggeredReadBackTest : public ::testing::TestWithParam<ServerDamage> {};

TEST_P(PostgresTriggeredReadBackTest, ARowTheServerChangedRollsTheWholeCommitBack) {
    const ServerDamage& c = GetParam();
    TestServerDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_001", "ABCDE");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_001", "ABCDE", "2007", std::vector<std::string>(9, "60"));
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    db.Exec(std::string("CREATE FUNCTION public.kelvane_damage() RETURNS trigger LANGUAGE plpgsql"
                        " AS $$ BEGIN ") +
            c.body + " END $$");
    db.Exec(std::string("CREATE TRIGGER kelvane_damage BEFORE INSERT ON public.") + c.table +
            " FOR EACH ROW EXECUTE FUNCTION public.kelvane_damage()");
    const auto before = Contents(db);

    MessageLog messages;
    bool stayedOpen = false;
    {
        PlugInHost host(db.Server());
        host.Run(kSource, [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShares({"60", "40"});
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        });
    }
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith("入库失败，本次拆分没有写入任何数据："))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(c.finding)) << messages.errors[0].toStdString();
    EXPECT_EQ(Contents(db), before);
    for (const char* table : {"AJCL49A", "AJCL49B", "AJCL49C", "AJCL49DA", "AJCL49GA"})
        EXPECT_EQ(db.Scalar(std::string("SELECT count(*) FROM ") + table), "0") << table;
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, PostgresTriggeredReadBackTest,
    ::testing::Values(
        ServerDamage{"a_new_units_quantity", "AJCL43GA",
                     "IF NEW.jsdy_id = 'ABCDE_2007_007' THEN NEW.gqdzcl := NEW.gqdzcl + 1; END IF;"
                     " RETURN NEW;",
                     "写入后核对时发现数据库中的数据与写入的不一致（新单元“ABCDE_2007_007”在AJCL43GA中的储量记录"},
        // A row planted under a new unit beside its own: the database's own check of the record
        // finds the row without the source before the read-back would count it.
        ServerDamage{"a_row_planted_under_a_new_unit", "AJCL41A",
                     "IF NEW.jsdy_id = 'ABCDE_2007_007' THEN INSERT INTO public.ajcl43ga(jsdy_id,"
                     " yqt_id, tjnd, gqdzcl) VALUES (NEW.jsdy_id, 'ABCDE', '2006', 1); END IF;"
                     " RETURN NEW;",
                     "拆分记录 1 与本事务的改动不符：新单元“ABCDE_2007_007”的储量记录没有以源单元为 "
                     "BDQ_ID"},
        ServerDamage{"a_percentage_in_the_record", "AJCL49B",
                     "IF NEW.xh = 2 THEN NEW.zbfl := 41; END IF; RETURN NEW;",
                     "写入后核对时发现数据库中的拆分记录与写入的不一致（新单元及其占百分量"},
        ServerDamage{"the_role_in_the_record", "AJCL49A", "NEW.dqjs := 'someone_else'; RETURN NEW;",
                     "写入后核对时发现数据库中的拆分记录与写入的不一致（记录的 DQJS"}),
    [](const ::testing::TestParamInfo<ServerDamage>& info) { return std::string(info.param.name); });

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
    // The count of the new units' reserve rows is one row: the two answers of rows are reordered.
    const std::set<std::string> readBack = {split::UnitRowsCheckQuery(ids, kSourceMaster),
                                            split::LineageQuantitiesQuery(kSource)};

    MessageLog messages;
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    int reordered = 0;
    scripted->answer = [&](const std::string& sql) -> std::optional<QString> {
        if (!readBack.contains(sql) || scripted->commands.empty()) return std::nullopt;
        platform::Packet packet = platform::ReadPacket(
            scripted->Tdm_Data::RunSQLUtf8(scripted->ContextRec()->QueryContextNo, sql, true));
        std::reverse(packet.rows.begin(), packet.rows.end());
        ++reordered;
        return QString::fromStdString(platform::WritePacket(packet));
    };
    bool stayedOpen = true;
    host->Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "3");
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "30");
        d.ComputeShare(2, "20");
        d.Click("btn_ok");
        stayedOpen = dialog.isVisible();
        if (stayedOpen) d.Click("btn_cancle");
    });
    EXPECT_EQ(reordered, 2);
    // The new reserve rows are read once, in the lineage; under their IDs they are only counted.
    EXPECT_EQ(std::count(scripted->queries.begin(), scripted->queries.end(),
                         split::UnitsReserveRowCountQuery(ids, "2007", kSource)),
              1);
    EXPECT_EQ(std::count(scripted->queries.begin(), scripted->queries.end(),
                         split::UnitsReserveRowsQuery(ids)),
              0);
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(messages.errors.empty()) << messages.errors.value(0).toStdString();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005'"), "4");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");
}

}  // namespace
