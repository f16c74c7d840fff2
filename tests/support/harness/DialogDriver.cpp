/*
 * Turns the steps of a test script into Qt mouse and key events on the split dialog. Widgets are
 * looked up by object name on each call, and a missing one is recorded as a test failure. The
 * composite steps chain the single ones in the order a user would take them: unit, year, count,
 * generate, then a share for each row. SplitThroughWindow brings the dialog up and hands a driver
 * for it to the script.
 */
#include "DialogDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>

void DialogDriver::Type(const char* name, const QString& text) {
    QLineEdit* edit = Edit(name);
    if (!edit) return;
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    // With the old text selected, the first typed character replaces it, and the Delete key alone
    // empties the field.
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
        return;
    }
    // QTest::keyClicks only takes Latin-1; Chinese goes as text carried by key events.
    for (const QChar c : text) {
        // Key code 0 leaves the text as the only content of the event, one UTF-16 unit at a time.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

void DialogDriver::Click(const char* name) {
    QAbstractButton* button = Get<QAbstractButton>(name);
    if (button) QTest::mouseClick(button, Qt::LeftButton);
}

void DialogDriver::ClickTreeNode(QTreeWidgetItem* node) {
    auto* tree = Get<QTreeWidget>("jsdy_tree");
    if (!tree || !node) return;
    // An item scrolled out of view has its rectangle outside the viewport, where the click would
    // miss it.
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

void DialogDriver::PickUnitNode() {
    auto* tree = Get<QTreeWidget>("jsdy_tree");
    if (!tree || tree->topLevelItemCount() == 0 || tree->topLevelItem(0)->childCount() == 0) {
        ADD_FAILURE() << "no unit node to pick";
        return;
    }
    ClickTreeNode(tree->topLevelItem(0)->child(0));
}

void DialogDriver::ClickListItem(int row) {
    auto* list = Get<QListWidget>("part_dy");
    if (!list || row >= list->count()) {
        ADD_FAILURE() << "no list item " << row;
        return;
    }
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void DialogDriver::PickYear(int index) {
    auto* combo = Get<QComboBox>("cbbox_nd");
    if (!combo || index >= combo->count()) {
        ADD_FAILURE() << "no year " << index;
        return;
    }
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QRect rect = view->visualRect(combo->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // The click may already have closed the popup; one still open would cover the dialog for the
    // next step.
    if (view->isVisible()) combo->hidePopup();
}

void DialogDriver::Generate(const QString& count) {
    PickUnitNode();
    Type("ed_num", count);
    Click("btn_part");
}

void DialogDriver::GenerateForYear(const QString& year, const QString& count) {
    PickUnitNode();
    PickYear(Get<QComboBox>("cbbox_nd")->findText(year));
    Type("ed_num", count);
    Click("btn_part");
}

void DialogDriver::ComputeShare(int row, const QString& percent) {
    ClickListItem(row);
    Type("ed_bfl", percent);
    Click("btn_js");
}

void DialogDriver::ComputeShares(const QStringList& percents) {
    // Percentages go to rows by position: {"60", "40"} gives row 0 60 and row 1 40.
    for (int row = 0; row < percents.size(); ++row) ComputeShare(row, percents[row]);
}

QStringList DialogDriver::ListItems() {
    QStringList items;
    auto* list = Get<QListWidget>("part_dy");
    for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

void SplitThroughWindow(QWidget& window, const std::function<void(DialogDriver&)>& script) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    // The click below returns only after the modal dialog has closed, so the script has to run
    // from this timer, inside the dialog's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (ran || !dialog || dialog->objectName() != "fm_Kelvane") return;
        // Set before the script runs, because the script processes events and a further tick must
        // not start it again.
        ran = true;
        poll.stop();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        DialogDriver driver(*dialog);
        script(driver);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the script left the dialog open";
            // Without this the modal loop would go on and the test would hang instead of failing.
            dialog->done(QDialog::Rejected);
        }
    });
    poll.start();
    QTest::mouseClick(window.findChild<QPushButton*>("split_button"), Qt::LeftButton);
    EXPECT_TRUE(ran) << "the dialog never came up";
}
