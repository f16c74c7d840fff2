// Several queries handed to the reserves database at once, through the engine interface, on an
// SQLite file and on the tests' PostgreSQL server: the packets come in the order asked, each the
// packet the query gives alone, behind the changes the transaction holds; a query that fails
// fails the whole batch, names itself, and leaves nothing of the transaction stored.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "database/DatabaseError.h"
#include "database/ReservesDatabase.h"
#include "database/Transaction.h"
#include "host/zelDataMod70.h"
#include "split/Statements.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"
#include "support/FailureOf.h"

namespace {

using database::DatabaseError;
using database::ErrorKind;

enum class Engine { Sqlite, Postgres };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

const std::string kSource = "ABCDE_2007_005";
const std::string kNewUnit = "ABCDE_2007_006";
const std::string kUnits = "Select JSDY_ID from AJCL41A order by JSDY_ID";
const std::string kReserves = "Select JSDY_ID, TJND, GQDZCL from AJCL43GA order by JSDY_ID";
const std::string kFails = "Select NO_SUCH_COLUMN from AJCL41A";
const std::string kNewUnitInsert = "Insert into AJCL41A values('" + kNewUnit +
                                   "','ABCDE','一区','','','','','','','')";

// A field with the source unit and its reserve row, on the engine of the test.
struct ArrangedEngine {
    explicit ArrangedEngine(Engine engine) {
        if (engine == Engine::Sqlite) {
            file = std::make_unique<TestDatabase>();
            arranged = file.get();
            where = file->Path();
        } else {
            server = std::make_unique<TestServerDatabase>();
            arranged = server.get();
            where = server->Server();
        }
        arranged->AddField("ABCDE", "测试气田");
        arranged->AddUnit("ABCDE_2007_001", "ABCDE");
        arranged->AddUnit(kSource, "ABCDE");
        arranged->AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
        db = OpenReservesDatabase(where, ReservesDatabase::OpenMode::Existing);
    }
    std::string Count(const char* table) {
        return arranged->Scalar(std::string("SELECT count(*) FROM ") + table);
    }

    std::unique_ptr<TestDatabase> file;
    std::unique_ptr<TestServerDatabase> server;
    ArrangedDatabase* arranged = nullptr;
    std::string where;
    std::unique_ptr<ReservesDatabase> db;
};

class QueryBatchTest : public ::testing::TestWithParam<Engine> {
protected:
    QueryBatchTest() : engine(GetParam()), db(engine.db), where(engine.where) {}
    std::string Count(const char* table) { return engine.Count(table); }

    ArrangedEngine engine;
    std::unique_ptr<ReservesDatabase>& db;
    const std::string& where;
};

TEST_P(QueryBatchTest, AnswersEachQueryInTheOrderAskedAsItAnswersAlone) {
    const std::vector<std::string> queries = {kReserves, split::MasterRowQuery(kSource), kUnits,
                                              split::YearsQuery(kSource)};
    std::vector<std::string> alone;
    for (const std::string& sql : queries) alone.push_back(db->QueryPacket(sql));
    EXPECT_EQ(db->QueryPackets(queries), alone);
    EXPECT_EQ(db->QueryPackets(queries, ReservesDatabase::AlsoAsk::WriteAccess), alone);
    EXPECT_TRUE(db->CheckWriteAccess().Allowed());
    EXPECT_TRUE(db->QueryPackets({}).empty());
}

// Behind the changes the transaction holds: the batch sees them, the first query as well as the
// last, and what it read is gone with a transaction rolled back.
TEST_P(QueryBatchTest, InATransactionTheBatchSeesTheChangesSentBeforeIt) {
    const std::string unitsBefore = db->QueryPacket(kUnits);
    std::vector<std::string> answers;
    {
        database::Transaction transaction(*db);
        db->Execute(kNewUnitInsert);
        db->Execute("Delete from AJCL43GA where JSDY_ID='" + kSource + "'");
        answers = db->QueryPackets({kUnits, kReserves, split::MasterRowQuery(kNewUnit)});
    }
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_NE(answers[0].find(kNewUnit), std::string::npos) << answers[0];
    EXPECT_EQ(answers[1].find(kSource), std::string::npos) << answers[1];
    EXPECT_NE(answers[2].find("一区"), std::string::npos) << answers[2];
    EXPECT_EQ(db->QueryPacket(kUnits), unitsBefore);
    EXPECT_EQ(Count("AJCL43GA"), "1");
}

struct FailingBatchCase {
    const char* name;
    bool inTransaction;
    bool writeAccessAlong;
};

class FailingQueryBatchTest
    : public ::testing::TestWithParam<std::tuple<Engine, FailingBatchCase>> {};

// A query that fails in the middle of a batch: the batch raises that failure, naming the query,
// gives no packet, and the transaction it ran in stores nothing; the session goes on.
TEST_P(FailingQueryBatchTest, AFailingQueryInTheMiddleFailsTheBatch) {
    const auto [which, c] = GetParam();
    ArrangedEngine engine(which);
    ReservesDatabase* db = engine.db.get();
    const auto also = c.writeAccessAlong ? ReservesDatabase::AlsoAsk::WriteAccess
                                         : ReservesDatabase::AlsoAsk::Nothing;

    std::vector<std::string> answers;
    const auto failure = FailureOf([&] {
        std::optional<database::Transaction<ReservesDatabase>> transaction;
        if (c.inTransaction) {
            transaction.emplace(*db);
            db->Execute(kNewUnitInsert);
        }
        answers = db->QueryPackets({kUnits, kFails, kReserves}, also);
        if (transaction) transaction->Commit();
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->FailedStatement(), kFails) << failure->what();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(engine.Count("AJCL41A"), "2");
    // The session goes on, and says whether it may write.
    EXPECT_TRUE(db->CheckWriteAccess().Allowed());
    const std::vector<std::string> after = db->QueryPackets({kUnits, kReserves});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].find(kSource), std::string::npos);
    EXPECT_NE(after[1].find(kSource), std::string::npos);
}

