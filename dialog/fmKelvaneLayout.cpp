// The dialog's controls: their names, places, captions, fonts, bindings and tab order.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "database/ReservesCatalogue.h"
#include "fmKelvane.h"
#include "platform/ScreenFit.h"

namespace {

// The captions with their own font use 宋体; machines without it fall back to a CJK font they have.
QFont CaptionFont() {
    QFont font;
    font.setFamilies(
        {"宋体", "SimSun", "NSimSun", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans CJK"});
    font.setPixelSize(12);
    return font;
}

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kHoverFace(0xDD, 0xE8, 0xF8);

// The command buttons light up while the pointer is over them.
class HoverHighlight : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::Button,
                             event->type() == QEvent::Enter
                                 ? kHoverFace
                                 : button->parentWidget()->palette().color(QPalette::Button));
            button->setPalette(palette);
        }
        return QObject::eventFilter(watched, event);
    }
};

// From a capital's top to an underscore's bottom: what of a unit ID a row must hold.
struct TextReach {
    qreal capTop;
    qreal underscoreBottom;
};
TextReach ReachOf(const QFont& font) {
    const QFontMetricsF metrics(font);
    return {metrics.capHeight(), metrics.tightBoundingRect(QStringLiteral("_")).bottom() + 1};
}

// Rows of a fixed height, as the list and the year's drop-down list ask for. Centred in such a row
// the form's font puts the underscores of a unit ID below the row's edge; so the text stands on a
// baseline that keeps a capital's top and an underscore's bottom inside the row, in the form's
// font when it fits and a pixel or two smaller when it does not.
class FixedRowHeight : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem row(option);
        initStyleOption(&row, index);
        const QString text = row.text;
        row.text.clear();  // the row's background, selection and focus, without the text
        const QWidget* widget = row.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);

        const QFont font = FittingFont(row.font, row.rect.height());
        const TextReach reach = ReachOf(font);
        const qreal spare = row.rect.height() - (reach.capTop + reach.underscoreBottom);
        const qreal baseline = spare >= 0 ? row.rect.top() + spare / 2 + reach.capTop
                                          : row.rect.bottom() + 1 - reach.underscoreBottom;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &row, widget) + 1;
        const QPalette::ColorGroup group = !(row.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (row.state & QStyle::State_Active)
                                               ? QPalette::Active
                                               : QPalette::Inactive;
        const QPalette::ColorRole role =
            row.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;

        painter->save();
        painter->setClipRect(row.rect);
        painter->setFont(font);
        painter->setPen(row.palette.color(group, role));
        const int width = row.rect.width() - 2 * margin;
        painter->drawText(QPointF(row.rect.left() + margin, baseline),
                          QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
        painter->restore();
    }

private:
    static QFont FittingFont(QFont font, int height) {
        constexpr int kSmallestPixelSize = 8;
        for (int size = QFontInfo(font).pixelSize(); size > kSmallestPixelSize; --size) {
            const TextReach reach = ReachOf(font);
            if (reach.capTop + reach.underscoreBottom <= height) break;
            font.setPixelSize(size - 1);
        }
        return font;
    }

    int height_;
};

// The unit tree frames its selected node in the button-shadow colour, over whatever the tree's
// own delegate (which asks for the node images) draws.
class SelectionFrame : public QStyledItemDelegate {
public:
    SelectionFrame(QAbstractItemDelegate* nodes, QObject* parent)
        : QStyledItemDelegate(parent), nodes_(nodes) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return nodes_->sizeHint(option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        nodes_->paint(painter, option, index);
        if (!(option.state & QStyle::State_Selected)) return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Dark));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    QAbstractItemDelegate* nodes_;
};

template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* AutoSizedLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       bool ownFont) {
    auto* label = Named(new QLabel(caption, parent), name);
    if (ownFont) label->setFont(CaptionFont());
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* PlainEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setFrame(true);
    edit->setGeometry(geometry);
    return edit;
}

// A speed button's caption "|" says nothing of what it does: its hint does.
QToolButton* SpeedButton(QWidget* parent, const char* name, const char* hint, QRect geometry) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText("|");
    button->setToolTip(QString::fromUtf8(hint));
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(geometry);
    return button;
}

