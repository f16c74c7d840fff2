// Database text in the main window is shown as the text it is, never as markup: a unit ID
// "<h1>X</h1>" is drawn as those ten characters, in its labels and in a shortened label's tip.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include "kelvane-host/ElidedLabel.h"
#include "kelvane-host/HostWindow.h"
#include "kelvane-host/PlugInLoader.h"
#include "support/harness/TestDatabase.h"

namespace {

const QString kMarkupUnit = "<h1>X</h1>";

TEST(HostWindowPlainTextTest, EveryLabelShowingAUnitIdOfMarkupShowsItAsPlainText) {
    ASSERT_NE(std::getenv("KELVANE_PLUGIN"), nullptr);
    TestDatabase db;
    db.AddField("ABCDE", "测试气田");
    db.AddUnit(kMarkupUnit.toStdString(), "ABCDE", "<b>区块</b>");
    db.AddReserves(kMarkupUnit.toStdString(), "ABCDE", "2007", std::vector<std::string>(9, "1"));
    PlugInModule module{std::getenv("KELVANE_PLUGIN")};
    HostSession host(db.Path(), "储量计算单元拆分演示");
    HostWindow window(host, module);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* units = window.findChild<QTableView*>("units_table");
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->model()->index(0, 0).data().toString(), kMarkupUnit);
    units->selectRow(0);
    QApplication::processEvents();

    int showing = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->text().contains(kMarkupUnit)) continue;
        ++showing;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_GT(showing, 0) << "the reserves caption names the selected unit";
}

TEST(HostWindowPlainTextTest, AShortenedLabelsTipShowsMarkupAsTheTextItIs) {
    const QString full = "已打开计算单元 " + kMarkupUnit + " 的储量，<b>粗体</b> & <i>斜体</i>";
    ElidedLabel label(Qt::ElideRight);
    label.SetFullText(full);
    label.resize(40, label.sizeHint().height());
    label.show();
    QApplication::processEvents();
    ASSERT_TRUE(label.Elided());
    // The tip is drawn as Qt draws a tip: as markup when it looks like markup.
    QTextDocument drawn;
    if (Qt::mightBeRichText(label.toolTip()))
        drawn.setHtml(label.toolTip());
    else
        drawn.setPlainText(label.toolTip());
    EXPECT_EQ(drawn.toPlainText(), full);
}

}  // namespace
