// Approval at the desk, through the real host and plug-in on a real database whose policy asks for
// approval: the main window's status line counts the proposals that wait; the history window of
// the source lists a proposal with its state and its whole account, and approves it (the split
// written as proposed) or rejects it (no reserves row written); the proposer's own proposal, and a
// decided one, cannot be decided there.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "kelvane-host/FileAndPrintDialogs.h"
#include "kelvane-host/HistoryWindow.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/HostProcess.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TeamRole.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The highest number among the units arranged for this field, so a split in two is expected to
// give ABCDE_2007_006 and ABCDE_2007_007.
constexpr const char* kSource = "ABCDE_2007_005";
// In another field, so that its new units' IDs are not those of the source's proposal.
constexpr const char* kOtherSource = "FGHIJ_2007_001";

// Two sources with a 2007 row of 100 in every quantity; the first also has a 2023 row of 7.
template <class Database>
void Arrange(Database& db) {
    // A template because both the file database and the server database are passed in, so the
    // desktop tests and the server test start from the same rows.
    db.AddField("ABCDE", "测试气田");
    db.AddField("FGHIJ", "另一气田");
    for (const char* id : {"ABCDE_2007_001", kSource}) db.AddUnit(id, "ABCDE", "一区");
    db.AddUnit(kOtherSource, "FGHIJ", "一区");
    // With 100 in all nine quantities a percentage reads directly as a quantity: a share of 60
    // must show and store 60 whichever column is looked at.
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "100"));
    db.AddReserves(kOtherSource, "FGHIJ", "2007", std::vector<std::string>(9, "100"));
    // The tests split the year 2007, yet an approved split is expected to take this row away too.
    // The value 7 keeps it apart from the 2007 row in the account and in the snapshots.
    db.AddReserves(kSource, "ABCDE", "2023", std::vector<std::string>(9, "7"));
}

// Every reserves row, as the database holds it.
template <class Database>
Rows Reserves(Database& db) {
    // Units first, then reserves, each in a fixed order, so two snapshots compare equal with ==
    // when both tables hold the same rows. The tests take one before an action and compare it
    // afterwards to show that nothing was written.
    Rows rows = db.Rows("SELECT * FROM AJCL41A ORDER BY 1");
    for (std::vector<std::string>& row : db.Rows("SELECT * FROM AJCL43GA ORDER BY 1, 2, 3"))
        rows.push_back(std::move(row));
    return rows;
}

void SelectUnit(HostWindow& window, const QString& unit) {
    auto* units = window.findChild<QTableView*>("units_table");
    for (int row = 0; row < units->model()->rowCount(); ++row)
        if (units->model()->index(row, 0).data().toString() == unit) units->selectRow(row);
    // A unit that is not in the table leaves the earlier selection as it was, so the window is
    // asked what it has selected. A failure here ends this helper alone; the calling test goes on.
    ASSERT_EQ(window.SelectedUnit(), unit.toStdString());
}

// The selected unit's 2007 row split 60/40 through the dialog; under the policy, a proposal.
void ProposeSplit(HostWindow& window, const QString& unit) {
    // The database's policy decides what comes of this. With approval required a proposal is
    // stored; with it off, the same steps write the split at once, which the undo test and the
    // test without proposals rely on.
    SelectUnit(window, unit);
    SplitThroughWindow(window, [](DialogDriver& d) {
        d.GenerateForYear("2007", "2");
        // The two list rows exist once the units have been generated, so the shares come after
        // that. 60 and 40 make up the whole 100 percent, and being unequal they would show a swap
        // of the two units.
        d.ComputeShare(0, "60");
        d.ComputeShare(1, "40");
        d.Click("btn_ok");
    });
}

