// Proposals and their decisions wherever the record is: a split applied by approval shows
// 已批准 with the approver, the time and the approver's reason beside the proposer and the
// proposal's reason, in the lineage's text, its CSV and the signed report; a waiting proposal
// shows 待审核 and a rejected one 已驳回 with who, when and why; the period report counts and
// lists them beside figures it keeps as they were. A database that takes no proposals is read
// as before, without a query about them.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "history/Lineage.h"
#include "history/LineageText.h"
#include "history/PeriodReport.h"
#include "history/PeriodReportText.h"
#include "support/CsvLines.h"
#include "support/HostProcess.h"
#include "support/PdfText.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/OneSourceSplit.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"
#include "support/postgres/TeamRole.h"
#include "support/postgres/TestPostgresCluster.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

// A 60/40 split of the source through the dialog, the reason box answered with reason.
void Split(const std::string& where, const QString& reason) {
    MessageLog messages;
    SplitSixtyForty(where, messages, reason);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join("\n").toStdString();
}

// A text as a PDF reader gets it, without the breaks and direction marks the report puts in.
QString Squeezed(QString text) {
    return text.remove(QRegularExpression("[\\s\\x{200B}\\x{2068}\\x{2069}]"));
}

// Who a record names, as the database holds it: the OS user and, on a server, the session role.
struct Who {
    std::string osUser, role;
    std::string Text() const {
        return role.empty() ? osUser : osUser + "（数据库角色 " + role + "）";
    }
};

template <class Database>
Who WhoMade(Database& db, const std::string& record) {
    const auto rows =
        db.Rows("SELECT CZYH, COALESCE(HHJS, '') FROM AJCL49A WHERE CFJL_ID = " + record);
    return {rows.at(0).at(0), rows.at(0).at(1)};
}

template <class Database>
std::string TimeOf(Database& db, const std::string& record) {
    return db.Scalar("SELECT CZSJ FROM AJCL49A WHERE CFJL_ID = " + record);
}

