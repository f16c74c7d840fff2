// A generate press that stops on the way, through the real dialog: numbering stopped by a stored
// unit ID that is not numbered names that ID and says what to do, in the same words on both
// engines; and whatever stops the press, the list stays empty rather than holding IDs without
// working-set rows, so the share and commit buttons say to generate first.
#include <QComboBox>

#include "database/DatabaseError.h"
#include "split/Statements.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/ScriptedHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

const char* kSource = "ABCDE_2007_005";

template <class Database>
void ArrangeField(Database& db) {
    db.AddField("ABCDE", "测试气田");
    db.AddUnit(kSource, "ABCDE", "一区");
    db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "80"));
}

// Generates two new units for 2007, then tries a share and a commit; the list after the press.
QStringList GenerateThenShareAndCommit(DialogDriver& d) {
    d.GenerateForYear("2007", "2");
    const QStringList listed = d.ListItems();
    d.Type("ed_bfl", "50");
    d.Click("btn_js");
    d.Click("btn_ok");
    return listed;
}

void ExpectGenerateFirst(const QStringList& errors, int from) {
    ASSERT_EQ(errors.size(), from + 2) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[from].startsWith("请先生成新单元")) << errors[from].toStdString();
    EXPECT_EQ(errors[from + 1], "没有可入库的新单元。");
    for (const QString& error : errors) EXPECT_FALSE(error.contains("cds_clientdata"));
}

// The words for the numbering over a stored ID whose sequence is no number, on one engine.
QStringList UnnumberedIdErrors(const std::string& server, QStringList& listed) {
    MessageLog messages;
    PlugInHost host(server);
    host.Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        listed = GenerateThenShareAndCommit(d);
        d.Click("btn_cancle");
    });
    EXPECT_FALSE(host.WatchdogFired());
    return messages.errors;
}

void ExpectTheUnnumberedIdNamed(const QStringList& errors, const QStringList& listed) {
    EXPECT_TRUE(listed.isEmpty()) << listed.join(",").toStdString();
    ASSERT_FALSE(errors.isEmpty());
    const QString& words = errors[0];
    EXPECT_TRUE(
        words.startsWith("生成新单元编号时，发现该油气田已存储的计算单元“ABCDE_2007_05a”"
                         "的编号第 12 至 14 个字符不是三位数字序号，无法接着编号，没有生成"
                         "新单元。请把这个已存储单元改为“油气田代码_统计年度_三位序号”格式的"
                         "编号，或请管理员处理。\n数据库的原始信息："))
        << words.toStdString();
    EXPECT_FALSE(words.contains("储量值")) << words.toStdString();
    EXPECT_TRUE(words.contains("ORA-01722")) << words.toStdString();
    ExpectGenerateFirst(errors, 1);
}

TEST(GenerateFailureTest, AStoredUnnumberedIdIsNamedWithWhatToDo) {
    TestDatabase db;
    ArrangeField(db);
    db.AddUnit("ABCDE_2007_05a", "ABCDE");
    const std::string before = db.Dump();
    QStringList listed;
    ExpectTheUnnumberedIdNamed(UnnumberedIdErrors(db.Path(), listed), listed);
    EXPECT_EQ(db.Dump(), before);
}

TEST(PostgresGenerateFailureTest, AStoredUnnumberedIdIsNamedInTheSameWords) {
    TestServerDatabase server;
    ArrangeField(server);
    server.AddUnit("ABCDE_2007_05a", "ABCDE");
    QStringList listed;
    ExpectTheUnnumberedIdNamed(UnnumberedIdErrors(server.Server(), listed), listed);
    EXPECT_EQ(server.Scalar("SELECT count(*) FROM AJCL41A"), "2");
}

struct StopCase {
    const char* name;
    // The scripted host's answer to each query: nullopt for the real one; may throw.
    std::function<std::optional<QString>(const std::string& sql, int& numbering)> answer;
    QStringList firstErrorParts;  // the failure's own words; empty: the press stops silently
};

class GenerateStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(GenerateStopTest, LeavesTheListEmptyAndTheButtonsSayToGenerateFirst) {
    const StopCase& c = GetParam();
    TestDatabase db;
    ArrangeField(db);
    const std::string before = db.Dump();
    MessageLog messages;
    ScriptedHost* scripted = nullptr;
    auto host = PlugInHost::Scripted(db.Path(), scripted);
    int numbering = 0;
    scripted->answer = [&](const std::string& sql) { return c.answer(sql, numbering); };
    QStringList listed;
    host->Run(kSource, [&](QDialog& dialog) {
        DialogDriver d(dialog);
        listed = GenerateThenShareAndCommit(d);
        d.Click("btn_cancle");
    });
    EXPECT_FALSE(host->WatchdogFired());
    EXPECT_TRUE(listed.isEmpty()) << listed.join(",").toStdString();
    const int from = c.firstErrorParts.isEmpty() ? 0 : 1;
    if (from == 1) {
        ASSERT_FALSE(messages.errors.isEmpty());
        for (const QString& part : c.firstErrorParts)
            EXPECT_TRUE(messages.errors[0].contains(part)) << messages.errors[0].toStdString();
    }
    ExpectGenerateFirst(messages.errors, from);
    EXPECT_EQ(db.Dump(), before);
}

bool IsSourceRows(const std::string& sql) {
    return sql == split::SourceRowsQuery(kSource, "2007");
}

const StopCase kStopCases[] = {
    {"TheSourceRowsFail",
     [](const std::string& sql, int&) -> std::optional<QString> {
         if (IsSourceRows(sql))
             throw database::DatabaseError(database::ErrorKind::Busy, 5, "database is locked");
         return std::nullopt;
     },
     {"读取计算单元“ABCDE_2007_005”的数据时", "储量数据库正被其他用户占用"}},
    {"TheSourceRowsGiveNoAnswer",
     [](const std::string& sql, int&) -> std::optional<QString> {
         if (IsSourceRows(sql)) return QString();
         return std::nullopt;
     },
     {}},
    {"TheSecondNumberingGivesNoAnswer",
     [](const std::string& sql, int& numbering) -> std::optional<QString> {
         // The room check, then one numbering query per new unit.
         if (sql.rfind("Select MAX(", 0) == 0 && ++numbering == 3) return QString();
         return std::nullopt;
     },
     {}},
    {"TheSecondNumberingFails",
     [](const std::string& sql, int& numbering) -> std::optional<QString> {
         if (sql.rfind("Select MAX(", 0) == 0 && ++numbering == 3)
             throw database::DatabaseError(database::ErrorKind::ConnectionLost, 0, "server closed");
         return std::nullopt;
     },
     {"生成新单元编号时", "连接断开了"}},
};

INSTANTIATE_TEST_SUITE_P(Table, GenerateStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
