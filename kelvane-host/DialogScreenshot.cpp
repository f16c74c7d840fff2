// The screenshot mode of the demo host: the dialog with its unit picked, as a PNG file.
#include "kelvane-host/DialogScreenshot.h"

#include <iostream>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTreeWidget>

#include "platform/EventDispatch.h"
#include "platform/QuotedName.h"

DialogScreenshot::DialogScreenshot(std::string file) : file_(std::move(file)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { platform::Dispatch([this] { Step(); }); });
    timer_.start(100);
}

void DialogScreenshot::Step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A message box in front of the dialog would wait for a user that is not there.
        problem_ = "插件显示了消息：" + box->text().toStdString();
        box->done(QMessageBox::Ok);
        return;
    }
    auto* tree = modal->findChild<QTreeWidget*>("jsdy_tree");
    if (!tree) return;
    if (!picked_) {
        picked_ = true;
        QTreeWidgetItem* field = tree->topLevelItem(0);
        QTreeWidgetItem* unit = field ? field->child(0) : nullptr;
        if (unit) {
            tree->setCurrentItem(unit);
        } else {
            std::cerr << "kelvane-host: 单元树中没有计算单元节点，截图时未选中单元" << std::endl;
        }
        return;  // one more turn of the loop, so the pick is painted
    }
    timer_.stop();
    taken_ = modal->grab().save(QString::fromStdString(file_), "PNG");
    if (!taken_) problem_ = "无法把截图写入" + platform::Quoted(file_);
    if (auto* cancel = modal->findChild<QAbstractButton*>("btn_cancle")) {
        cancel->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->done(QDialog::Rejected);
    }
}