// The round through the real host: proposal 1 rejected, proposal 3 approved (split record 4), then
// an undo proposal 5 that waits; each shown in the lineage, its CSV, the signed report and the
// period report. relabel makes the proposals another engineer's where the database tells them
// apart by the OS user.
template <class Database>
void EveryFormShowsTheProposalsAndDecisions(Database& db, const std::string& proposer,
                                            const std::string& approver,
                                            const std::function<void()>& relabel) {
    for (const char* rule : {"approval=required", "reason=optional"})
        ASSERT_EQ(Host(Where(db), {"--set-policy", rule}).exitCode, 0);
    Split(proposer, "源单元按新井资料重算");
    relabel();
    ASSERT_EQ(Host(approver, {"--reject-split", "1", "--reason", "比例待定"}).exitCode, 0);
    Split(proposer, "比例按新井资料");
    relabel();
    const HostRun approved = Host(approver, {"--approve-split", "3", "--reason", "已核对"});
    ASSERT_EQ(approved.exitCode, 0) << approved.err.toStdString();
    ASSERT_EQ(db.Scalar("SELECT JLLX FROM AJCL49A WHERE CFJL_ID = 4"), "CF");
    const HostRun undo = Host(proposer, {"--undo-split", kSource, "--yes", "--reason", "比例有误"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    ASSERT_EQ(db.Scalar("SELECT JLLX FROM AJCL49A WHERE CFJL_ID = 5"), "SX");

    const Who proposedBy = WhoMade(db, "3"), approvedBy = WhoMade(db, "4"),
              rejectedBy = WhoMade(db, "2");
    ASSERT_NE(proposedBy.Text(), approvedBy.Text()) << "two engineers";
    const std::string approval =
        "批准：" + approvedBy.Text() + "，" + TimeOf(db, "4") + "，批准理由：已核对";
    const std::string proposal = "拆分申请 3（已批准）：申请人 " + proposedBy.Text() + "，" +
                                 TimeOf(db, "3") + "，申请理由：比例按新井资料";
    const std::string rejection =
        "驳回：" + rejectedBy.Text() + "，" + TimeOf(db, "2") + "，驳回理由：比例待定";
    const std::string undoWaits = "撤销申请 5（待审核）：申请人 " + WhoMade(db, "5").Text() + "，" +
                                  TimeOf(db, "5") + "，申请理由：比例有误";

    // The lineage for a terminal.
    const QString text = Host(Where(db), {"--history", kSource}).out;
    for (const std::string& expected :
         {std::string("有记录，已批准（拆分申请 3），撤销申请 5 待审核"), proposal, approval,
          undoWaits, std::string("申请 1  已驳回  "), rejection,
          std::string("理由：源单元按新井资料重算")})
        EXPECT_TRUE(text.contains(QString::fromStdString(expected))) << expected << "\n"
                                                                     << text.toStdString();
    EXPECT_FALSE(text.contains("\n  理由：已核对")) << "the approver's reason is said as such";

    // Its CSV: the approval's lines beside the split's, the rejected proposal's of its own.
    const std::vector<CsvLine> lines =
        CsvLines(Host(Where(db), {"--history", kSource, "--csv"}).out);
    const auto line = [&](const std::string& record, const std::string& kind) -> CsvLine {
        for (const CsvLine& found : lines)
            if (found.at("记录号") == record && found.at("行") == kind) return found;
        return {};
    };
    EXPECT_EQ(line("4", "拆分申请")["合计比较"], proposal);
    EXPECT_EQ(line("4", "批准")["合计比较"], approval);
    EXPECT_EQ(line("4", "撤销申请")["合计比较"], undoWaits);
    EXPECT_EQ(line("4", "新单元")["状态"], "有记录，已批准（拆分申请 3），撤销申请 5 待审核");
    EXPECT_EQ(line("1", "驳回")["合计比较"], rejection);
    EXPECT_EQ(line("1", "驳回")["状态"], "已驳回");
    EXPECT_EQ(line("1", "新单元")["计算单元"], "ABCDE_2007_006");

    // The signed report: the same sentences, and the proposer and the approver signed in.
    QTemporaryDir folder;
    const QString pdf = folder.filePath("lineage.pdf");
    ASSERT_EQ(Host(Where(db), {"--history", kSource, "--pdf", pdf}).exitCode, 0);
    const QString report = Squeezed(PdfText(pdf));
    // The rejected proposal too, after the records.
    for (const std::string& expected :
         {proposal, approval, undoWaits, std::string("申请 1  已驳回  "), rejection})
        EXPECT_TRUE(report.contains(Squeezed(QString::fromStdString(expected))))
            << expected << "\n"
            << report.toStdString();
    EXPECT_TRUE(report.contains(Squeezed(QString::fromStdString("批准：" + approvedBy.Text()))));

    // The period report: the proposals counted and listed, in every form.
    const QString period = Host(Where(db), {"--report"}).out;
    EXPECT_TRUE(
        period.contains("期间内的拆分申请和撤销申请 3 个：待审核 1 个，已批准 1 个，已驳回 1 个"))
        << period.toStdString();
    EXPECT_TRUE(period.contains("有记录的拆分 1 次")) << period.toStdString();
    const QString csv = Host(Where(db), {"--report", "--csv"}).out;
    const QString proposals = csv.mid(csv.indexOf("\r\n\r\n") + 4);
    const std::vector<CsvLine> listed = CsvLines(proposals);
    ASSERT_EQ(listed.size(), 3u) << proposals.toStdString();
    EXPECT_EQ(listed[0].at("状态"), "已驳回");
    EXPECT_EQ(listed[0].at("审核人"), rejectedBy.Text());
    EXPECT_EQ(listed[0].at("审核理由"), "比例待定");
    EXPECT_EQ(listed[1].at("状态"), "已批准");
    EXPECT_EQ(listed[1].at("申请人"), proposedBy.Text());
    EXPECT_EQ(listed[1].at("申请理由"), "比例按新井资料");
    EXPECT_EQ(listed[1].at("审核记录号"), "4");
    EXPECT_EQ(listed[1].at("审核人"), approvedBy.Text());
    EXPECT_EQ(listed[1].at("审核理由"), "已核对");
    EXPECT_EQ(listed[2].at("类型"), "撤销申请");
    EXPECT_EQ(listed[2].at("状态"), "待审核");
    EXPECT_EQ(listed[2].at("撤销的拆分记录"), "4");
    const QString periodPdf = folder.filePath("period.pdf");
    ASSERT_EQ(Host(Where(db), {"--report", "--pdf", periodPdf}).exitCode, 0);
    const QString printed = Squeezed(PdfText(periodPdf));
    EXPECT_TRUE(printed.contains(
        Squeezed("期间内的拆分申请和撤销申请 3 个：待审核 1 个，已批准 1 个，已驳回 1 个")))
        << printed.toStdString();
    for (const char* expected : {"已驳回", "已批准", "待审核", "已核对", "比例有误"})
        EXPECT_TRUE(printed.contains(expected)) << expected << "\n"
                                                << PdfText(periodPdf).toStdString();
    // Another field's period has none of them.
    EXPECT_FALSE(Host(Where(db), {"--report", "--field", "OTHER"}).out.contains("拆分申请"));
}

TEST(ApprovalHistoryTest, OnAFileEveryFormShowsTheProposalsAndDecisions) {
    TestDatabase db;
    Arrange(db);
    const auto relabel = [&db] {
        db.Arrange("UPDATE AJCL49A SET CZYH = 'kelvane_colleague' WHERE JLLX = 'SQ'");
    };
    EveryFormShowsTheProposalsAndDecisions(db, db.Path(), db.Path(), relabel);
}

TEST(PostgresApprovalHistoryTest, OnAServerEveryFormShowsTheProposalsAndDecisions) {
    TestServerDatabase db;
    Arrange(db);
    TeamRole engineer(db, "kelvane_engineer", TeamRole::Grants::Proposer);
    TeamRole reviewer(db, "kelvane_reviewer");
    db.Exec("GRANT DELETE ON AJCL41A TO " + reviewer.Name());
    EveryFormShowsTheProposalsAndDecisions(db, engineer.Server(), reviewer.Server(), [] {});
}

// A host that keeps every query it is asked.
class QueryLog : public Tdm_Data {
public:
    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        queries.push_back(sql);
        return Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
    }
    std::vector<std::string> RunSQLBatchUtf8(std::int32_t contextNo,
                                             const std::vector<std::string>& sqls, bool flag,
                                             ReservesDatabase::AlsoAsk also) override {
        queries.insert(queries.end(), sqls.begin(), sqls.end());
        return Tdm_Data::RunSQLBatchUtf8(contextNo, sqls, flag, also);
    }
    std::vector<std::string> queries;
};

TEST(ApprovalHistoryTest, ADatabaseWithoutProposalsReadsAsBeforeAndIsAskedNothingAboutThem) {
    TestDatabase db;
    Arrange(db);
    Split(db.Path(), "");
    const QString before = Host(db.Path(), {"--history", kSource}).out;
    const QString beforeCsv = Host(db.Path(), {"--history", kSource, "--csv"}).out;
    const QString beforeReport = Host(db.Path(), {"--report"}).out;
    // A history made before proposals: no table of decisions.
    db.Exec("DROP TABLE AJCL49S");
    EXPECT_EQ(Host(db.Path(), {"--history", kSource}).out, before);
    EXPECT_EQ(Host(db.Path(), {"--history", kSource, "--csv"}).out, beforeCsv);
    EXPECT_EQ(Host(db.Path(), {"--report"}).out, beforeReport);
    EXPECT_FALSE(before.contains("申请"));

    QueryLog host;
    host.Connect(db.Path());
    ASSERT_FALSE(host.Database().TakesProposals());
    const std::int32_t context = host.ContextRec()->QueryContextNo;
    EXPECT_EQ(history::ReadLineage(host, context, kSource).madeOf.size(), 1u);
    history::ReadPeriodReport(host, context, {});
    ASSERT_FALSE(host.queries.empty());
    for (const std::string& query : host.queries)
        EXPECT_EQ(query.find("AJCL49S"), std::string::npos) << query;
}

}  // namespace
