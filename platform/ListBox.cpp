// Platform stand-in: the list box (TRzListBox) and its click event.
#include "ListBox.h"

#include <QKeyEvent>

namespace platform {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
}

void ListBox::DeleteItem(int row) {
    // With no current item left, removing the row gives Qt none to replace.
    setCurrentItem(nullptr);
    clearSelection();
    // takeItem hands over ownership, and gives null for a row out of range.
    delete takeItem(row);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    QListWidgetItem* before = currentItem();
    const bool selectedBefore = before && before->isSelected();
    QListWidget::keyPressEvent(event);
    QListWidgetItem* after = currentItem();
    // Down on the selected last row changes nothing, so no click follows.
    if (after && after->isSelected() && (after != before || !selectedBefore)) emit Click();
}

}  // namespace platform
