// Platform stand-in: the tree view (TRzTreeView) with its image list.
#include "TreeView.h"

#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

#include "EventDispatch.h"

namespace platform {
namespace {

// Draws tree nodes with icons chosen at paint time. The view installs this delegate, which asks
// ImageFor for an index whenever Qt prepares a node's style; ImageFor runs the handler first, then
// reads the index stored on the node. Handler and delegate thus communicate only through the
// node's item data. The other methods answer questions about tree structure by walking parents or
// iterating over the nodes.
class ImageDelegate : public QStyledItemDelegate {
public:
    explicit ImageDelegate(TreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        QTreeWidgetItem* node = tree_->ItemFromIndex(index);
        if (!node) return;
        const int image = tree_->ImageFor(node);
        // An index outside the list, -1 included, leaves the option as the base class filled it.
        if (image >= 0 && image < tree_->Images().size()) {
            option->icon = tree_->Images().at(image);
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }

private:
    TreeView* tree_;
};

}  // namespace

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    // The view does not take ownership of a delegate; the parent passed here deletes it.
    setItemDelegate(new ImageDelegate(this));
}

void TreeView::SetImageIndex(QTreeWidgetItem* node, int index) {
    node->setData(0, kImageIndexRole, index);
}

int TreeView::ImageIndex(const QTreeWidgetItem* node) {
    const QVariant v = node->data(0, kImageIndexRole);
    // An unset role would convert to 0, the first image, so it is reported as -1.
    return v.isValid() ? v.toInt() : -1;
}

bool TreeView::HasChildrenFlag(const QTreeWidgetItem* node) {
    return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

void TreeView::SetHasChildrenFlag(QTreeWidgetItem* node, bool flag) {
    node->setChildIndicatorPolicy(flag ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Top-level nodes are level 0.
int TreeView::Level(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

int TreeView::NodeCount() const {
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<TreeView*>(this)); *it; ++it) ++count;
    return count;
}

// Walks from the first node on each call, so looping over indexes costs quadratic time; an index
// out of range gives nullptr.
QTreeWidgetItem* TreeView::NodeAt(int index) const {
    int i = 0;
    for (QTreeWidgetItemIterator it(const_cast<TreeView*>(this)); *it; ++it, ++i)
        if (i == index) return *it;
    return nullptr;
}

int TreeView::ImageFor(QTreeWidgetItem* node) {
    // Must precede the read below, or the node would be drawn with its previous index.
    if (getImageIndex_) Dispatch([&] { getImageIndex_(node); });
    return ImageIndex(node);
}

}  // namespace platform