// Clicks "拆分历史" in the main window: the history window that opens, shown.
HistoryWindow* OpenHistory(HostWindow& window) {
    QTest::mouseClick(window.findChild<QPushButton*>("history_button"), Qt::LeftButton);
    // A history window closed earlier may still be a child of the main window, so hidden ones are
    // passed over. The result stays null when none is visible, and callers check it before use.
    HistoryWindow* opened = nullptr;
    for (HistoryWindow* history : window.findChildren<HistoryWindow*>())
        if (history->isVisible()) opened = history;
    EXPECT_NE(opened, nullptr) << "no history window came up";
    if (opened) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opened));
    }
    return opened;
}

void CloseHistory(HistoryWindow* history) {
    QTest::mouseClick(history->findChild<QPushButton*>("close_button"), Qt::LeftButton);
    // Deferred deletions normally wait for an event loop, which the test body does not run, so
    // they are delivered here for all objects. Treat the pointer passed in as dangling after this
    // call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString Cell(QTableWidget* table, int row, int column) {
    // A table widget returns null for a cell that was never filled and for a row of -1. Both
    // become an empty string, so blank cells can be compared with "" and a table with no current
    // row gives an empty state.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Selects the row of the splits table whose relation and number are these; false when none.
bool SelectRecord(HistoryWindow& history, const QString& relation, const QString& number) {
    auto* table = history.findChild<QTableWidget*>("splits_table");
    for (int row = 0; row < table->rowCount(); ++row)
        if (Cell(table, row, 0) == relation && Cell(table, row, 1) == number) {
            // The click goes to the viewport, because that is the widget of an item view that
            // receives mouse events and visualRect() gives its coordinates.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(row, 1)).center());
            // The current row is read back: a click that missed, for instance on a row scrolled
            // out of view, counts as not found rather than leaving the caller to examine another
            // record.
            return table->currentRow() == row;
        }
    return false;
}

QString SelectedState(HistoryWindow& history) {
    // Reads whatever row is current, so SelectRecord() must have succeeded first; without a
    // current row the answer is an empty string.
    auto* table = history.findChild<QTableWidget*>("splits_table");
    return Cell(table, table->currentRow(), 2);
}

QPushButton* Button(HistoryWindow& history, const char* name) {
    return history.findChild<QPushButton*>(name);
}

// Notices of the history window, kept instead of shown.
struct Notices {
    Notices() {
        // The hook captures this object's address, so it must stay in place while notices can
        // arrive. The destructor takes the hook away before the list it writes to is gone.
        host_dialogs::SetNoticeHook([this](const QString& text) { texts << text; });
    }
    ~Notices() { host_dialogs::SetNoticeHook(nullptr); }
    QStringList texts;
};

// A test opens the window, proposes a split, hands the proposal to a colleague where it is to be
// decided, and then opens the source's history. The answers to the questions the window asks are
// set in messages before the click that raises them.
class DeskApprovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
        Arrange(db);
        // The policy is set by a separate run of the host before Open() is called, so the window's
        // session begins on a database that already requires approval.
        const HostRun set = RunHost(
            {"--db", QString::fromStdString(db.Path()), "--set-policy", "approval=required"});
        ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    }

    std::unique_ptr<HostWindow> Open() {
        // The window is built on the session held by the fixture, and a second call replaces that
        // session. An earlier window must therefore be destroyed before Open() is called again.
        host = std::make_unique<HostSession>(db.Path(), "储量计算单元拆分演示");
        auto window = std::make_unique<HostWindow>(*host, module);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // The proposals made another engineer's, as another login on the machine would have made
    // them: a file tells its writers apart by the operating-system user.
    void ByAColleague() {
        // Call it after proposing and before opening the history, since the window disables both
        // buttons on the user's own proposal. It changes all proposals of kind SQ at once; undo
        // proposals are stored as SX and stay untouched.
        db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SQ'");
    }

    // Members are destroyed in reverse order: the session goes first, then the plug-in module,
    // then the hooks and last the database, so each outlives what was built on it.
    TestDatabase db;
    MessageLog messages;
    Notices notices;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    std::unique_ptr<HostSession> host;
};