// A change that failed in the transaction before the batch comes out first, before any query of
// the batch is answered.
TEST_P(QueryBatchTest, AChangeThatFailedBeforeTheBatchFailsItFirst) {
    const auto failure = FailureOf([&] {
        database::Transaction transaction(*db);
        db->Execute(kNewUnitInsert);
        db->Execute("Insert into AJCL41A values('" + kSource + "','ABCDE','','','','','','','','')");
        db->QueryPackets({kUnits, kFails});
        transaction.Commit();
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::DuplicateKey) << failure->what();
    EXPECT_EQ(Count("AJCL41A"), "2");
}

// Only queries: a data-changing statement in a batch is refused, and nothing of the batch runs.
TEST_P(QueryBatchTest, RefusesAChangeAmongTheQueries) {
    const auto failure = FailureOf([&] {
        db->QueryPackets({kUnits, "Delete from AJCL43GA where JSDY_ID='" + kSource + "'"});
    });
    ASSERT_TRUE(failure);
    EXPECT_NE(std::string(failure->what()).find("查询只能读取数据"), std::string::npos)
        << failure->what();
    EXPECT_EQ(Count("AJCL43GA"), "1");
}

// The host data module hands a batch to an engine that sends queries together at once; any other
// engine's batch goes query by query through RunSQLUtf8, where a scripted host answers each.
class QueriesSeenHost : public Tdm_Data {
public:
    std::vector<std::string> seen;
    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        seen.push_back(sql);
        return Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
    }
};

TEST_P(QueryBatchTest, TheHostDataModuleGivesTheEnginesPacketsInOrder) {
    QueriesSeenHost host;
    host.Connect(where);
    const std::vector<std::string> queries = {kUnits, kReserves};
    const std::vector<std::string> packets =
        host.RunSQLBatchUtf8(host.ContextRec()->QueryContextNo, queries, true);
    EXPECT_EQ(packets, db->QueryPackets(queries));
    EXPECT_EQ(host.seen, GetParam() == Engine::Sqlite ? queries : std::vector<std::string>{});
    // A batch for a query context that is not the live one is refused as a single query is.
    EXPECT_THROW(host.RunSQLBatchUtf8(host.ContextRec()->QueryContextNo + 1, queries, true),
                 std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryBatchTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

const FailingBatchCase kFailingBatches[] = {
    {"outside_a_transaction", false, false},
    {"outside_a_transaction_with_the_write_access", false, true},
    {"behind_a_change_in_a_transaction", true, false},
};

INSTANTIATE_TEST_SUITE_P(
    Engines, FailingQueryBatchTest,
    ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                       ::testing::ValuesIn(kFailingBatches)),
    [](const ::testing::TestParamInfo<std::tuple<Engine, FailingBatchCase>>& info) {
        return std::string(std::get<0>(info.param) == Engine::Sqlite ? "Sqlite_" : "Postgres_") +
               std::get<1>(info.param).name;
    });

}  // namespace
