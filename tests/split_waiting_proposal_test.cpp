// While a split proposal waits for its decision, its new unit IDs are taken: the numbering counts
// them with the stored units of the field and year, in the same statements, and a rename to one of
// them is refused naming the proposal. A decided proposal takes nothing, and a database without
// proposals is asked exactly what it was asked before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "split/Refusal.h"
#include "split/RenameCheck.h"
#include "support/harness/SplitSteps.h"

namespace {

using Ids = std::vector<std::string>;

class WaitingProposalTest : public SplitStepsTest {
protected:
    void SetUp() override {
        SplitStepsTest::SetUp();
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_001", "ABCDE");
        db.AddUnit(source, "ABCDE");
        db.AddField("FGHIJ", "另一气田");
        db.AddUnit("FGHIJ_2007_012", "FGHIJ");
    }

public:
    void Store(const std::string& id) { db.AddUnit(id, id.substr(0, 5)); }
    // A split proposal of proposalSource for the new units ids, as the database stores one.
    void Propose(int number, const std::string& proposalSource, const Ids& ids) {
        const std::string n = std::to_string(number);
        db.Arrange("INSERT INTO AJCL49A VALUES(" + n +
                   ",'SQ',NULL,'2025-01-01 00:00:00','u','h',NULL,NULL,'" + proposalSource +
                   "','2007','" + proposalSource + "')");
        for (std::size_t i = 0; i < ids.size(); ++i)
            db.Arrange("INSERT INTO AJCL49B VALUES(" + n + "," + std::to_string(i + 1) + ",'" +
                       ids[i] + "',50)");
    }
    // The rejection number that decides the proposal.
    void Reject(int number, int proposal) {
        const std::string n = std::to_string(number);
        db.Arrange("INSERT INTO AJCL49A VALUES(" + n +
                   ",'BH',NULL,'2025-01-02 00:00:00','v','h',NULL,NULL,NULL,NULL,NULL)");
        db.Arrange("INSERT INTO AJCL49S VALUES(" + n + "," + std::to_string(proposal) + ")");
    }

protected:
    std::string RenameRefusal(const std::string& newId) {
        try {
            split::CheckRename(host, ContextNo(), newId, {}, source,
                               [](const std::string&) { return true; });
        } catch (const split::Refusal& e) {
            return e.what();
        }
        return "(accepted)";
    }
    int Mentioning(const std::string& table) {
        int count = 0;
        for (const std::string& sql : host.queries)
            count += sql.find(table) != std::string::npos ? 1 : 0;
        return count;
    }
};

struct NumberingCase {
    const char* name;
    void (*arrange)(WaitingProposalTest&);
    int count;
    const char* year;
    Ids numbered;
};

void PrintTo(const NumberingCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitingNumberingTest : public WaitingProposalTest,
                             public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(WaitingNumberingTest, CountsTheWaitingProposalsNewUnitsInTheSameStatements) {
    const NumberingCase& c = GetParam();
    c.arrange(*this);
    EXPECT_EQ(Number(c.count, c.year), c.numbered);
    // The room check and one numbering statement per unit, as without proposals, each reading the
    // stored units and the waiting proposals at once; a fallback only where neither qualifies.
    int numbering = 0;
    for (const std::string& sql : host.queries) {
        if (sql.rfind("Select MAX(", 0) != 0) continue;
        ++numbering;
        EXPECT_NE(sql.find("AJCL49S"), std::string::npos) << sql;
    }
    EXPECT_EQ(numbering, 1 + c.count);
}

const NumberingCase kNumberingCases[] = {
    {"AWaitingProposalsIdsAreSkipped",
     [](WaitingProposalTest& t) {
         t.Propose(7, "ABCDE_2007_001", {"ABCDE_2007_008", "ABCDE_2007_007"});
     },
     2,
     "2007",
     {"ABCDE_2007_009", "ABCDE_2007_010"}},
    {"ARejectedProposalsIdsAreFree",
     [](WaitingProposalTest& t) {
         t.Propose(7, "ABCDE_2007_001", {"ABCDE_2007_009"});
         t.Reject(8, 7);
     },
     2,
     "2007",
     {"ABCDE_2007_006", "ABCDE_2007_007"}},
    // Where no stored unit is of the year, the waiting proposal's IDs are still counted.
    {"AYearOnlyAWaitingProposalNumbersIsContinued",
     [](WaitingProposalTest& t) {
         t.Propose(7, "ABCDE_2007_001", {"ABCDE_2024_001", "ABCDE_2024_002"});
     },
     1,
     "2024",
     {"ABCDE_2024_003"}},
    {"AProposalOfAnotherFieldIsNotCounted",
     [](WaitingProposalTest& t) { t.Propose(7, "FGHIJ_2007_012", {"ABCDE_2007_020"}); },
     1,
     "2007",
     {"ABCDE_2007_006"}},
    // Text sequences of another year, stored or proposed, are never read as numbers.
    {"UnnumberedIdsOfAnotherYearDoNotStopIt",
     [](WaitingProposalTest& t) {
         t.Store("ABCDE_2006_abc");
         t.Propose(7, "ABCDE_2007_001", {"ABCDE_2006_0x1", "ABCDE_2007_011"});
     },
     1,
     "2007",
     {"ABCDE_2007_012"}},
};

INSTANTIATE_TEST_SUITE_P(Table, WaitingNumberingTest, ::testing::ValuesIn(kNumberingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitingProposalTest, AWaitingIdLeavesTheSequenceRoomItLeaves) {
    Propose(7, "ABCDE_2007_001", {"ABCDE_2007_998"});
    try {
        Number(2, "2007");
        ADD_FAILURE() << "numbered past 999";
    } catch (const split::Refusal& e) {
        EXPECT_NE(std::string(e.what()).find("最多还能拆出 1 个新单元"), std::string::npos)
            << e.what();
    }
}

TEST_F(WaitingProposalTest, AStoredUnnumberedIdIsNamedAsBefore) {
    Propose(7, "ABCDE_2007_001", {"ABCDE_2007_008"});
    db.AddUnit("ABCDE_2007_05a", "ABCDE");
    try {
        Number(1, "2007");
        ADD_FAILURE() << "the numbering went through";
    } catch (const database::DatabaseError& e) {
        EXPECT_EQ(e.Kind(), database::ErrorKind::NotNumber);
        EXPECT_NE(std::string(e.what()).find("已存储的计算单元“ABCDE_2007_05a”"), std::string::npos)
            << e.what();
    }
}

TEST_F(WaitingProposalTest, AWaitingUnnumberedIdIsNamedWithItsProposal) {
    Propose(7, "ABCDE_2007_001", {"ABCDE_2007_008", "ABCDE_2007_x9"});
    try {
        Number(1, "2007");
        ADD_FAILURE() << "the numbering went through";
    } catch (const split::Refusal& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "生成新单元编号时，发现待审核的拆分申请 7 中的新单元编号“ABCDE_2007_x9”第 12 至 "
            "14 个字符不是三位数字序号，无法接着编号，没有生成新单元。请等该申请审核后再拆分，"
            "或请管理员处理。");
    }
}

TEST_F(WaitingProposalTest, ARenameToAWaitingIdIsRefusedNamingTheProposal) {
    Propose(7, "ABCDE_2007_001", {"ABCDE_2007_008", "KLM_自编_1"});
    EXPECT_EQ(RenameRefusal("ABCDE_2007_008"),
              "新单元编号“ABCDE_2007_008”已被待审核的拆分申请 7 占用。未修改。请换一个编号。");
    EXPECT_EQ(RenameRefusal("klm_自编_1"),
              "新单元编号“klm_自编_1”与待审核的拆分申请 7 中的新单元“KLM_自编_1”只有字母大小写"
              "不同，已被占用。未修改。请换一个编号。");
    // A stored unit is named before a proposal.
    db.AddUnit("ABCDE_2007_008", "ABCDE");
    EXPECT_EQ(RenameRefusal("ABCDE_2007_008"),
              "新单元“ABCDE_2007_008”已存在于储量数据库中，未修改。请换一个编号。");
    // One statement reads both, as one read the stored units before.
    host.queries.clear();
    EXPECT_EQ(RenameRefusal("12345_2007_006"), "(accepted)");
    EXPECT_EQ(host.queries.size(), 1u);
}

TEST_F(WaitingProposalTest, ARenameToARejectedProposalsIdIsAllowed) {
    Propose(7, "ABCDE_2007_001", {"ABCDE_2007_008"});
    Reject(8, 7);
    EXPECT_EQ(RenameRefusal("ABCDE_2007_008"), "(accepted)");
}

TEST_F(WaitingProposalTest, ADatabaseWithoutProposalsIsAskedAsBefore) {
    db.RemoveHistoryCapture();
    host.Connect(db.Path());
    db.AddUnit("ABCDE_2007_006", "ABCDE");
    EXPECT_EQ(Number(2, "2007"), (Ids{"ABCDE_2007_007", "ABCDE_2007_008"}));
    EXPECT_EQ(RenameRefusal("abcde_2007_006"),
              "新单元“abcde_2007_006”与储量数据库中已有的计算单元“ABCDE_2007_006”只有字母大小写"
              "不同，未修改。请换一个编号。");
    EXPECT_EQ(Mentioning("AJCL49"), 0);
    EXPECT_EQ(host.queries.size(), 1u + 2u + 1u);
    EXPECT_EQ(host.queries.back().rfind("Select * from AJCL41A where JSDY_ID in (", 0), 0u);
}

}  // namespace
