#pragma once
// Platform stand-in: the tree view (TRzTreeView) with its image list.
// A tree whose node images are asked for through a handler each time a node is drawn, from a list
// of images by index. The has-children flag is Qt's ShowIndicator policy.
#include <functional>

#include <QIcon>
#include <QList>
#include <QTreeWidget>

namespace platform {

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kImageIndexRole = Qt::UserRole + 1;

    explicit TreeView(QWidget* parent = nullptr);

    void SetImages(QList<QIcon> images) { images_ = std::move(images); }
    const QList<QIcon>& Images() const { return images_; }
    // Called before a node is drawn; it answers by SetImageIndex.
    void SetGetImageIndexHandler(std::function<void(QTreeWidgetItem*)> handler) {
        getImageIndex_ = std::move(handler);
    }

    static void SetImageIndex(QTreeWidgetItem* node, int index);
    static int ImageIndex(const QTreeWidgetItem* node);
    static bool HasChildrenFlag(const QTreeWidgetItem* node);
    static void SetHasChildrenFlag(QTreeWidgetItem* node, bool flag);
    static int Level(const QTreeWidgetItem* node);

    // All nodes in depth-first order.
    int NodeCount() const;
    QTreeWidgetItem* NodeAt(int index) const;

    // The image the node is drawn with now (asks the handler first).
    int ImageFor(QTreeWidgetItem* node);
    QTreeWidgetItem* ItemFromIndex(const QModelIndex& index) const { return itemFromIndex(index); }

private:
    QList<QIcon> images_;
    std::function<void(QTreeWidgetItem*)> getImageIndex_;
};

}  // namespace platform
