// The commit: all or nothing, refused when it would remove reserves and write none, and safe with
// any text in the values it carries.
#include <QComboBox>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Opens the error shown when a commit fails part-way. The refusals tested further down carry their
// own messages without it, because they stop before a statement is sent.
const char* kRollbackPrefix = "入库失败，本次拆分没有写入任何数据：";

// Each test starts from one source unit with reserves in two years, 80 per quantity in 2007 and 90
// in 2023. The split is made for 2007, but the delete names only the unit, so a stored commit
// takes the 2023 row away too; the row counts below depend on that.
class CommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_005", "ABCDE", "一区");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2007", std::vector<std::string>(9, "80"));
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "90"));
    }
    // Brings the dialog to the point where btn_ok can be pressed. The unit node has to be picked
    // for the source's reserves to be deleted; the test that skips this step sees them stay. Every
    // new unit gets 50 percent, so a count of 2 adds up to the whole and each new row holds 80 *
    // 50% = 40. A count of 0 leaves the list empty and the loop does nothing.
    static void Prepare(DialogDriver& d, const QString& count) {
        d.PickUnitNode();
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", count);
        d.Click("btn_part");
        for (int i = 0; i < d.ListItems().size(); ++i) d.ComputeShare(i, "50");
    }
    TestDatabase db;
    MessageLog messages;
};

TEST_F(CommitTest, SendsUnitRowsThenReserveRowsThenTheDelete) {
    ScriptedHost* scripted = nullptr;
    // Fills in scripted, so anything set on it has to follow this call and precede Run.
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    host->Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        Prepare(d, "2");
        d.Click("btn_ok");
    });
    const std::vector<std::string> split = SplitStatementsOf(scripted->commands);
    // Two unit rows, two reserve rows and one delete; the calls that open, fill and close the
    // record are not counted here.
    ASSERT_EQ(split.size(), 5u);
    const std::vector<std::string> starts = {
        "Insert into AJCL41A values('ABCDE_2007_006'",
        "Insert into AJCL41A values('ABCDE_2007_007'", "Insert into AJCL43GA(JSDY_ID",
        "Insert into AJCL43GA(JSDY_ID", "Delete from AJCL43GA where JSDY_ID='ABCDE_2007_005'"};
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(split[i].rfind(starts[i], 0), 0u) << split[i];
    EXPECT_NE(split[3].find("values('ABCDE_2007_007','ABCDE','2007','40'"), std::string::npos);
    // The database files every row the split changes under the record opened before the first of
    // them, and checks the record once the delete is done.
    EXPECT_EQ(scripted->commands.front().rfind("Call KELVANE_HISTORY.BEGIN_RECORD('CF',", 0), 0u)
        << scripted->commands.front();
    EXPECT_EQ(scripted->commands.back(), "Call KELVANE_HISTORY.CLOSE_RECORD()");
    // The delete comes directly before the closing call, so the record is checked against the
    // finished change.
    EXPECT_EQ(scripted->commands[scripted->commands.size() - 2], split.back());
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "0");
}

TEST_F(CommitTest, FailureAtAnyStatementLeavesTheDatabaseAsBefore) {
    const std::string before = db.Dump();
    // Two new units: five statements of the split and seven of its record (open, two new units,
    // three totals, close).
    for (int failing = 1; failing <= 12; ++failing) {
        SCOPED_TRACE(failing);
        // The log lives as long as the test, not the pass; without clearing it the count of one
        // error would fail from the second pass on.
        messages.errors.clear();
        ScriptedHost* scripted = nullptr;
        auto host = PlugInHost::Scripted(db.Path(), scripted);
        // Counts from 1. At 1 the opening of the record fails before any row is written; at 12 the
        // closing call fails, when the inserts and the delete have already run and must all be
        // undone.
        scripted->failCommand = failing;
        bool stayedOpen = false;
        host->Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            Prepare(d, "2");
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.errors.size(), 1);
        EXPECT_TRUE(messages.errors[0].startsWith(kRollbackPrefix))
            << messages.errors[0].toStdString();
        EXPECT_TRUE(messages.errors[0].contains("injected failure"));
        // The failing command is itself logged, so equality means nothing was sent after it.
        EXPECT_EQ(scripted->commands.size(), static_cast<std::size_t>(failing));
        EXPECT_EQ(db.Dump(), before);
    }
}

TEST_F(CommitTest, PressingAgainAfterAFailureStartsAfresh) {
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    // Hits the first press after some commands have already gone through. Only one error is
    // expected in all, so the second press must run to the end.
    scripted->failCommand = 4;
    host->Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        Prepare(d, "2");
        d.Click("btn_ok");
        EXPECT_TRUE(dialog.isVisible());
        d.Click("btn_ok");
    });
    EXPECT_EQ(messages.errors.size(), 1);
    // The source and two new units. Rows left from the failed press would show up here or in the
    // list of quantities below.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL41A"), "3");
    EXPECT_EQ(db.Scalar("SELECT group_concat(NXYDZCLTJ) FROM AJCL43GA"), "40.0,40.0");
}