TEST_F(DeskApprovalTest, TheStatusLineCountsTheProposalsThatWait) {
    const auto window = Open();
    // With nothing waiting the phrase is left out altogether, not shown with a zero.
    EXPECT_FALSE(window->StatusText().contains("待审核的申请"))
        << window->StatusText().toStdString();

    ProposeSplit(*window, kSource);
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'SQ'"), "1");
    EXPECT_TRUE(window->StatusText().contains("待审核的申请：1"))
        << window->StatusText().toStdString();
    // The first proposal has numbered its new units without storing them as units, so a second one
    // from the same field could claim the same IDs. A source in another field keeps the two
    // independent and the count goes from 1 to 2.
    ProposeSplit(*window, kOtherSource);
    EXPECT_TRUE(window->StatusText().contains("待审核的申请：2"))
        << window->StatusText().toStdString();

    // One decided elsewhere: the count is read again when the database is opened anew.
    ByAColleague();
    // Proposal 1 is the one made for kSource. Rejecting it from the command line leaves 2 - 1 = 1
    // waiting, the one for kOtherSource.
    const HostRun rejected = RunHost(
        {"--db", QString::fromStdString(db.Path()), "--reject-split", "1", "--reason", "比例不对"});
    ASSERT_EQ(rejected.exitCode, 0) << rejected.err.toStdString();
    ASSERT_TRUE(window->OpenDatabase(db.Path()));
    EXPECT_TRUE(window->StatusText().contains("待审核的申请：1"))
        << window->StatusText().toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
}

