#pragma once
// The split dialog: pick the source unit, number N new units, give each a share of the source
// unit's reserves, and commit them.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QList>

#include "host/zelDataMod70.h"
#include "host/zelPublic70.h"
#include "platform/ClientDataSet.h"
#include "platform/DBEdit.h"
#include "platform/DataSource.h"
#include "platform/ListBox.h"
#include "platform/TreeView.h"
#include "database/ReservesCatalogue.h"
#include "split/WorkingSet.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;

// The data attached to every node of the unit tree.
struct NodeRecord {
    std::string Key;
    std::string Aux;  // never set or read
};

class Tfm_Kelvane : public Tfm_ClassBase {
    Q_OBJECT
public:
    explicit Tfm_Kelvane(QWidget* owner = nullptr);
    ~Tfm_Kelvane() override;

    // Host references: set by the entry point and by LoadSourceUnit; the dialog owns none of them.
    Tdm_Data* HostData = nullptr;
    std::int32_t ContextNo = 0;
    THostContextRec* ContextRec = nullptr;
    platform::TreeView* NodeTree = nullptr;
    platform::ClientDataSet* HostRecords = nullptr;

    void LoadSourceUnit();
    void AddChildNodes(QTreeWidgetItem* node);

    // Event handlers.
    void jsdy_treeExpanded(QObject* sender, QTreeWidgetItem* node);
    void jsdy_treeChange(QObject* sender, QTreeWidgetItem* node);
    void jsdy_treeGetImageIndex(QObject* sender, QTreeWidgetItem* node);
    void btn_partClick(QObject* sender);
    void part_dyClick(QObject* sender);
    void btn_editClick(QObject* sender);
    void btn_dropClick(QObject* sender);
    void btn_jsClick(QObject* sender);
    void btn_okClick(QObject* sender);
    void btn_cancleClick(QObject* sender);
    void cbbox_ndClick(QObject* sender);

    // The non-visual components. Declared before the controls' data source so that they outlive it.
    platform::ClientDataSet cds_clientdata{"cds_clientdata"};
    platform::ClientDataSet cdsmaindata{"cdsmaindata"};
    platform::ClientDataSet cdsnew{"cdsnew"};
    platform::DataSource DsDataSet;
    QList<QIcon> treeimages;

    // The controls, all owned through RzPanel1.
    QFrame* RzPanel1 = nullptr;
    QLabel *RzLabel1 = nullptr, *RzLabel2 = nullptr, *RzLabel3 = nullptr, *RzLabel4 = nullptr,
           *RzLabel5 = nullptr, *RzLabel6 = nullptr;
    QToolButton* btn_js = nullptr;
    QToolButton* btn_part = nullptr;
    platform::TreeView* jsdy_tree = nullptr;
    QLineEdit* ed_jsdy = nullptr;
    QLineEdit* ed_num = nullptr;

    QGroupBox* oldsj = nullptr;
    QLabel *RzLabel7 = nullptr, *RzLabel8 = nullptr, *RzLabel9 = nullptr, *RzLabel10 = nullptr,
           *RzLabel11 = nullptr, *RzLabel12 = nullptr, *RzLabel13 = nullptr, *RzLabel14 = nullptr,
           *RzLabel15 = nullptr, *RzLabel30 = nullptr, *RzLabel31 = nullptr, *RzLabel32 = nullptr,
           *RzLabel33 = nullptr, *RzLabel34 = nullptr;
    QLineEdit *Dbed_yqt = nullptr, *Dbed_jsdyjk = nullptr, *Dbed_yqlx = nullptr,
              *Dbed_dzzl = nullptr, *Dbed_jstj = nullptr, *Dbed_jsrjq = nullptr,
              *Dbed_jjzl = nullptr, *Dbed_qkmc = nullptr, *Dbed_jsdycw = nullptr,
              *Dbed_dztj = nullptr, *Dbed_dzrjq = nullptr, *Dbed_jszl = nullptr,
              *Dbed_jjtj = nullptr, *Dbed_jjrjq = nullptr;

    QGroupBox* newsj = nullptr;
    QLabel *RzLabel16 = nullptr, *RzLabel17 = nullptr, *RzLabel18 = nullptr, *RzLabel19 = nullptr,
           *RzLabel20 = nullptr, *RzLabel21 = nullptr, *RzLabel22 = nullptr, *RzLabel23 = nullptr,
           *RzLabel24 = nullptr, *RzLabel35 = nullptr, *RzLabel36 = nullptr, *RzLabel37 = nullptr,
           *RzLabel38 = nullptr, *RzLabel39 = nullptr;
    platform::DBEdit *ed_jszl = nullptr, *ed_jjrjq = nullptr, *ed_jjzl = nullptr,
                     *ed_jjtj = nullptr, *ed_jsrjq = nullptr, *ed_jstj = nullptr,
                     *ed_dzrjq = nullptr, *ed_dzzl = nullptr, *ed_dztj = nullptr, *ed_yqt = nullptr,
                     *ed_qkmc = nullptr, *ed_jsdyjk = nullptr, *ed_jsdycw = nullptr,
                     *ed_yqlx = nullptr;

    QPushButton* btn_edit = nullptr;
    QLineEdit* ed_bfl = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_drop = nullptr;
    QPushButton* btn_cancle = nullptr;
    platform::ListBox* part_dy = nullptr;
    platform::DBEdit* ed_new = nullptr;
    QComboBox* cbbox_nd = nullptr;

    // The old-value edits in the order of the unit attributes, then the nine reserve quantities.
    std::vector<QLineEdit*> OldValueEdits() const;

protected:
    // Esc and the window's close do not end the dialog: only its buttons do.
    void reject() override {}

private:
    void CreateComponents();  // layout, captions, fonts, tab order
    void ConnectHandlers();   // every handler through the one dispatch wrapper
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& caption,
                             const std::string& key);
    static NodeRecord* RecordOf(QTreeWidgetItem* node);
    // Tells a role that may not write, or a session on a read-only server, before work starts.
    void SayWriteAccess();

    std::vector<std::unique_ptr<NodeRecord>> nodeRecords_;
    // What the working set was last prepared from, for the commit's checks.
    split::SourceSnapshot loadedSource_;
    // The percentage each share was computed with, by the place of its working-set row, for the
    // split's record; emptied with every preparation.
    std::map<int, std::int32_t> sharePercents_;
    // The old values each share was computed from, by the same places, for the split's record.
    std::map<int, std::array<std::string, database::kQuantityCount>> shareBases_;
};

// Draws the five 16 x 16 images of the unit tree, in their order: a blue-framed red cross, a red
// diamond, a green square with a white arrow, a closed folder, an open folder.
QList<QIcon> MakeTreeImages();
