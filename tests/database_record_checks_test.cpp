// The checks a split's record passes when it is closed, on a real file whose triggers copy the
// transaction's rows: a new unit the record names is one the transaction wrote into AJCL41A.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/sqlite/SqliteReservesDatabase.h"

namespace {

struct Case {
    const char* what;
    std::vector<std::string> between;  // after the record is opened and the new unit written
    const char* refusal;               // "" for none
};

class RecordChecksTest : public ::testing::TestWithParam<Case> {};

TEST_P(RecordChecksTest, ClosingASplitRecordChecksItsNewUnits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SqliteReservesDatabase db(dir.filePath("r.db").toStdString(),
                              ReservesDatabase::OpenMode::CreateEmpty);
    db.Execute("Insert into AJCL41A(JSDY_ID, YQT_ID) values('ABCDE_2007_005', 'ABCDE')");
    db.StartTransaction();
    db.Execute(
        "Call KELVANE_HISTORY.BEGIN_RECORD('CF', NULL, 'x', 'x', NULL, 'ABCDE_2007_005', '2007', "
        "'ABCDE_2007_005')");
    for (const char* unit : {"ABCDE_2007_006", "ABCDE_2007_007"})
        db.Execute("Insert into AJCL41A(JSDY_ID, YQT_ID) values('" + std::string(unit) +
                   "', 'ABCDE')");
    db.Execute("Call KELVANE_HISTORY.ADD_NEW_UNIT('1', 'ABCDE_2007_006', '60')");
    db.Execute("Call KELVANE_HISTORY.ADD_NEW_UNIT('2', 'ABCDE_2007_007', '40')");
    for (const std::string& sql : GetParam().between) db.Execute(sql);
    std::string refusal;
    try {
        db.Execute("Call KELVANE_HISTORY.CLOSE_RECORD()");
    } catch (const database::DatabaseError& e) {
        refusal = e.what();
    }
    db.Rollback();
    if (*GetParam().refusal == '\0')
        EXPECT_EQ(refusal, "");
    else
        EXPECT_NE(refusal.find(GetParam().refusal), std::string::npos) << refusal;
}

// A row put into the record's new units by hand, past the procedure that checks each one.
std::string ByHand(const char* unit) {
    return "INSERT INTO AJCL49B(CFJL_ID, XH, JSDY_ID, ZBFL) SELECT CFJL_ID, 3, " +
           std::string(unit) + ", 0 FROM AJCL49K";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordChecksTest,
    ::testing::Values(
        Case{"the units the transaction wrote", {}, ""},
        Case{"a unit the transaction did not write",
             {ByHand("'FGHIJ_2010_001'")},
             "新单元“FGHIJ_2010_001”不是本次拆分在AJCL41A中写入的计算单元"},
        Case{"a unit written into AJCL41A, named a second time", {ByHand("'ABCDE_2007_006'")}, ""},
        Case{"a unit without an ID",
             {ByHand("NULL")},
             "新单元“”不是本次拆分在AJCL41A中写入的计算单元"},
        Case{"a unit whose ID differs in case only",
             {ByHand("'abcde_2007_006'")},
             "新单元“abcde_2007_006”不是本次拆分在AJCL41A中写入的计算单元"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