// One proposal is viewed, declined at the question and then approved, all in a single history
// window that stays open, so the last checks also show that the window brings itself up to date.
TEST_F(DeskApprovalTest, AnApprovalInTheHistoryWindowWritesTheSplitAsProposed) {
    const auto window = Open();
    ProposeSplit(*window, kSource);
    ByAColleague();
    // Taken after the proposal was stored, so it is the yardstick for viewing and declining, the
    // two steps that must leave the reserves alone.
    const Rows before = Reserves(db);
    SelectUnit(*window, kSource);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);

    // The proposal, listed with its state, shows its whole account: the new units with their
    // percentages and quantities, the source's rows it would delete as they stand, the totals.
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    EXPECT_EQ(SelectedState(*history), "待审核");
    auto* units = history->findChild<QTableWidget*>("split_units_table");
    // Expected rows of the account by table row; row 4 is not checked. Rows 5 and 6 name the
    // source together with the year, because both of its years would be deleted.
    const struct {
        int row;
        const char* kind;
        const char* unit;
        const char* percent;
        const char* quantity;
    } account[] = {{0, "新单元", "ABCDE_2007_006", "60", "60"},
                   {1, "新单元", "ABCDE_2007_007", "40", "40"},
                   {2, "源单元被拆分的储量记录", kSource, "", "100"},
                   {3, "新单元合计", "", "", "100"},
                   {5, "拆分前的储量记录", "ABCDE_2007_005（2007）", "", "100"},
                   {6, "拆分前的储量记录", "ABCDE_2007_005（2023）", "", "7"}};
    for (const auto& line : account) {
        SCOPED_TRACE(line.row);
        EXPECT_EQ(Cell(units, line.row, 0), line.kind);
        EXPECT_EQ(Cell(units, line.row, 1), line.unit);
        EXPECT_EQ(Cell(units, line.row, 2), line.percent);
        // Columns 3 to 11 hold the nine quantities. Each source quantity is 100, so one number per
        // row is enough: 60 and 40 for the new units, and 60 + 40 = 100 for their total.
        for (int q = 3; q < 12; ++q) EXPECT_EQ(Cell(units, line.row, q), line.quantity) << q;
    }
    const QString verdict = history->findChild<QLabel*>("totals_verdict")->text();
    EXPECT_TRUE(verdict.contains("批准前储量数据不变")) << verdict.toStdString();
    EXPECT_TRUE(verdict.contains("新单元合计与源单元一致")) << verdict.toStdString();
    EXPECT_EQ(Reserves(db), before) << "showing a proposal writes nothing";

    // Asked first: 否 writes nothing.
    messages.answer = false;
    ASSERT_TRUE(Button(*history, "approve_button")->isEnabled())
        << Button(*history, "approve_button")->toolTip().toStdString();
    QTest::mouseClick(Button(*history, "approve_button"), Qt::LeftButton);
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_TRUE(messages.questions[0].startsWith("批准申请 1 吗？"))
        << messages.questions[0].toStdString();
    EXPECT_EQ(Reserves(db), before);

    // 是, with the approver's reason: the two new units get 60 and 40, the source's rows go, and
    // the split's record points at the proposal.
    messages.answer = true;
    // A string here means the reason box was confirmed, even when it is empty; an optional without
    // a value stands for cancelling it, as the rejection test does.
    messages.reason = QString("已核对");
    QTest::mouseClick(Button(*history, "approve_button"), Qt::LeftButton);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    // The approve button was clicked twice but a reason was asked for once: the first click ended
    // at the question, before the reason box.
    ASSERT_EQ(messages.reasonRequired.size(), 1);
    EXPECT_FALSE(messages.reasonRequired[0]) << "the approver's reason is optional";
    // Casting to integers compares 60 with "60" whatever way the database prints a decimal. Two
    // columns stand for the nine, which all received the same share.
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, BDQ_ID, TJND, CAST(NXYDZCLTJ AS INTEGER), CAST(TRQJJKCCL AS "
                      "INTEGER) FROM AJCL43GA WHERE BDQ_ID = 'ABCDE_2007_005' ORDER BY JSDY_ID"),
              (Rows{{"ABCDE_2007_006", kSource, "2007", "60", "60"},
                    {"ABCDE_2007_007", kSource, "2007", "40", "40"}}));
    // No year is named, so this covers both source rows: the 2023 row must be gone although the
    // split was of 2007.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005'"), "0");
    // The join returns a row when a record is tied to both a proposal and a reason. The single row
    // expected says that the approval wrote one split record (CF), that it points at proposal 1,
    // and that it carries the approver's words.
    EXPECT_EQ(db.Rows("SELECT a.JLLX, s.SQJL_ID, e.LY FROM AJCL49A a, AJCL49S s, AJCL49E e WHERE "
                      "s.CFJL_ID = a.CFJL_ID AND e.CFJL_ID = a.CFJL_ID"),
              (Rows{{"CF", "1", "已核对"}}));
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains("批准了申请 1")) << notices.texts[0].toStdString();

    // Both windows show it: the count gone, the proposal approved and no longer to be decided.
    EXPECT_FALSE(window->StatusText().contains("待审核的申请"))
        << window->StatusText().toStdString();
    EXPECT_TRUE(window->StatusText().contains("批准了申请 1"))
        << window->StatusText().toStdString();
    // Selected afresh, so the check does not depend on the selection surviving an update of the
    // table.
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    // Proposals and splits share one run of numbers: the proposal took 1, so the split written on
    // approval is record 2, the number looked for in the lineage below.
    EXPECT_TRUE(SelectedState(*history).startsWith("已批准（拆分记录 2"))
        << SelectedState(*history).toStdString();
    for (const char* name : {"approve_button", "reject_button"}) {
        EXPECT_FALSE(Button(*history, name)->isEnabled()) << name;
        EXPECT_TRUE(Button(*history, name)->toolTip().contains("不能再审核"))
            << Button(*history, name)->toolTip().toStdString();
    }
    EXPECT_TRUE(SelectRecord(*history, "拆出", "2")) << "the split it wrote is in the lineage";
    CloseHistory(history);
}

