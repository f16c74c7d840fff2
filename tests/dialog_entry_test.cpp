// The entry point linked in-process, so the test can watch fm_Kelvane and the dialog's datasets:
// its lifetime, the one server module, the host's silent answers and errors before showing.
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QTimer>

#include "dialog/fmKelvane.h"
#include "platform/Errors.h"
#include "plugin/KelvaneA.h"
#include "split/Statements.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"
#include "support/harness/TestDatabase.h"

namespace {

// Calls LoadDllPlugIn inside the test process on a small database of one field, one unit and two
// years of reserves, so that the globals fm_Kelvane and dm_Server can be read both while the
// dialog is open and after the call. PlugInHost passes the open dialog to a callback, which makes
// its checks and then has to close it. Where a test needs a special answer from the host,
// ScriptedHost replaces the result of chosen queries. MessageLog is read at the end to show that
// no error was reported.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_005", "ABCDE");
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2023", std::vector<std::string>(9, "1"));
        db.AddReserves("ABCDE_2007_005", "ABCDE", "2024", std::vector<std::string>(9, "1"));
    }
    TestDatabase db;
    MessageLog messages;
};

TEST_F(EntryTest, DialogReferenceIsSetOnlyWhileTheDialogLives) {
    PlugInHost host(db.Path());
    // Kept only to compare with null after the run, when the dialog it pointed to is gone.
    Tfm_Kelvane* seen = nullptr;
    EXPECT_EQ(fm_Kelvane, nullptr);
    EXPECT_EQ(host.Run(
                  "ABCDE_2007_005",
                  [&](QDialog& dialog) {
                      seen = fm_Kelvane;
                      // The upcast makes both sides the address of the same QDialog part of the
                      // object.
                      EXPECT_EQ(static_cast<QDialog*>(fm_Kelvane), &dialog);
                      DialogDriver(dialog).Click("btn_cancle");
                  },
                  &LoadDllPlugIn),
              1);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(fm_Kelvane, nullptr);
    // A cleared pointer alone would not show that the dialog was destroyed, so the application's
    // top-level widgets are searched by name as well.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                             [](QWidget* w) { return w->objectName() == "fm_Kelvane"; }));
}

TEST_F(EntryTest, OneServerModulePerProcessButParametersAreReadOnEveryCall) {
    PlugInHost host(db.Path());
    host.Run(
        "ABCDE_2007_005", [](QDialog& d) { DialogDriver(d).Click("btn_cancle"); }, &LoadDllPlugIn);
    ASSERT_NE(dm_Server, nullptr);
    Tdm_Server* first = dm_Server;
    // A copy taken before the second call, so that a later change inside the module would show up
    // in the comparison.
    const QString server = first->AppServer();

    TStringList parameters{"AppServer=/elsewhere.db", "AppTitle=另一个标题"};
    TApplication application;
    // LoadDllPlugIn returns only after the dialog has closed, so the closing step must be queued
    // beforehand. The dialog's own event loop then runs it.
    QTimer::singleShot(0, [] {
        if (fm_Kelvane) fm_Kelvane->done(0);
    });
    // The dialog ends with done(0) and the call still returns 1, so the return value is not the
    // dialog's result code.
    EXPECT_EQ(LoadDllPlugIn(&application, 7, -1, &parameters, &host.Context()), 1);
    EXPECT_EQ(dm_Server, first);
    EXPECT_EQ(dm_Server->AppServer(), server);
    // With an empty list the function still gives /elsewhere.db. The second call's parameters were
    // therefore read and kept, although the module stayed on its first server.
    EXPECT_EQ(ParamsToSysInfoRec({}).AppServer, "/elsewhere.db");
}

TEST_F(EntryTest, MissingDataModulePropertyRaisesBeforeAnyDialogExists) {
    // A bare QObject carries no properties. The server path is valid, so the missing property is
    // what makes the call fail.
    QObject context;
    TStringList parameters{"AppServer=" + db.Path()};
    TApplication application;
    EXPECT_THROW(LoadDllPlugIn(&application, 0, 0, &parameters, &context),
                 platform::EPropertyError);
    EXPECT_EQ(fm_Kelvane, nullptr);
}

