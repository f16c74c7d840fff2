// A query of the split history that the database does not answer is said the same way by every
// reader: the database gave no answer to the query the reader needed, and the user may try again.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/Lineage.h"
#include "history/PeriodReport.h"
#include "history/Policy.h"
#include "history/UndoPlan.h"
#include "history/VerifyHistory.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Answers the first queries it is asked, and after them none.
class FallingSilentHost : public Tdm_Data {
public:
    explicit FallingSilentHost(int answered) : answered_(answered) {}
    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        if (asked_++ >= answered_) return {};
        return Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
    }
    std::vector<std::string> RunSQLBatchUtf8(std::int32_t contextNo,
                                             const std::vector<std::string>& sqls, bool flag,
                                             ReservesDatabase::AlsoAsk also) override {
        if (asked_++ >= answered_) return {};
        return Tdm_Data::RunSQLBatchUtf8(contextNo, sqls, flag, also);
    }

private:
    int answered_;
    int asked_ = 0;
};

TEST(UnansweredHistoryQueryTest, EveryReaderSaysItInTheSameWords) {
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
    db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "100"));
    {
        PlugInHost host(db.Path());
        host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            d.GenerateForYear("2007", "2");
            d.ComputeShare(0, "60");
            d.ComputeShare(1, "40");
            d.Click("btn_ok");
        });
    }
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A"), "1");

    using Read = std::function<void(Tdm_Data&, std::int32_t)>;
    struct Case {
        const char* name;
        int answered;  // the queries answered before the database falls silent
        Read read;
        const char* said;
    };
    const Case cases[] = {
        {"a unit's lineage", 0,
         [](Tdm_Data& h, std::int32_t c) { history::ReadLineage(h, c, "ABCDE_2007_005"); },
         "数据库没有回答读取拆分历史所需的查询，请稍后再试。"},
        {"a record's copied rows", 0,
         [](Tdm_Data& h, std::int32_t c) { history::ReadRecordRows(h, c, "1"); },
         "数据库没有回答读取拆分记录所需的查询，请稍后再试。"},
        {"a period's splits", 0,
         [](Tdm_Data& h, std::int32_t c) {
             history::ReadPeriodReport(h, c, {"ABCDE", "2000-01-01", "2100-01-01"});
         },
         "数据库没有回答读取期间的拆分所需的查询，请稍后再试。"},
        // The newest standing split is found; what its undo would do is not answered.
        {"an undo's plan", 1,
         [](Tdm_Data& h, std::int32_t c) { history::ReadUndoPlan(h, c, "ABCDE_2007_005"); },
         "数据库没有回答读取撤销拆分的内容所需的查询，请稍后再试。"},
        {"the record chain's seals", 0,
         [](Tdm_Data& h, std::int32_t c) { history::VerifyHistory(h, c); },
         "数据库没有回答检查拆分记录所需的查询，请稍后再试。"},
        {"the database's split rules", 0,
         [](Tdm_Data& h, std::int32_t c) { history::ReadPolicy(h, c); },
         "数据库没有回答读取拆分规则所需的查询，未做任何改动。请稍后再试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FallingSilentHost host(c.answered);
        host.Connect(db.Path());
        std::string said;
        try {
            c.read(host, host.ContextRec()->QueryContextNo);
        } catch (const std::exception& e) {
            said = e.what();
        }
        EXPECT_EQ(said, c.said);
    }
}

}  // namespace