// The reason box is first cancelled and then filled in, so the same button is shown to write
// nothing without a reason and one rejection record with it.
TEST_F(DeskApprovalTest, ARejectionInTheHistoryWindowWritesNoReservesRow) {
    const auto window = Open();
    ProposeSplit(*window, kSource);
    ByAColleague();
    const Rows before = Reserves(db);
    SelectUnit(*window, kSource);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    ASSERT_TRUE(Button(*history, "reject_button")->isEnabled());

    // The reason box cancelled: nothing is written.
    messages.reason.reset();
    QTest::mouseClick(Button(*history, "reject_button"), Qt::LeftButton);
    ASSERT_EQ(messages.reasonRequired.size(), 1);
    EXPECT_TRUE(messages.reasonRequired[0]) << "a rejection needs a reason";
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'BH'"), "0");

    messages.reason = QString("比例不对");
    QTest::mouseClick(Button(*history, "reject_button"), Qt::LeftButton);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    EXPECT_EQ(Reserves(db), before);
    // The same join as for an approval, now giving BH: a rejection is a record of its own that
    // points at proposal 1, and it takes number 2.
    EXPECT_EQ(db.Rows("SELECT a.JLLX, s.SQJL_ID, e.LY FROM AJCL49A a, AJCL49S s, AJCL49E e WHERE "
                      "s.CFJL_ID = a.CFJL_ID AND e.CFJL_ID = a.CFJL_ID"),
              (Rows{{"BH", "1", "比例不对"}}));
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains("驳回了申请 1")) << notices.texts[0].toStdString();
    EXPECT_FALSE(window->StatusText().contains("待审核的申请"))
        << window->StatusText().toStdString();
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    EXPECT_TRUE(SelectedState(*history).startsWith("已驳回（驳回记录 2"))
        << SelectedState(*history).toStdString();
    EXPECT_TRUE(history->findChild<QLabel*>("totals_verdict")->text().contains("理由：比例不对"));
    EXPECT_FALSE(Button(*history, "approve_button")->isEnabled());
    CloseHistory(history);
}

// ByAColleague() is left out on purpose: the proposal keeps the name of the user running the test,
// who is also the one trying to decide it.
TEST_F(DeskApprovalTest, OnesOwnProposalCannotBeDecidedInTheWindow) {
    const auto window = Open();
    ProposeSplit(*window, kSource);
    const Rows before = Reserves(db);
    SelectUnit(*window, kSource);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    EXPECT_EQ(SelectedState(*history), "待审核");
    for (const char* name : {"approve_button", "reject_button"}) {
        SCOPED_TRACE(name);
        QPushButton* button = Button(*history, name);
        // The buttons stay visible but disabled, so that the tooltip can give the reason. Where
        // there is no proposal at all they are hidden instead.
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().contains("自己提出的")) << button->toolTip().toStdString();
        // Clicked all the same: the empty question lists and the empty AJCL49S below show that a
        // disabled button starts nothing.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_TRUE(messages.reasonQuestions.isEmpty());
    EXPECT_EQ(Reserves(db), before);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49S"), "0");
    CloseHistory(history);
}

TEST_F(DeskApprovalTest, AnApprovalTheChecksRefuseIsShownAndWritesNothing) {
    const auto window = Open();
    ProposeSplit(*window, kSource);
    ByAColleague();
    // The source's rows changed after the proposal was made.
    db.Exec(
        "UPDATE AJCL43GA SET NXYDZCLTJ = 101 WHERE JSDY_ID = 'ABCDE_2007_005' AND TJND = '2007'");
    // Taken after the change from 100 to 101, so the later comparison shows that the refused
    // approval neither wrote the split nor put the old value back.
    const Rows changed = Reserves(db);
    SelectUnit(*window, kSource);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    messages.answer = true;
    // An empty reason that was confirmed, so the approval gets past the box and reaches the checks
    // that refuse it.
    messages.reason = QString();
    QTest::mouseClick(Button(*history, "approve_button"), Qt::LeftButton);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith("申请 1 未批准："))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains("提出后已被修改")) << messages.errors[0].toStdString();
    EXPECT_EQ(Reserves(db), changed);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49S"), "0");
    EXPECT_TRUE(notices.texts.isEmpty());
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    // A refused approval is not a decision: the proposal keeps waiting and the source's change
    // does not close it.
    EXPECT_EQ(SelectedState(*history), "待审核");
    EXPECT_TRUE(Button(*history, "reject_button")->isEnabled()) << "it can still be rejected";
    CloseHistory(history);
}

