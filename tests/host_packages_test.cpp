// The host packages: start-up parameters, the application server, the data module's context
// check and connection, and the host context handed to the plug-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>
#include <ostream>
#include <stdexcept>
#include <string>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "host/zelDataMod70.h"
#include "host/zelPublic70.h"
#include "platform/ClientDataSet.h"

namespace {

using ::testing::HasSubstr;

// One start-up list with the server and title the record must hold after it; an empty expectation
// means the list names no such parameter.
struct ParamsCase {
    const char* name;
    TStringList params;
    const char* appServer;
    const char* appTitle;
};
// Printed by name: the byte dump gtest would print says nothing.
void PrintTo(const ParamsCase& c, std::ostream* os) {
    *os << c.name;
}

class ParamsToSysInfoRecTest : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ParamsToSysInfoRecTest, ReadsServerAndTitle) {
    // Both names go in with empty values first, because the record outlives a case: OthersIgnored
    // expects an empty server even when Both has set one earlier in the same process.
    TSysInfoRec& record = ParamsToSysInfoRec({"AppServer=", "AppTitle="});
    // The checks below read through the reference from the first call, so they see the second list
    // only if both calls return the same object.
    ASSERT_EQ(&ParamsToSysInfoRec(GetParam().params), &record);  // one record per process
    EXPECT_EQ(record.AppServer, GetParam().appServer);
    EXPECT_EQ(record.AppTitle, GetParam().appTitle);
}

// A name matches whatever its case and surrounding blanks, and the value starts after the first
// equals sign: "AppServer=x=y" gives x=y, "APPTITLE=T\r" gives T. The lambda at the end turns the
// name field into the test name, so names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParamsToSysInfoRecTest,
    ::testing::Values(
        ParamsCase{
            "Both", {"AppServer=/data/储量.db", "AppTitle=储量管理"}, "/data/储量.db", "储量管理"},
        ParamsCase{"OthersIgnored", {"User=wang", "AppTitle=T", "no equals sign"}, "", "T"},
        ParamsCase{"LaterWins", {"AppServer=a.db", "AppServer=b.db"}, "b.db", ""},
        ParamsCase{"ValueKeepsItsEqualsSigns", {"AppServer=x=y"}, "x=y", ""},
        ParamsCase{"NameCaseAndBlanks", {" appserver =a.db", "APPTITLE=T\r"}, "a.db", "T"},
        ParamsCase{"Empty", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tdm_ServerTest, KeepsServerAndTitleAndIsOwned) {
    QObject owner;
    auto* server = new Tdm_Server(&owner);
    QString result;
    server->svr_SetAppServer("/data/reserves.db", result);
    server->svr_SetAppTitle("储量");
    EXPECT_EQ(result, "/data/reserves.db");
    EXPECT_EQ(server->AppServer(), "/data/reserves.db");
    EXPECT_EQ(server->AppTitle(), "储量");
    EXPECT_EQ(server->parent(), &owner);
}

class Tdm_DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The creating database object lives only inside the braces below, so it is gone before a
        // test connects to the same path.
        path_ = dir_.filePath("储量.db").toStdString();
        { SqliteReservesDatabase create(path_, ReservesDatabase::OpenMode::CreateEmpty); }
    }
    // dm_Server is a global, so a server left behind would give the next test a path it never set.
    // Deleting null does nothing.
    void TearDown() override {
        delete dm_Server;
        dm_Server = nullptr;
    }
    static std::string Failure(Tdm_Data& data, std::int32_t context) {
        try {
            data.RunSQL(context, "Select * from AJCL40", true);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
    QTemporaryDir dir_;
    std::string path_;
};

TEST_F(Tdm_DataTest, RunSqlChecksTheQueryContextNumber) {
    Tdm_Data data;
    data.Connect(path_);
    data.ContextRec()->QueryContextNo = 7;
    EXPECT_EQ(Failure(data, 7), "");
    EXPECT_EQ(Failure(data, 6), "查询上下文编号 6 无效");
}

TEST_F(Tdm_DataTest, ConnectsLazilyToTheApplicationServer) {
    Tdm_Data data;
    EXPECT_THAT(Failure(data, 1), HasSubstr("未设置应用服务器"));
    dm_Server = new Tdm_Server;
    // A server object without a path must fail like no server at all; only the path set below lets
    // the same data object connect by itself.
    EXPECT_THAT(Failure(data, 1), HasSubstr("未设置应用服务器"));
    QString result;
    dm_Server->svr_SetAppServer(QString::fromStdString(path_), result);
    EXPECT_EQ(Failure(data, 1), "");
    EXPECT_EQ(data.Database().Location(), path_);
}

TEST_F(Tdm_DataTest, ConnectRefusesAFileThatIsNoReservesDatabase) {
    Tdm_Data data;
    data.Connect(path_);
    EXPECT_THROW(data.Connect(dir_.filePath("missing.db").toStdString()), std::runtime_error);
    EXPECT_EQ(Failure(data, 1), "");  // still on the database it had
}

TEST_F(Tdm_DataTest, DestroyedServerClearsTheGlobal) {
    dm_Server = new Tdm_Server;
    delete dm_Server;
    // The destructor has to reset the pointer, or TearDown would delete the same object again.
    EXPECT_EQ(dm_Server, nullptr);
}

TEST(THostContextTest, PublishesTheDataModuleAndTheCurrentUnit) {
    Tdm_Data data;
    THostContext context(&data);
    EXPECT_EQ(context.property("dm_Data").value<QObject*>(), &data);
    context.SetCurrentUnit("KLM01_2007_001");
    platform::ClientDataSet& records = context.RecordSet();
    ASSERT_EQ(records.RecordCount(), 1);
    EXPECT_EQ(records.FieldByName("JDBT").AsString(), "KLM01_2007_001");
    EXPECT_EQ(records.FieldByName("JDBT").Size(), 14);
    // Must replace the row, not add one; records is still the reference taken before this call, so
    // a holder of the record set sees the new unit.
    context.SetCurrentUnit("DN201_2008_002");
    EXPECT_EQ(records.RecordCount(), 1);
    EXPECT_EQ(records.FieldByName("JDBT").AsString(), "DN201_2008_002");
}

}  // namespace
