// Source selection: the statistics years and the unit tree, built before the dialog is shown.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "fmKelvane.h"
#include "database/WriteAccess.h"
#include "platform/EventDispatch.h"
#include "platform/MessageBoxes.h"
#include "split/HostQuery.h"
#include "split/Statements.h"

using platform::TreeView;

namespace {

QString Text(const platform::Field& field) {
    return QString::fromStdString(field.AsString());
}

}  // namespace

// Every query loads into the same cds_clientdata, so what is needed from one result is read before
// the next load replaces it. A load that returns false ends the call there, with the later steps
// undone.
void Tfm_Kelvane::LoadSourceUnit() {
    ContextNo = ContextRec->QueryContextNo;
    SayWriteAccess();
    const std::string sourceUnitId = HostRecords->FieldByName("JDBT").AsString();
    auto load = [&](const std::string& sql) {
        return split::LoadQuery(*HostData, ContextNo, sql, cds_clientdata);
    };

    if (!load(split::PreviousYearQuery())) return;
    const QString previousYear = QString::number(cds_clientdata.FieldByName("ND").AsInteger());
    cbbox_nd->setEditText(previousYear);

    if (!load(split::YearsQuery(sourceUnitId))) return;
    for (cds_clientdata.First(); !cds_clientdata.Eof(); cds_clientdata.Next())
        cbbox_nd->addItem(Text(cds_clientdata.FieldByName("XZND")));
    cbbox_nd->setEditText(previousYear);  // adding the first item would otherwise show it

    if (!load(split::FieldNodeQuery(sourceUnitId))) return;
    QTreeWidgetItem* fieldNode = AddNode(nullptr, cds_clientdata.FieldByName("JDBT").AsString(),
                                         cds_clientdata.FieldByName("JD_ID").AsString());
    TreeView::SetHasChildrenFlag(fieldNode, true);
    NodeTree = jsdy_tree;

    // These rows must be in the data set when the node expands, because the expansion handler
    // builds the child nodes from them. That is why the data set is closed only after the
    // expansion.
    if (!load(split::UnitNodeQuery(sourceUnitId))) return;
    {
        // The tree reports the expansion at once; an error while adding the unit nodes must
        // leave this call, not end up in an error box.
        platform::CaptureErrors capture;
        fieldNode->setExpanded(true);
        capture.RethrowCaptured();
    }
    cds_clientdata.Close();
    newsj->setEnabled(false);
    oldsj->setEnabled(false);
}

// Said once as the dialog opens, so that an engineer does not prepare a split that "入库" will
// refuse; the commit asks again.
void Tfm_Kelvane::SayWriteAccess() {
    // Only warns: loading goes on whether or not writing is allowed.
    const database::WriteAccess access = HostData->CheckWriteAccess();
    if (!access.Allowed())
        platform::ShowWarningBox(QString::fromStdString(database::WriteAccessNotice(access)));
}

QTreeWidgetItem* Tfm_Kelvane::AddNode(QTreeWidgetItem* parent, const std::string& caption,
                                      const std::string& key) {
    auto record = std::make_unique<NodeRecord>();
    record->Key = key;
    QTreeWidgetItem* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem();
    node->setText(0, QString::fromStdString(caption));
    // The node carries only the record's address; nodeRecords_ owns the record and must keep it as
    // long as the node is used. Growing that vector moves the owning pointers, not the records, so
    // the address stays valid.
    node->setData(0, Qt::UserRole,
                  QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(record.get())));
    nodeRecords_.push_back(std::move(record));
    if (!parent) jsdy_tree->insertTopLevelItem(0, node);
    return node;
}

NodeRecord* Tfm_Kelvane::RecordOf(QTreeWidgetItem* node) {
    return reinterpret_cast<NodeRecord*>(node->data(0, Qt::UserRole).value<quintptr>());
}

void Tfm_Kelvane::AddChildNodes(QTreeWidgetItem* node) {
    const std::string parentKey = RecordOf(node)->Key;
    // Scans all rows from the start for each node. A row becomes a child when its SJJD_ID equals
    // the node's key, and its JD_ID serves as both caption and key.
    cds_clientdata.First();
    while (!cds_clientdata.Eof()) {
        const std::string childKey = cds_clientdata.FieldByName("JD_ID").AsString();
        const std::string rowParentKey = cds_clientdata.FieldByName("SJJD_ID").AsString();
        if (rowParentKey == parentKey) AddNode(node, childKey, childKey);
        cds_clientdata.Next();
    }
}

void Tfm_Kelvane::jsdy_treeExpanded(QObject*, QTreeWidgetItem* node) {
    // Children are added only while there are none, so collapsing and expanding again does not
    // double them.
    if (node->childCount() == 0) AddChildNodes(node);
}

void Tfm_Kelvane::jsdy_treeChange(QObject*, QTreeWidgetItem*) {
    const int count = jsdy_tree->NodeCount();
    // Starts at 1, so the node at index 0 never fills the source edit. If several nodes are
    // selected, the last one wins.
    for (int i = 1; i < count; ++i) {
        QTreeWidgetItem* node = jsdy_tree->NodeAt(i);
        if (node->isSelected()) {
            ed_jsdy->setText(node->text(0));
            oldsj->setTitle(node->text(0));
        }
    }
}

void Tfm_Kelvane::jsdy_treeGetImageIndex(QObject*, QTreeWidgetItem* node) {
    int image;
    if (TreeView::HasChildrenFlag(node))
        image = 0;
    else
        image = TreeView::Level(node) == 0 ? 0 : 1;
    // Selection changes the image only for nodes without the children flag: an unselected unit
    // below the root gets 1 and a selected one 2, while the flagged root keeps 0 either way.
    if (node->isSelected() && !TreeView::HasChildrenFlag(node)) image = 2;
    TreeView::SetImageIndex(node, image);
}