// The pack's default button size applies where the layout gives none.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QPushButton* CommandButton(QWidget* parent, const char* name, const QString& caption,
                           QRect geometry, QObject* hover) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(CaptionFont());
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, kNavy);
    button->setPalette(palette);
    button->setAttribute(Qt::WA_Hover);
    button->installEventFilter(hover);
    button->setGeometry(geometry);
    return button;
}

// One row of a group box: the caption, then the old-value and the new-value side of one column.
struct GridCell {
    int row;  // 1 to 7
    bool right;
    QLabel* Tfm_Kelvane::*oldLabel;
    const char* oldLabelName;
    QLineEdit* Tfm_Kelvane::*oldEdit;
    const char* oldEditName;
    QLabel* Tfm_Kelvane::*newLabel;
    const char* newLabelName;
    platform::DBEdit* Tfm_Kelvane::*newEdit;
    const char* newEditName;
    const char* column;
    bool editable;
};

#define KELVANE_MEMBER(m) &Tfm_Kelvane::m, #m
const GridCell kGrid[] = {
    {1, false, KELVANE_MEMBER(RzLabel9), KELVANE_MEMBER(Dbed_yqt), KELVANE_MEMBER(RzLabel35),
     KELVANE_MEMBER(ed_yqt), "YQT_ID", true},
    {2, false, KELVANE_MEMBER(RzLabel7), KELVANE_MEMBER(Dbed_jsdyjk), KELVANE_MEMBER(RzLabel37),
     KELVANE_MEMBER(ed_jsdyjk), "JSDYJK", true},
    {3, false, KELVANE_MEMBER(RzLabel31), KELVANE_MEMBER(Dbed_yqlx), KELVANE_MEMBER(RzLabel39),
     KELVANE_MEMBER(ed_yqlx), "YQLX", true},
    {4, false, KELVANE_MEMBER(RzLabel33), KELVANE_MEMBER(Dbed_dzzl), KELVANE_MEMBER(RzLabel23),
     KELVANE_MEMBER(ed_dzzl), "NXYDZCLZL", false},
    {5, false, KELVANE_MEMBER(RzLabel30), KELVANE_MEMBER(Dbed_jstj), KELVANE_MEMBER(RzLabel21),
     KELVANE_MEMBER(ed_jstj), "NXYJSKCCLTJ", false},
    {6, false, KELVANE_MEMBER(RzLabel12), KELVANE_MEMBER(Dbed_jsrjq), KELVANE_MEMBER(RzLabel19),
     KELVANE_MEMBER(ed_jsrjq), "TRQJSKCCL", false},
    {7, false, KELVANE_MEMBER(RzLabel15), KELVANE_MEMBER(Dbed_jjzl), KELVANE_MEMBER(RzLabel17),
     KELVANE_MEMBER(ed_jjzl), "NXYJJKCCLZL", false},
    {1, true, KELVANE_MEMBER(RzLabel8), KELVANE_MEMBER(Dbed_qkmc), KELVANE_MEMBER(RzLabel36),
     KELVANE_MEMBER(ed_qkmc), "QKMC", true},
    {2, true, KELVANE_MEMBER(RzLabel10), KELVANE_MEMBER(Dbed_jsdycw), KELVANE_MEMBER(RzLabel38),
     KELVANE_MEMBER(ed_jsdycw), "JSDYCW", true},
    {3, true, KELVANE_MEMBER(RzLabel34), KELVANE_MEMBER(Dbed_dztj), KELVANE_MEMBER(RzLabel24),
     KELVANE_MEMBER(ed_dztj), "NXYDZCLTJ", false},
    {4, true, KELVANE_MEMBER(RzLabel32), KELVANE_MEMBER(Dbed_dzrjq), KELVANE_MEMBER(RzLabel22),
     KELVANE_MEMBER(ed_dzrjq), "GQDZCL", false},
    {5, true, KELVANE_MEMBER(RzLabel11), KELVANE_MEMBER(Dbed_jszl), KELVANE_MEMBER(RzLabel20),
     KELVANE_MEMBER(ed_jszl), "NXYJSKCCLZL", false},
    {6, true, KELVANE_MEMBER(RzLabel13), KELVANE_MEMBER(Dbed_jjtj), KELVANE_MEMBER(RzLabel18),
     KELVANE_MEMBER(ed_jjtj), "NXYJJKCCLTJ", false},
    {7, true, KELVANE_MEMBER(RzLabel14), KELVANE_MEMBER(Dbed_jjrjq), KELVANE_MEMBER(RzLabel16),
     KELVANE_MEMBER(ed_jjrjq), "TRQJJKCCL", false},
};
#undef KELVANE_MEMBER