// An undo proposal of a split made before the policy: listed in the source's history beside the
// split it would undo, and approved there, which undoes the split.
TEST_F(DeskApprovalTest, AnUndoProposalApprovedInTheWindowUndoesTheSplit) {
    // Taken before the split exists, because the approved undo must bring the reserves back to
    // exactly this state.
    const std::string before = db.ExactReservesDump();
    const QString where = QString::fromStdString(db.Path());
    // The fixture has already required approval, so it is switched off for the split to be written
    // at once; there must be a finished split to undo.
    ASSERT_EQ(RunHost({"--db", where, "--set-policy", "approval=off"}).exitCode, 0);
    {
        // The block destroys this window before the second Open() replaces the session it was
        // built on.
        const auto window = Open();
        ProposeSplit(*window, kSource);
    }
    ASSERT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CF'"), "1");
    ASSERT_EQ(RunHost({"--db", where, "--set-policy", "approval=required"}).exitCode, 0);
    // A reason is kept where the policy asks for one.
    ASSERT_EQ(RunHost({"--db", where, "--set-policy", "reason=optional"}).exitCode, 0);
    const HostRun proposed =
        RunHost({"--db", where, "--undo-split", kSource, "--yes", "--reason", "比例有误"});
    ASSERT_EQ(proposed.exitCode, 0) << proposed.err.toStdString();
    // The number is read back instead of assumed, since the selection in the window and the last
    // query both depend on it.
    const std::string number = db.Scalar("SELECT CFJL_ID FROM AJCL49A WHERE JLLX = 'SX'");
    // ByAColleague() changes SQ records alone, so the undo proposal, kept as SX, is handed over
    // here.
    db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SX'");

    const auto window = Open();
    EXPECT_TRUE(window->StatusText().contains("待审核的申请：1"))
        << window->StatusText().toStdString();
    SelectUnit(*window, kSource);
    HistoryWindow* history = OpenHistory(*window);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(SelectRecord(*history, "撤销申请", QString::fromStdString(number)));
    EXPECT_EQ(SelectedState(*history), "待审核");
    auto* table = history->findChild<QTableWidget*>("splits_table");
    // Column 7 ties the undo proposal to split record 1, the first record in this database.
    EXPECT_EQ(Cell(table, table->currentRow(), 7), "撤销拆分记录 1");
    // The split it would undo, whole: its two new units first.
    auto* units = history->findChild<QTableWidget*>("split_units_table");
    EXPECT_EQ(Cell(units, 0, 1), "ABCDE_2007_006");
    EXPECT_EQ(Cell(units, 1, 1), "ABCDE_2007_007");
    EXPECT_TRUE(
        history->findChild<QLabel*>("totals_verdict")->text().contains("申请理由：比例有误"));
    messages.answer = true;
    messages.reason = QString("同意撤销");
    QTest::mouseClick(Button(*history, "approve_button"), Qt::LeftButton);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    // Equality with the dump from before the split means the new units are gone and the source's
    // rows of both years are back.
    EXPECT_EQ(db.ExactReservesDump(), before);
    // The record that answers an undo proposal is of kind CX, where an approved split proposal
    // gives CF.
    EXPECT_EQ(db.Scalar("SELECT a.JLLX FROM AJCL49A a, AJCL49S s WHERE s.CFJL_ID = a.CFJL_ID AND "
                        "s.SQJL_ID = " +
                        number),
              "CX");
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains("撤销了计算单元“ABCDE_2007_005”的拆分"))
        << notices.texts[0].toStdString();
    EXPECT_FALSE(window->StatusText().contains("待审核的申请"))
        << window->StatusText().toStdString();
    CloseHistory(history);
}

