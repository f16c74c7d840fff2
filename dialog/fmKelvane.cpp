#include "fmKelvane.h"

#include <limits>

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/EventDispatch.h"

using platform::Dispatch;

Tfm_Kelvane::Tfm_Kelvane(QWidget* owner) : Tfm_ClassBase(owner) {
    CreateComponents();
    // A pasted ID reaches the rename check whole, which refuses an overlong one with a message,
    // instead of being cut without a word at the edit's usual limit of 32,767 characters.
    ed_new->setMaxLength(std::numeric_limits<int>::max());
    ConnectHandlers();
}

Tfm_Kelvane::~Tfm_Kelvane() {
    // The controls go first: the data-aware edits detach from DsDataSet while it still exists.
    delete RzPanel1;
}

std::vector<QLineEdit*> Tfm_Kelvane::OldValueEdits() const {
    return {Dbed_yqt,   Dbed_qkmc, Dbed_jsdyjk, Dbed_jsdycw, Dbed_yqlx, Dbed_dztj, Dbed_dzzl,
            Dbed_dzrjq, Dbed_jstj, Dbed_jszl,   Dbed_jsrjq,  Dbed_jjtj, Dbed_jjzl, Dbed_jjrjq};
}

void Tfm_Kelvane::ConnectHandlers() {
    auto click = [this](auto* control, auto signal, void (Tfm_Kelvane::*handler)(QObject*)) {
        connect(control, signal, this,
                [this, control, handler] { Dispatch([&] { (this->*handler)(control); }); });
    };
    click(btn_part, &QToolButton::clicked, &Tfm_Kelvane::btn_partClick);
    click(btn_js, &QToolButton::clicked, &Tfm_Kelvane::btn_jsClick);
    click(btn_edit, &QPushButton::clicked, &Tfm_Kelvane::btn_editClick);
    click(btn_ok, &QPushButton::clicked, &Tfm_Kelvane::btn_okClick);
    click(btn_drop, &QPushButton::clicked, &Tfm_Kelvane::btn_dropClick);
    click(btn_cancle, &QPushButton::clicked, &Tfm_Kelvane::btn_cancleClick);
    click(part_dy, &platform::ListBox::Click, &Tfm_Kelvane::part_dyClick);
    // Enter in the split count and in the share presses the "|" beside it, as a click would.
    connect(ed_num, &QLineEdit::returnPressed, btn_part, &QToolButton::click);
    connect(ed_bfl, &QLineEdit::returnPressed, btn_js, &QToolButton::click);
    connect(cbbox_nd, &QComboBox::activated, this,
            [this] { Dispatch([this] { cbbox_ndClick(cbbox_nd); }); });

    connect(jsdy_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        Dispatch([&] { jsdy_treeExpanded(jsdy_tree, node); });
    });
    connect(jsdy_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { Dispatch([this] { jsdy_treeChange(jsdy_tree, jsdy_tree->currentItem()); }); });
    jsdy_tree->SetGetImageIndexHandler(
        [this](QTreeWidgetItem* node) { jsdy_treeGetImageIndex(jsdy_tree, node); });
}
