// Renaming a new unit through the real dialog on a real database file: an ID no one could see or
// type again, one longer than the column, and one taken ignoring letter case are refused with a
// message and change neither the list nor the working set, so that the commit then stores the
// units as listed; an ID of another length than the source's is asked about first.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTest>

#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

const char* kSource = "ABCDE_2007_005";

// Pastes text into the edit over its whole text, as Ctrl+V does.
void Paste(DialogDriver& d, const char* name, const QString& text) {
    QLineEdit* edit = d.Edit(name);
    if (!edit) return;
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

struct RenameCase {
    const char* name;
    QString typed;              // pasted into "新单元" for the first new unit
    bool answer;                // to a question
    QStringList errorParts;     // the one error box holds all of them; empty: none
    QStringList questionParts;  // the one rename question holds all of them; empty: none
    QStringList listed;         // the list after "修改", and the units the commit then stores
};

class RenameTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameTest, RefusesOrAsksAndKeepsTheListAndTheWorkingSetAlike) {
    const RenameCase& c = GetParam();
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddUnit("ABCDE_2007_006", "ABCDE", "二区");
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));

    MessageLog messages;
    messages.answer = c.answer;
    PlugInHost host(db.Path());
    QStringList listed;
    QString shown;
    QStringList errorsAtRename;
    QStringList questionsAtRename;
    bool closed = false;
    host.Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ComputeShare(0, "50");
        d.ComputeShare(1, "50");
        d.ClickListItem(0);
        Paste(d, "ed_new", c.typed);
        d.Click("btn_edit");
        listed = d.ListItems();
        shown = d.Text("ed_new");
        errorsAtRename = messages.errors;
        questionsAtRename = messages.questions;
        d.Click("btn_ok");
        closed = !dialog.isVisible();
        if (!closed) d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());

    if (c.errorParts.isEmpty()) {
        EXPECT_TRUE(errorsAtRename.isEmpty()) << errorsAtRename.join("\n").toStdString();
    } else {
        ASSERT_EQ(errorsAtRename.size(), 1);
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(errorsAtRename[0].contains(part))
                << "missing " << part.toStdString() << " in " << errorsAtRename[0].toStdString();
        EXPECT_TRUE(errorsAtRename[0].contains("未修改"));
        EXPECT_LT(errorsAtRename[0].size(), 400);
    }
    if (c.questionParts.isEmpty()) {
        EXPECT_TRUE(questionsAtRename.isEmpty()) << questionsAtRename.join("\n").toStdString();
    } else {
        ASSERT_EQ(questionsAtRename.size(), 1);
        for (const QString& part : c.questionParts)
            EXPECT_TRUE(questionsAtRename[0].contains(part))
                << "missing " << part.toStdString() << " in " << questionsAtRename[0].toStdString();
    }
    EXPECT_EQ(listed, c.listed);
    // The edit names the first unit again when nothing was renamed.
    if (c.listed.front() == "ABCDE_2007_007") {
        EXPECT_EQ(shown, "ABCDE_2007_007");
    }

    // The commit stores exactly the listed units, each with its share: the working set agreed.
    EXPECT_EQ(messages.errors.size(), errorsAtRename.size())
        << messages.errors.join("\n").toStdString();
    EXPECT_TRUE(closed);
    std::vector<std::vector<std::string>> stored;
    QStringList sorted = c.listed;
    sorted.sort();
    for (const QString& id : sorted) stored.push_back({id.toStdString(), "40"});
    EXPECT_EQ(db.Rows("SELECT JSDY_ID, printf('%g', TRQJJKCCL) FROM AJCL43GA WHERE BDQ_ID='" +
                      std::string(kSource) + "' ORDER BY JSDY_ID"),
              stored);
}

const QStringList kUnrenamed = {"ABCDE_2007_007", "ABCDE_2007_008"};

const RenameCase kRenameCases[] = {
    {"NewlineInside", "ABCDE\n2007_09", true, {"U+000A", "控制字符"}, {}, kUnrenamed},
    {"TrailingNewline",
     "ABCDE_2007_09\n",
     true,
     {"开头或结尾有空白字符", "〈U+000A〉"},
     {},
     kUnrenamed},
    {"ZeroWidthSpace", "ABCDE_2007\u200B_9", true, {"U+200B", "不可见的格式字符"}, {}, kUnrenamed},
    {"OnlyBlanks", "   ", true, {"只有空白字符"}, {}, kUnrenamed},
    {"TrailingBlankAfterAStoredId",
     "ABCDE_2007_006 ",
     true,
     {"“ABCDE_2007_006〈U+0020〉”的开头或结尾有空白字符"},
     {},
     kUnrenamed},
    {"RightToLeftOverride",
     "\u202EABCDE_2007_9",
     true,
     {"U+202E", "不可见的格式字符"},
     {},
     kUnrenamed},
    {"IdeographicSpaceInside",
     "ABCDE\u30002007",
     true,
     {"U+3000", "与普通空格不同的空白字符"},
     {},
     kUnrenamed},
    {"AStoredIdInSmallLetters",
     "abcde_2007_006",
     true,
     {"与储量数据库中已有的计算单元“ABCDE_2007_006”只有字母大小写不同"},
     {},
     kUnrenamed},
    {"AListedIdInSmallLetters",
     "abcde_2007_008",
     true,
     {"与列表中的“ABCDE_2007_008”只有字母大小写不同"},
     {},
     kUnrenamed},
    {"AMegabytePaste",
     QString(1 << 20, 'K'),
     true,
     {"1048576 个字符（1048576 字节）", "能存储的 14 字节"},
     {},
     kUnrenamed},
    {"AnotherLengthAnsweredNo",
     "克拉美丽01",
     false,
     {},
     {"“克拉美丽01”有 6 个字符，与源单元“ABCDE_2007_005”的编号（14 个字符）长短不同"},
     kUnrenamed},
    {"AnotherLengthAnsweredYes",
     "克拉美丽01",
     true,
     {},
     {"长短不同"},
     {"ABCDE_2007_008", "克拉美丽01"}},
    {"ASoundIdOfTheSameLength",
     "ABCDE_2007_077",
     false,
     {},
     {},
     {"ABCDE_2007_008", "ABCDE_2007_077"}},
};

INSTANTIATE_TEST_SUITE_P(Table, RenameTest, ::testing::ValuesIn(kRenameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The server compares IDs byte by byte (collation C): a stored ID in other letters is found all
// the same, through the primary key, and the unit keeps its ID.
TEST(PostgresRenameTest, AStoredIdInOtherLettersIsRefusedOnTheServer) {
    TestServerDatabase server;
    server.AddField("ABCDE", "测试气田");
    server.AddUnit(kSource, "ABCDE", "一区");
    server.AddUnit("ABCDE_2007_006", "ABCDE", "二区");
    server.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
    MessageLog messages;
    PlugInHost host(server.Server());
    QStringList listed;
    host.Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        d.GenerateForYear("2007", "2");
        d.ClickListItem(0);
        Paste(d, "ed_new", "abcDE_2007_006");
        d.Click("btn_edit");
        listed = d.ListItems();
        d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(
        "新单元“abcDE_2007_006”与储量数据库中已有的计算单元“ABCDE_2007_006”只有字母大小写不同"))
        << messages.errors[0].toStdString();
    EXPECT_EQ(listed, kUnrenamed);
}

}  // namespace