constexpr int kGridEditWidth = 121;
constexpr int kGridEditHeight = 20;
// Between a caption's right end and its edit. Kept small: the longest captions need all but a few
// pixels of the room beside their edit at the form's 12-pixel font.
constexpr int kCaptionGap = 2;

int GridLeft(bool right) {
    return right ? 440 : 160;
}
int GridTop(int row, bool lastRowRaised) {
    return row == 7 && lastRowRaised ? 204 : 16 + 32 * (row - 1);
}

// A caption fills the room left of its edit, from the group box's edge or from just past the left
// column's edits, and ends just before its own edit, level with it.
QLabel* GridCaption(QWidget* box, const char* name, const char* caption, QRect edit) {
    const int left = edit.left() == GridLeft(true) ? GridLeft(false) + kGridEditWidth + 1 : 0;
    auto* label = Named(new QLabel(QString::fromUtf8(caption), box), name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(left, edit.top(), edit.left() - kCaptionGap - left, edit.height());
    return label;
}

QRect GridEditRect(const GridCell& cell, bool lastRowRaised) {
    return {GridLeft(cell.right), GridTop(cell.row, lastRowRaised), kGridEditWidth,
            kGridEditHeight};
}

void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace

void Tfm_Kelvane::CreateComponents() {
    setObjectName("fm_Kelvane");
    setWindowTitle("拆分计算单元");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(880, 546);
    move(99, 115);
    // The designed place wherever the dialog fits there; on a small or much scaled screen it is
    // moved in only as far as needed.
    platform::KeepOnScreen(*this);

    treeimages = MakeTreeImages();

    RzPanel1 = Named(new QFrame(this), "RzPanel1");
    RzPanel1->setFrameShape(QFrame::NoFrame);
    RzPanel1->setGeometry(0, 0, 880, 546);
    QWidget* panel = RzPanel1;
    auto* hover = new HoverHighlight(this);

    // Left column: the source unit and the new units. The tab order is set at the end, apart from
    // the order of creation.
    RzLabel1 = AutoSizedLabel(panel, "RzLabel1", "选择拆分对象:", 8, 16, true);
    RzLabel2 = AutoSizedLabel(panel, "RzLabel2", "统计年度", 160, 12, true);

    jsdy_tree = Named(new platform::TreeView(panel), "jsdy_tree");
    jsdy_tree->setGeometry(8, 32, 281, 337);
    jsdy_tree->setIndentation(19);
    jsdy_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    jsdy_tree->SetImages(treeimages);
    jsdy_tree->setItemDelegate(new SelectionFrame(jsdy_tree->itemDelegate(), jsdy_tree));

    RzLabel3 = AutoSizedLabel(panel, "RzLabel3", "选择", 8, 380, true);
    ed_jsdy = PlainEdit(panel, "ed_jsdy", {35, 376, 129, 20});
    ed_jsdy->setReadOnly(true);
    RzLabel4 = AutoSizedLabel(panel, "RzLabel4", "拆分数", 176, 380, false);
    ed_num = PlainEdit(panel, "ed_num", {216, 376, 41, 20});
    ed_num->setToolTip("只能输入数字");
    btn_part = SpeedButton(panel, "btn_part", "生成新单元编号", {264, 375, 23, 20});

    // Right side: the old values.
    oldsj = Named(new QGroupBox(QString(), panel), "oldsj");
    oldsj->setGeometry(304, 8, 569, 233);
    for (const GridCell& cell : kGrid) {
        const QRect rect = GridEditRect(cell, false);
        QLineEdit* edit = PlainEdit(oldsj, cell.oldEditName, rect);
        this->*cell.oldEdit = edit;
        this->*cell.oldLabel =
            GridCaption(oldsj, cell.oldLabelName, database::CaptionOf(cell.column), rect);
    }

    // The new values, bound to the working set's current row.
    newsj = Named(new QGroupBox(QString(), panel), "newsj");
    newsj->setGeometry(304, 280, 569, 233);
    for (const GridCell& cell : kGrid) {
        const QRect rect = GridEditRect(cell, true);
        auto* edit = Named(new platform::DBEdit(DsDataSet, cell.column, newsj), cell.newEditName);
        edit->setFrame(true);
        edit->setGeometry(rect);
        edit->setReadOnly(!cell.editable);
        this->*cell.newEdit = edit;
        this->*cell.newLabel =
            GridCaption(newsj, cell.newLabelName, database::CaptionOf(cell.column), rect);
    }

    RzLabel5 = AutoSizedLabel(panel, "RzLabel5", "新单元", 360, 254, true);
    ed_new = Named(new platform::DBEdit(DsDataSet, "JSDY_ID", panel), "ed_new");
    ed_new->setFrame(true);
    ed_new->setGeometry(400, 250, 121, 20);
    btn_edit = CommandButton(panel, "btn_edit", "修改", {544, 250, 73, 20}, hover);
    RzLabel6 = AutoSizedLabel(panel, "RzLabel6", "占百分量%", 680, 256, false);
    ed_bfl = PlainEdit(panel, "ed_bfl", {744, 252, 33, 20});
    ed_bfl->setToolTip("只能输入数字");
    btn_js = SpeedButton(panel, "btn_js", "计算所占储量", {792, 251, 23, 20});

    btn_ok = CommandButton(panel, "btn_ok", "入库", {304, 520, kButtonWidth, kButtonHeight}, hover);
    btn_drop = CommandButton(panel, "btn_drop", "放弃拆分", {424, 520, kButtonWidth, kButtonHeight},
                             hover);
    btn_cancle =
        CommandButton(panel, "btn_cancle", "返回", {800, 520, kButtonWidth, kButtonHeight}, hover);

    part_dy = Named(new platform::ListBox(panel), "part_dy");
    part_dy->setGeometry(8, 408, 281, 137);
    part_dy->setSelectionMode(QAbstractItemView::SingleSelection);
    part_dy->setSortingEnabled(false);
    part_dy->setUniformItemSizes(true);
    part_dy->setItemDelegate(new FixedRowHeight(12, part_dy));

    cbbox_nd = Named(new QComboBox(panel), "cbbox_nd");
    cbbox_nd->setGeometry(208, 8, 81, 20);
    cbbox_nd->setEditable(true);
    cbbox_nd->lineEdit()->setReadOnly(true);
    cbbox_nd->setInsertPolicy(QComboBox::NoInsert);
    cbbox_nd->setItemDelegate(new FixedRowHeight(12, cbbox_nd));

    // Tab order: what a split needs, in the order it is needed — pick the unit, the year, type
    // the count, pick each new unit, type its share, rename it, commit or leave — then the picked
    // unit's ID and both group boxes, each by columns. The two "|" buttons take no focus: Enter in
    // the edit beside each does what it does.
    ChainTabOrder({jsdy_tree, cbbox_nd, ed_num, part_dy, ed_bfl, ed_new, btn_edit, btn_ok, btn_drop,
                   btn_cancle, ed_jsdy,
                   // oldsj: left column top to bottom, then the right column
                   Dbed_yqt, Dbed_jsdyjk, Dbed_yqlx, Dbed_dzzl, Dbed_jstj, Dbed_jsrjq, Dbed_jjzl,
                   Dbed_qkmc, Dbed_jsdycw, Dbed_dztj, Dbed_dzrjq, Dbed_jszl, Dbed_jjtj, Dbed_jjrjq,
                   // newsj, in the same order
                   ed_yqt, ed_jsdyjk, ed_yqlx, ed_dzzl, ed_jstj, ed_jsrjq, ed_jjzl, ed_qkmc,
                   ed_jsdycw, ed_dztj, ed_dzrjq, ed_jszl, ed_jjtj, ed_jjrjq});
    jsdy_tree->setFocus();  // the first step; taken when the dialog is shown
}
