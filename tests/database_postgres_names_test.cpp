// What the reserves statements reach by name on a PostgreSQL server: the client's ORA_* calls and
// the reserves tables fixed in the text, and every function, operator and view in the session's
// search path out of reach of other roles, so that look-alikes planted in public change no answer.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/OracleExpressions.h"
#include "database/ReservesDatabase.h"
#include "database/postgres/PostgresStatementNames.h"
#include "split/Statements.h"
#include "support/SplitQueries.h"
#include "support/postgres/PlantedLookAlikes.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

struct NamesCase {
    const char* sql;
    const char* server;
};

TEST(PostgresStatementNamesTest, CallsAndReserveTablesAreQualifiedAndNothingElse) {
    const database::postgres::PublicRelations relations = {"ajcl41a", "ajcl43ga", "ajcl40"};
    const std::vector<NamesCase> cases = {
        {"Select ORA_TO_NUMBER(ORA_SUBSTR(x,1,2), t.x) from AJCL41A",
         "Select kelvane_oracle.ORA_TO_NUMBER(NULLIF(pg_catalog.substr(x, 1, 2), ''), t.x) from "
         "public.AJCL41A"},
        {"Select ora_concat(a, b) from ajcl41a, AJCL40 where AJCL41A.YQT_ID=AJCL40.YQT_ID",
         "Select kelvane_oracle.ora_concat(a, b) from public.ajcl41a, public.AJCL40 where "
         "AJCL41A.YQT_ID=AJCL40.YQT_ID"},
        {"Insert into AJCL43GA(JSDY_ID) values('AJCL43GA')",
         "Insert into public.AJCL43GA(JSDY_ID) values('AJCL43GA')"},
        {"Insert into AJCL41A values('a')", "Insert into public.AJCL41A values('a')"},
        {"Delete from AJCL43GA where JSDY_ID='x'", "Delete from public.AJCL43GA where JSDY_ID='x'"},
        {"Select * from AJCL41A inner join AJCL43GA on AJCL41A.JSDY_ID=AJCL43GA.JSDY_ID",
         "Select * from public.AJCL41A inner join public.AJCL43GA on "
         "AJCL41A.JSDY_ID=AJCL43GA.JSDY_ID"},
        {"Select \"ajcl41a\".x from \"ajcl41a\"", "Select \"ajcl41a\".x from public.\"ajcl41a\""},
        // Already qualified, a column's qualifier, an alias, a call, a literal, a comment, a table
        // of another name: as they stand.
        {"Select x from public.AJCL41A", "Select x from public.AJCL41A"},
        {"Select kelvane_oracle.ORA_TRIM(x) from dual",
         "Select kelvane_oracle.ORA_TRIM(x) from dual"},
        {"Select 1 as AJCL41A, AJCL40(2), 'AJCL43GA' -- AJCL40\n from AJCL43OA",
         "Select 1 as AJCL41A, AJCL40(2), 'AJCL43GA' -- AJCL40\n from AJCL43OA"},
        {"Select LPAD(ORA, 3) , to_char(sysdate,'YYYY') from dual",
         "Select LPAD(ORA, 3) , to_char(sysdate,'YYYY') from dual"},
    };
    for (const NamesCase& c : cases)
        EXPECT_EQ(database::OracleStatementForServer(c.sql, relations), c.server) << c.sql;
}

TEST(PostgresStatementNamesTest, TheReserveTablesAndViewsOfTheSchemaAreTheOnesQualified) {
    const database::postgres::PublicRelations relations = database::postgres::ReservesRelations();
    for (const char* name : {"ajcl40", "ajcl41a", "ajcl41a_q_v", "ajcl43ga", "ajcl43oa"})
        EXPECT_TRUE(relations.contains(name)) << name;
    EXPECT_FALSE(relations.contains("dual")) << "in the compatibility schema";
}

// Every query of a split, and a split's writes read back, with each look-alike planted in public
// by the database's owner: the same answers as without it.
TEST(PostgresStatementNamesTest, LookAlikesPlantedInPublicChangeNoAnswerOfASplit) {
    TestServerDatabase pg;
    pg.AddField("ABCDE", "测试气田");
    for (const char* id : {"ABCDE_2007_001", "ABCDE_2007_005", "ABCDE_2007_007"})
        pg.AddUnit(id, "ABCDE");
    pg.AddReserves("ABCDE_2007_005", "ABCDE", "2007",
                   {"100", "70.35", "1e-5", "NULL", "0.5", "12345678.9", "0", "-2.5", "1e125"});
    const std::string source = "ABCDE_2007_005";
    const SplitQueries queries(source);
    std::map<std::string, std::string> before;  // the answer to each query
    {
        auto db = OpenReservesDatabase(pg.Server(), ReservesDatabase::OpenMode::Existing);
        for (const std::string& sql : queries.All()) before[sql] = db->QueryPacket(sql);
    }
    // The answers the plants would falsify, derived apart from the engine.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_NE(before[queries.previousYear].find("ND=\"" + std::to_string(local.tm_year + 1900 - 1) +
                                                "\""),
              std::string::npos)
        << before[queries.previousYear];
    EXPECT_NE(before[queries.numberingOne].find("ABCDE_2007_008"), std::string::npos)
        << before[queries.numberingOne];
    EXPECT_NE(before[queries.numberingTwelve].find("ABCDE_2007_019"), std::string::npos)
        << before[queries.numberingTwelve];
    EXPECT_NE(before[queries.fallback].find("ABCDE_2008_001"), std::string::npos)
        << before[queries.fallback];

    for (const PlantedLookAlike& plant : PlantedLookAlikes()) {
        SCOPED_TRACE(plant.name);
        for (const std::string& sql : plant.create) pg.Exec(sql);
        {
            auto db = OpenReservesDatabase(pg.Server(), ReservesDatabase::OpenMode::Existing);
            for (const std::string& sql : queries.All())
                EXPECT_EQ(db->QueryPacket(sql), before[sql]) << sql;
            db->Execute(split::ReservesInsert("ABCDE_2007_099", "ABCDE", "2007",
                                              {"1", "2.5", "", "4", "5", "6", "7", "8", "9"},
                                              source));
        }
        EXPECT_EQ(
            pg.Rows("SELECT TJND, NXYDZCLZL, GQDZCL, BDQ_ID FROM AJCL43GA"
                    " WHERE JSDY_ID = 'ABCDE_2007_099'"),
            (std::vector<std::vector<std::string>>{{"2007", "2.5", "<null>", "ABCDE_2007_005"}}));
        pg.Exec("DELETE FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_099'");
        for (const std::string& sql : plant.drop) pg.Exec(sql);
    }
}

}  // namespace