TEST_F(CommitTest, RefusesACommitThatWouldRemoveReservesAndWriteNone) {
    struct Case {
        const char* name;
        std::function<void(DialogDriver&)> arrange;
        // Returning nullopt lets the query go to the database; a returned QString, even a null
        // one, replaces its answer.
        std::function<std::optional<QString>(const std::string&)> answer;
        QString message;  // empty: silent
    };
    // A well-formed answer with a field and no rows: the query worked and found nothing. The null
    // QString in the last case stands for no answer at all, which is expected to add no error of
    // its own.
    const QString noRows =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"JSDY_ID\" fieldtype=\"string\" WIDTH=\"14\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA/></DATAPACKET>";
    // Only the query for the master row is replaced. The packet is captured by value because the
    // returned function outlives this call.
    auto master = [](const QString& packet) {
        return [packet](const std::string& sql) -> std::optional<QString> {
            if (sql.rfind("Select * from AJCL41A", 0) == 0) return packet;
            return std::nullopt;
        };
    };
    const std::vector<Case> cases = {
        {"empty list after picking a year",
         [](DialogDriver& d) {
             // The list is filled first, so it is picking a year afterwards that empties it.
             Prepare(d, "2");
             d.PickYear(0);
         },
         nullptr, "没有可入库的新单元。"},
        {"a count of 0", [](DialogDriver& d) { Prepare(d, "0"); }, nullptr, "没有可入库的新单元。"},
        {"an ID typed but not renamed",
         [](DialogDriver& d) {
             Prepare(d, "2");
             d.ClickListItem(1);
             // btn_edit is not pressed, so the typed ID is never applied and the unit is still
             // listed as ABCDE_2007_007.
             d.Type("ed_new", "ABCDE_2007_077");
         },
         nullptr, "新单元“ABCDE_2007_007”在工作集中没有对应的行，未入库。"},
        {"no master row", [](DialogDriver& d) { Prepare(d, "1"); }, master(noRows),
         "计算单元“ABCDE_2007_005”在AJCL41A中不存在，未入库。"},
        {"no answer to the master row query", [](DialogDriver& d) { Prepare(d, "1"); },
         master(QString()), ""},
    };
    const std::string before = db.Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.errors.clear();
        ScriptedHost* scripted = nullptr;
        auto host = PlugInHost::Scripted(db.Path(), scripted);
        scripted->answer = c.answer;
        bool stayedOpen = false;
        host->Run("ABCDE_2007_005", [&](QDialog& dialog) {
            DialogDriver d(dialog);
            c.arrange(d);
            d.Click("btn_ok");
            stayedOpen = dialog.isVisible();
            d.Click("btn_cancle");
        });
        EXPECT_TRUE(stayedOpen);
        // Not even the call that opens the record was sent, so a refusal leaves nothing to roll
        // back.
        EXPECT_TRUE(scripted->commands.empty());
        EXPECT_EQ(messages.errors, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(db.Dump(), before);
    }
}

TEST_F(CommitTest, WithoutAPickedUnitTheSourceReservesStayOnceConfirmed) {
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.PickYear(d.Get<QComboBox>("cbbox_nd")->findText("2007"));
        d.Type("ed_num", "1");
        d.Click("btn_part");
        d.ComputeShare(0, "100");
        d.Click("btn_ok");
    });
    // Unlike Prepare, this run picks no unit node, so the source's rows would count beside the new
    // ones. The question is raised once and the commit still goes through.
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_TRUE(messages.questions[0].contains("将与新单元的储量重复计算"));
    // The 2007 and 2023 rows both stay, and the one new row is counted by its BDQ_ID below.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_005'"), "2");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005'"), "1");
}

TEST_F(CommitTest, ApostrophesAndStatementTextInValuesAreStoredLiterally) {
    const std::string hostile = "x'); DELETE FROM AJCL43GA; --";
    // Doubled apostrophes are stored as single ones, so QKMC equals hostile. The update has no
    // condition and must run before ABCDE_2007_009 is added, or that unit would match the query on
    // JSDYJK as well.
    db.Exec("UPDATE AJCL41A SET QKMC='x''); DELETE FROM AJCL43GA; --', JSDYJK='O''Brien井'");
    // A bystander whose reserve row would vanish if the DELETE inside the value were ever
    // executed. Its number also makes the first new unit ABCDE_2007_010.
    db.AddUnit("ABCDE_2007_009", "ABCDE");
    db.AddReserves("ABCDE_2007_009", "ABCDE", "2023", std::vector<std::string>(9, "1"));
    PlugInHost host(db.Path());
    host.Run("ABCDE_2007_005", [&](QDialog& dialog) {
        DialogDriver d(dialog);
        Prepare(d, "2");
        d.ClickListItem(1);
        // As long as a unit ID may be: 14 characters.
        d.Type("ed_new", "AB');DROP T;--");
        // Applies the typed ID to the second new unit; without it the commit would be refused, as
        // in the case above.
        d.Click("btn_edit");
        d.Click("btn_ok");
    });
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, QKMC, JSDYJK FROM AJCL41A WHERE JSDYJK='O''Brien井' "
                      "ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"AB');DROP T;--", hostile, "O'Brien井"},
                                                     {"ABCDE_2007_005", hostile, "O'Brien井"},
                                                     {"ABCDE_2007_010", hostile, "O'Brien井"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID='ABCDE_2007_009'"), "1");
    // Both new rows name the source, the one under the renamed ID included.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE BDQ_ID='ABCDE_2007_005'"), "2");
}

}  // namespace