// Each query of the opening answered with empty text stops there, silently, in its own state.
TEST_F(EntryTest, EmptyAnswerStopsTheOpeningSilently) {
    struct Case {
        std::string query;
        // What the dialog already holds when the opening stops: the year's text, the year list,
        // the field's node and the NodeTree pointer.
        bool textSet, listSet, fieldNode, nodeTreeSet;
        platform::DataSetState dataset;
        std::string datasetColumn;  // a column of the result left open in cds_clientdata
    };
    // In the order of the opening, so each case keeps what the earlier queries filled in. The
    // emptied query leaves cds_clientdata as it was: Inactive in the first case, open on an
    // earlier result in the others.
    const std::vector<Case> cases = {
        {split::PreviousYearQuery(), false, false, false, false, platform::DataSetState::Inactive,
         ""},
        {split::YearsQuery("ABCDE_2007_005"), true, false, false, false,
         platform::DataSetState::Browse, "ND"},
        {split::FieldNodeQuery("ABCDE_2007_005"), true, true, false, false,
         platform::DataSetState::Browse, "XZND"},
        {split::UnitNodeQuery("ABCDE_2007_005"), true, true, true, true,
         platform::DataSetState::Browse, "JD_ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ScriptedHost* scripted = nullptr;
        auto host = PlugInHost::Scripted(db.Path(), scripted);
        // An empty QString is itself an answer, while nullopt leaves the query to the host's usual
        // data.
        scripted->answer = [&](const std::string& sql) -> std::optional<QString> {
            if (sql == c.query) return QString();
            return std::nullopt;
        };
        host->Run(
            "ABCDE_2007_005",
            [&](QDialog&) {
                Tfm_Kelvane& f = *fm_Kelvane;
                EXPECT_EQ(!f.cbbox_nd->currentText().isEmpty(), c.textSet);
                EXPECT_EQ(f.cbbox_nd->count() > 0, c.listSet);
                EXPECT_EQ(f.jsdy_tree->topLevelItemCount(), c.fieldNode ? 1 : 0);
                if (c.fieldNode) {
                    QTreeWidgetItem* field = f.jsdy_tree->topLevelItem(0);
                    // The node is marked as having children but has none yet, which is the state
                    // before its expansion has succeeded.
                    EXPECT_FALSE(field->isExpanded());
                    EXPECT_EQ(field->childCount(), 0);
                    EXPECT_TRUE(platform::TreeView::HasChildrenFlag(field));
                }
                // Set only in the last case, so NodeTree is assigned before the unit query's
                // answer is used.
                EXPECT_EQ(f.NodeTree != nullptr, c.nodeTreeSet);
                EXPECT_EQ(f.cds_clientdata.State(), c.dataset);
                if (!c.datasetColumn.empty()) {
                    EXPECT_NE(f.cds_clientdata.FindField(c.datasetColumn), nullptr);
                }
                EXPECT_TRUE(f.oldsj->isEnabled());
                EXPECT_TRUE(f.newsj->isEnabled());
                f.done(0);
            },
            &LoadDllPlugIn);
        // Without this, a dialog that never opened would skip every check in the callback
        // unnoticed.
        EXPECT_TRUE(host->DialogWasShown());
    }
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(EntryTest, ErrorWhileExpandingLeavesBeforeTheDialogIsShown) {
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    // A unit node result without the columns the expansion reads.
    scripted->answer = [](const std::string& sql) -> std::optional<QString> {
        if (sql.find("AJCL41A_Q_V") == std::string::npos) return std::nullopt;
        // A well-formed packet with one row, so this is not the silent empty answer above. The
        // error comes from reading a column that the packet lacks.
        return QString(
            "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
            "<FIELDS><FIELD attrname=\"JDBT\" fieldtype=\"string\" WIDTH=\"14\"/></FIELDS>"
            "<PARAMS/></METADATA><ROWDATA><ROW JDBT=\"x\"/></ROWDATA></DATAPACKET>");
    };
    EXPECT_THROW(host->Run(
                     "ABCDE_2007_005", [](QDialog&) {}, &LoadDllPlugIn),
                 platform::EDatabaseError);
    EXPECT_FALSE(host->DialogWasShown());
    EXPECT_EQ(fm_Kelvane, nullptr);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(EntryTest, SourceUnitIdWithApostropheReachesTheQueriesDoubled) {
    db.AddUnit("AB'CD_2007_001", "ABCDE");
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    host->Run(
        "AB'CD_2007_001", [](QDialog& d) { d.done(0); }, &LoadDllPlugIn);
    // Stops the test here on a wrong count, because the loop below indexes the vector directly.
    ASSERT_EQ(scripted->queries.size(), 4u);
    // Starts at 1 because the first query, for the previous year, takes no unit ID.
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(scripted->queries[i]);
        EXPECT_NE(scripted->queries[i].find("='AB''CD_2007_001'"), std::string::npos);
    }
    EXPECT_TRUE(messages.errors.isEmpty());
}

}  // namespace
