// The demo host's main window on a real database with the real plug-in: every column in view, a
// hint on an empty database, and a status line that says what the plug-in changed.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/harness/DialogDriver.h"
#include "support/harness/PlugInHost.h"
#include "support/harness/TestDatabase.h"

namespace {

constexpr const char* kSource = "ABCDE_2007_005";

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr); }

    void Arrange() {
        db.AddField("ABCDE", "测试气田");
        db.AddUnit("ABCDE_2007_001", "ABCDE", "一区");
        db.AddUnit(kSource, "ABCDE", "一个名称相当长的区块，比表头还宽");
        db.AddReserves(kSource, "ABCDE", "2007", std::vector<std::string>(9, "1234567.125"));
    }
    // The main window, shown, with the source unit selected.
    std::unique_ptr<HostWindow> Open() {
        host = std::make_unique<HostSession>(db.Path(), "储量计算单元拆分演示");
        auto window = std::make_unique<HostWindow>(*host, module);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* units = window->findChild<QTableView*>("units_table");
        for (int row = 0; row < units->model()->rowCount(); ++row)
            if (units->model()->index(row, 0).data().toString() == kSource) units->selectRow(row);
        return window;
    }

    // Presses the split button; script works the dialog once it is up.
    void Split(HostWindow& window, const std::function<void(DialogDriver&)>& script) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (ran || !dialog || dialog->objectName() != "fm_Kelvane") return;
            ran = true;
            poll.stop();
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            DialogDriver driver(*dialog);
            script(driver);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the script left the dialog open";
                dialog->done(QDialog::Rejected);
            }
        });
        poll.start();
        QTest::mouseClick(window.findChild<QPushButton*>("split_button"), Qt::LeftButton);
        EXPECT_TRUE(ran) << "the dialog never came up";
    }

    TestDatabase db;
    MessageLog messages;
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    std::unique_ptr<HostSession> host;
};

TEST_F(HostWindowTest, EveryColumnOfBothTablesIsInViewAtItsFullWidth) {
    Arrange();
    const auto window = Open();
    for (const char* name : {"units_table", "reserves_table"}) {
        SCOPED_TRACE(name);
        auto* table = window->findChild<QTableView*>(name);
        ASSERT_NE(table, nullptr);
        ASSERT_GT(table->model()->rowCount(), 0);
        QApplication::processEvents();
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        QHeaderView* header = table->horizontalHeader();
        for (int i = 0; i < table->model()->columnCount(); ++i) {
            SCOPED_TRACE(header->model()->headerData(i, Qt::Horizontal).toString().toStdString());
            EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i),
                      table->viewport()->width());
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        }
    }
}

TEST_F(HostWindowTest, AnEmptyDatabaseSaysHowToGetTheDemoData) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty database" : "database with units");
        if (!empty) Arrange();
        const auto window = Open();
        auto* hint = window->findChild<QLabel*>("empty_database_hint");
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->isVisible(), empty);
        EXPECT_TRUE(hint->text().contains("--demo-data")) << hint->text().toStdString();
    }
}

TEST_F(HostWindowTest, StatusLineSaysWhatThePlugInChanged) {
    Arrange();
    const auto window = Open();

    Split(*window, [](DialogDriver& d) { d.Click("btn_cancle"); });
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("未写入任何数据"))
        << window->statusBar()->currentMessage().toStdString();

    Split(*window, [](DialogDriver& d) {
        d.Generate("2");
        d.ComputeShare(0, "60");
        d.ComputeShare(1, "40");
        d.Click("btn_ok");
    });
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    const auto written = db.Rows("SELECT JSDY_ID FROM AJCL43GA WHERE BDQ_ID = '" +
                                 std::string(kSource) + "' ORDER BY 1");
    ASSERT_EQ(written.size(), 2u);
    const QString status = window->statusBar()->currentMessage();
    const QString expected = QString("写入了 2 个新单元（%1、%2），删除了 %3 的 1 行储量")
                                 .arg(QString::fromStdString(written[0][0]),
                                      QString::fromStdString(written[1][0]), kSource);
    EXPECT_TRUE(status.contains(expected)) << status.toStdString();
    EXPECT_FALSE(status.contains("未写入任何数据")) << status.toStdString();
}

}  // namespace