// A database without proposals, the policy off, shows nothing of them.
TEST(DeskApprovalWithoutProposalsTest, NoProposalNoCountAndNoButtons) {
    // A plain test with its own objects, because the fixture would turn the approval policy on.
    // They are declared in the fixture's order, so the window goes first and the database last.
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    TestDatabase db;
    Arrange(db);
    MessageLog messages;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    HostSession host(db.Path(), "储量计算单元拆分演示");
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProposeSplit(window, kSource);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL49A WHERE JLLX = 'CF'"), "1");
    // The shorter word is searched for here, so any mention of a proposal fails the test, not just
    // the waiting count.
    EXPECT_FALSE(window.StatusText().contains("申请")) << window.StatusText().toStdString();
    SelectUnit(window, kSource);
    HistoryWindow* history = OpenHistory(window);
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(Button(*history, "approve_button")->isVisible());
    EXPECT_FALSE(Button(*history, "reject_button")->isVisible());
    CloseHistory(history);
}

// On a server, engineers are told apart by their roles: the proposer, who may only read, proposes
// through the window; another role approves it in its own history window.
TEST(PostgresDeskApprovalTest, AnotherRoleApprovesInTheWindowAndTheProposerCannot) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    TestServerDatabase db;
    Arrange(db);
    MessageLog messages;
    Notices notices;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    // Set through the database's own connection before either role opens a session, so both
    // windows start under the policy.
    const HostRun set =
        RunHost({"--db", QString::fromStdString(db.Server()), "--set-policy", "approval=required"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    // The roles are declared after the database they belong to and are therefore destroyed before
    // it.
    TeamRole engineer(db, "kelvane_engineer", TeamRole::Grants::Proposer);
    TeamRole reviewer(db, "kelvane_reviewer");
    const Rows before = Reserves(db);

    HostSession proposerHost(engineer.Server(), "储量计算单元拆分演示");
    {
        // The proposer's window is gone before the reviewer's opens, so what the second one shows
        // must come from the server and not from a window still open.
        HostWindow window(proposerHost, module);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProposeSplit(window, kSource);
        EXPECT_TRUE(window.StatusText().contains("待审核的申请：1"))
            << window.StatusText().toStdString();
        EXPECT_EQ(Reserves(db), before);
        SelectUnit(window, kSource);
        HistoryWindow* history = OpenHistory(window);
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
        // No record is altered by hand here: the server role alone makes this the user's own
        // proposal, and the reviewer's window below finds the same button enabled.
        EXPECT_FALSE(Button(*history, "approve_button")->isEnabled());
        EXPECT_TRUE(Button(*history, "approve_button")->toolTip().contains("自己提出的"));
        CloseHistory(history);
    }

    HostSession reviewerHost(reviewer.Server(), "储量计算单元拆分演示");
    HostWindow window(reviewerHost, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.StatusText().contains("待审核的申请：1"))
        << window.StatusText().toStdString();
    SelectUnit(window, kSource);
    HistoryWindow* history = OpenHistory(window);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(SelectRecord(*history, "拆分申请", "1"));
    messages.answer = true;
    messages.reason = QString();
    ASSERT_TRUE(Button(*history, "approve_button")->isEnabled())
        << Button(*history, "approve_button")->toolTip().toStdString();
    QTest::mouseClick(Button(*history, "approve_button"), Qt::LeftButton);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, CAST(NXYDZCLTJ AS INTEGER) FROM AJCL43GA WHERE BDQ_ID = "
                      "'ABCDE_2007_005' ORDER BY JSDY_ID"),
              (Rows{{"ABCDE_2007_006", "60"}, {"ABCDE_2007_007", "40"}}));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM AJCL43GA WHERE JSDY_ID = 'ABCDE_2007_005'"), "0");
    // The record written on approval must carry the reviewer's role in HHJS, not that of the
    // engineer who proposed the split.
    EXPECT_EQ(db.Scalar("SELECT a.JLLX || ' ' || a.HHJS FROM AJCL49A a, AJCL49S s WHERE "
                        "s.CFJL_ID = a.CFJL_ID AND s.SQJL_ID = 1"),
              "CF " + reviewer.Name());
    EXPECT_FALSE(window.StatusText().contains("待审核的申请")) << window.StatusText().toStdString();
    CloseHistory(history);
}

}  // namespace
