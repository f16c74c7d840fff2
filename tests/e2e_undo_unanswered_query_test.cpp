// An undo whose query the database does not answer is refused in the undo's own words, and
// whatever it had written by then is rolled back: a query unanswered while the record is looked
// up, while it is checked against the database, and while the undo is read back.
#include <string>
#include <vector>

#include "history/UndoSplit.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Gives no answer to the given occurrence of a query holding fragment, and to every one after.
class UnansweringHost : public Tdm_Data {
public:
    UnansweringHost(std::string fragment, int occurrence)
        : fragment_(std::move(fragment)), occurrence_(occurrence) {}
    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        if (sql.find(fragment_) != std::string::npos && ++seen_ >= occurrence_) return {};
        return Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
    }

private:
    std::string fragment_;
    int occurrence_;
    int seen_ = 0;
};

Rows Everything(TestDatabase& db) {
    Rows all;
    for (const char* sql :
         {"SELECT * FROM AJCL41A ORDER BY JSDY_ID", "SELECT * FROM AJCL43GA ORDER BY JSDY_ID, TJND",
          "SELECT CFJL_ID, JLLX, CXJL_ID FROM AJCL49A ORDER BY CFJL_ID",
          "SELECT count(*) FROM AJCL49GA", "SELECT count(*) FROM AJCL49DA"})
        for (std::vector<std::string>& row : db.Rows(sql)) all.push_back(std::move(row));
    return all;
}

TEST(UndoUnansweredQueryTest, IsRefusedInTheUndosWordsAndLeavesTheSplitStanding) {
    struct Case {
        const char* name;
        const char* fragment;
        int occurrence;
    };
    const Case cases[] = {
        {"the newest standing split", "UNDONE_BY", 1},
        {"the split's new units", "order by XH", 1},
        {"the record checked against the database", "NOT EXISTS", 1},
        {"the read-back after the writes", "from AJCL43GA where JSDY_ID in", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "100"));
        MessageLog messages;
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
        ASSERT_EQ(db.Rows("SELECT count(*) FROM AJCL49A"), (Rows{{"1"}}));
        const Rows split = Everything(db);

        UnansweringHost data(c.fragment, c.occurrence);
        data.Connect(db.Path());
        std::string refusal;
        try {
            history::UndoSplit(data, data.ContextRec()->QueryContextNo, "ABCDE_2007_005");
        } catch (const history::UndoRefused& refused) {
            refusal = refused.what();
        }
        EXPECT_EQ(refusal, "数据库没有回答撤销拆分所需的查询，未做任何改动。请稍后再试。");
        EXPECT_FALSE(data.Database().InTransaction());
        EXPECT_EQ(Everything(db), split) << "the split stands as it was";
    }
}

}  // namespace
