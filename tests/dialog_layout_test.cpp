// The split dialog as it is created: every control in its place with its caption, settings, fonts
// and tab order, and the unit tree's images.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>

#include "dialog/fmKelvane.h"

// Readable failure messages for the Qt values compared below.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
// These overloads stand outside the unnamed namespace because gtest finds PrintTo through the
// namespace of its argument, and the Qt types live in the global one.
static void PrintTo(const QPoint& p, std::ostream* os) {
    *os << p.x() << "," << p.y();
}
static void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
// Prints the place and then the size, so QRect(160, 16, 121, 20) reads "160,16 121x20".
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
// QColor::name() gives #rrggbb without the alpha, so two colours that differ only in alpha print
// alike.
static void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}

namespace {

// gtest builds a new fixture, and with it a new dialog, for each test, so rows or tree items added
// by one test don't reach the next. A QWidget needs a running QApplication, so one has to exist
// before a test of this fixture starts.
class DialogLayout : public ::testing::Test {
protected:
    // Looks through the whole widget tree by object name and type. A control of the wrong type
    // gives nullptr just as a missing one does. The failure is recorded with EXPECT, since ASSERT
    // can't be used in a function that returns a value, so callers that go on to use the pointer
    // have to test it first.
    template <typename W = QWidget>
    W* Find(const char* name) {
        W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    Tfm_Kelvane dialog;
};

// Gives the visible text of a control by trying the widget kinds in turn. A kind without a branch,
// such as a plain frame, gives a null QString, which compares equal to "". For those controls an
// empty text in the table says nothing about their contents.
QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    return {};
}

// A control of the panel or of a group box. A width of 0 marks a label that takes its text's size.
struct Placed {
    const char* name;
    const char* parent;
    // The exact class as the meta-object reports it, not a base class: a plain QLineEdit standing
    // in for a platform::DBEdit fails.
    const char* className;
    // Relative to the parent widget, as pos() reports it. h is looked at only when w is not 0.
    int x, y, w, h;
    const char* text;
};

// Rows whose parent is RzPanel1 also form the full list of what may stand directly on the panel,
// so a control added there needs a row here. The panel's own row has the dialog as its parent and
// stays out of that list.
const Placed kPlaced[] = {
    {"RzPanel1", "fm_Kelvane", "QFrame", 0, 0, 880, 546, ""},
    {"RzLabel1", "RzPanel1", "QLabel", 8, 16, 0, 0, "选择拆分对象:"},
    {"RzLabel2", "RzPanel1", "QLabel", 160, 12, 0, 0, "统计年度"},
    {"cbbox_nd", "RzPanel1", "QComboBox", 208, 8, 81, 20, ""},
    {"jsdy_tree", "RzPanel1", "platform::TreeView", 8, 32, 281, 337, ""},
    {"RzLabel3", "RzPanel1", "QLabel", 8, 380, 0, 0, "选择"},
    {"ed_jsdy", "RzPanel1", "QLineEdit", 35, 376, 129, 20, ""},
    {"RzLabel4", "RzPanel1", "QLabel", 176, 380, 0, 0, "拆分数"},
    {"ed_num", "RzPanel1", "QLineEdit", 216, 376, 41, 20, ""},
    {"btn_part", "RzPanel1", "QToolButton", 264, 375, 23, 20, "|"},
    {"part_dy", "RzPanel1", "platform::ListBox", 8, 408, 281, 137, ""},
    {"oldsj", "RzPanel1", "QGroupBox", 304, 8, 569, 233, ""},
    {"RzLabel5", "RzPanel1", "QLabel", 360, 254, 0, 0, "新单元"},
    {"ed_new", "RzPanel1", "platform::DBEdit", 400, 250, 121, 20, ""},
    {"btn_edit", "RzPanel1", "QPushButton", 544, 250, 73, 20, "修改"},
    {"RzLabel6", "RzPanel1", "QLabel", 680, 256, 0, 0, "占百分量%"},
    {"ed_bfl", "RzPanel1", "QLineEdit", 744, 252, 33, 20, ""},
    {"btn_js", "RzPanel1", "QToolButton", 792, 251, 23, 20, "|"},
    {"newsj", "RzPanel1", "QGroupBox", 304, 280, 569, 233, ""},
    {"btn_ok", "RzPanel1", "QPushButton", 304, 520, 75, 25, "入库"},
    {"btn_drop", "RzPanel1", "QPushButton", 424, 520, 75, 25, "放弃拆分"},
    {"btn_cancle", "RzPanel1", "QPushButton", 800, 520, 75, 25, "返回"},
};

// One row of the two group boxes: the same caption beside the old and the new value.
struct GridCell {
    const char* caption;
    const char* oldLabel;
    const char* oldEdit;
    const char* newLabel;
    const char* newEdit;
    // Both boxes share x but not y: the last row stands at 208 in the old box and at 204 in the
    // new one.
    int x, yOld, yNew;
    // The field the new edit is bound to; the old edit is a plain QLineEdit and has no such
    // binding.
    const char* column;
    // Applies to the new edit alone, which must be read-only when this is false. The old edits are
    // expected not to be read-only in either case.
    bool editable;
};

// Edits stand in two columns, at x 160 and 440, with rows 32 pixels apart from y 16 on. Each entry
// adds a label and an edit to the expected children of both boxes, so a control added to a box
// without an entry here fails the test.
const GridCell kGrid[] = {
    {"油气田ID", "RzLabel9", "Dbed_yqt", "RzLabel35", "ed_yqt", 160, 16, 16, "YQT_ID", true},
    {"区块名称", "RzLabel8", "Dbed_qkmc", "RzLabel36", "ed_qkmc", 440, 16, 16, "QKMC", true},
    {"计算单元井块", "RzLabel7", "Dbed_jsdyjk", "RzLabel37", "ed_jsdyjk", 160, 48, 48, "JSDYJK",
     true},
    {"计算单元层位", "RzLabel10", "Dbed_jsdycw", "RzLabel38", "ed_jsdycw", 440, 48, 48, "JSDYCW",
     true},
    {"油气类型", "RzLabel31", "Dbed_yqlx", "RzLabel39", "ed_yqlx", 160, 80, 80, "YQLX", true},
    {"凝析油地质储量（体积）", "RzLabel34", "Dbed_dztj", "RzLabel24", "ed_dztj", 440, 80, 80,
     "NXYDZCLTJ", false},
    {"凝析油地质储量（重量）", "RzLabel33", "Dbed_dzzl", "RzLabel23", "ed_dzzl", 160, 112, 112,
     "NXYDZCLZL", false},
    {"天然气地质储量", "RzLabel32", "Dbed_dzrjq", "RzLabel22", "ed_dzrjq", 440, 112, 112, "GQDZCL",
     false},
    {"凝析油技术可采储量（体积）", "RzLabel30", "Dbed_jstj", "RzLabel21", "ed_jstj", 160, 144, 144,
     "NXYJSKCCLTJ", false},
    {"凝析油技术可采储量（重量）", "RzLabel11", "Dbed_jszl", "RzLabel20", "ed_jszl", 440, 144, 144,
     "NXYJSKCCLZL", false},
    {"天然气技术可采储量", "RzLabel12", "Dbed_jsrjq", "RzLabel19", "ed_jsrjq", 160, 176, 176,
     "TRQJSKCCL", false},
    {"凝析油经济可采储量（体积）", "RzLabel13", "Dbed_jjtj", "RzLabel18", "ed_jjtj", 440, 176, 176,
     "NXYJJKCCLTJ", false},
    {"凝析油经济可采储量（重量）", "RzLabel15", "Dbed_jjzl", "RzLabel17", "ed_jjzl", 160, 208, 204,
     "NXYJJKCCLZL", false},
    {"天然气经济可采储量", "RzLabel14", "Dbed_jjrjq", "RzLabel16", "ed_jjrjq", 440, 208, 204,
     "TRQJJKCCL", false},
};

// Collects the object names of direct children only, which keeps out inner parts such as the line
// edit inside a combo box. A child without a name puts an empty string in the set, so it shows up
// as a difference from the expected names.
std::set<QString> NamedChildren(QWidget* parent) {
    std::set<QString> names;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        names.insert(child->objectName());
    return names;
}

// Checks each table row against the dialog and gathers the expected names on the way, then
// compares these with the children really there. The first half finds missing or misplaced
// controls, the second finds surplus ones.
TEST_F(DialogLayout, EveryControlHasItsNameClassPlaceAndCaption) {
    EXPECT_EQ(dialog.objectName(), "fm_Kelvane");
    std::set<QString> expectedInPanel, expectedInOld, expectedInNew;
    for (const Placed& c : kPlaced) {
        SCOPED_TRACE(c.name);
        QWidget* w = Find(c.name);
        // Find has already recorded the failure; skipping the row keeps the remaining checks from
        // using a null pointer.
        if (!w) continue;
        EXPECT_STREQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(w->pos(), QPoint(c.x, c.y));
        // Labels with width 0 take the size of their text, which depends on the font, so only
        // their position is fixed.
        if (c.w) {
            EXPECT_EQ(w->size(), QSize(c.w, c.h));
        }
        EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text));
        if (QString(c.parent) == "RzPanel1") expectedInPanel.insert(c.name);
    }
    for (const GridCell& c : kGrid) {
        SCOPED_TRACE(c.oldEdit);
        // One side of a grid row, so that the same checks run for both boxes and only the names,
        // the edit's class and y differ.
        struct Side {
            const char *box, *label, *edit, *className;
            int y;
        };
        for (const Side& side :
             {Side{"oldsj", c.oldLabel, c.oldEdit, "QLineEdit", c.yOld},
              Side{"newsj", c.newLabel, c.newEdit, "platform::DBEdit", c.yNew}}) {
            auto* edit = Find(side.edit);
            auto* label = Find<QLabel>(side.label);
            // When only one of the pair is missing, the other is left out of the expected names
            // too and is reported again by the comparison of the box's children.
            if (!edit || !label) continue;
            EXPECT_STREQ(edit->metaObject()->className(), side.className);
            EXPECT_EQ(edit->parentWidget()->objectName(), side.box);
            EXPECT_EQ(edit->geometry(), QRect(c.x, side.y, 121, 20));
            EXPECT_EQ(TextOf(edit), "");
            EXPECT_EQ(label->parentWidget(), edit->parentWidget());
            EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
            // QRect::right() is the last column inside the rectangle, hence the + 1; the 2 is the
            // gap to the edit. For an edit at 160 the label's last column is 157, leaving 158 and
            // 159 free.
            EXPECT_EQ(label->geometry().right() + 1 + 2, edit->x()) << side.label;
            // wide enough for the caption in the form's font
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            // With the same top and height as the edit, the vertically centred caption stands
            // level with the edit's text.
            EXPECT_EQ(label->y(), edit->y());
            EXPECT_EQ(label->height(), edit->height());
            EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            // Has to be a reference: the names must land in the outer sets, which are compared
            // after the loop.
            auto& expected = QString(side.box) == "oldsj" ? expectedInOld : expectedInNew;
            expected.insert(side.label);
            expected.insert(side.edit);
        }
    }
    // Nothing else, named or not, stands on the panel or in the group boxes.
    EXPECT_EQ(NamedChildren(dialog.RzPanel1), expectedInPanel);
    EXPECT_EQ(NamedChildren(dialog.oldsj), expectedInOld);
    EXPECT_EQ(NamedChildren(dialog.newsj), expectedInNew);

    // No control covers another.
    for (QWidget* parent :
         std::initializer_list<QWidget*>{dialog.RzPanel1, dialog.oldsj, dialog.newsj}) {
        // Siblings share their parent's coordinates, so their geometries can be compared directly.
        // Each pair is tested once, and rectangles that merely touch share no pixel and pass.
        const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j)
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << children[i]->objectName().toStdString() << " and "
                    << children[j]->objectName().toStdString();
    }

    // The members point at the named controls.
    EXPECT_EQ(dialog.ed_jszl, Find("ed_jszl"));
    EXPECT_EQ(dialog.Dbed_jjrjq, Find("Dbed_jjrjq"));
    EXPECT_EQ(dialog.RzLabel17, Find("RzLabel17"));
    EXPECT_EQ(dialog.cbbox_nd, Find("cbbox_nd"));
}

// The names of the tab-focusable controls directly inside level, in focus-chain order from start.
// Controls nested deeper count as their ancestor directly inside level, once per run.
std::vector<QString> TabSequence(QWidget* start, QWidget* level) {
    std::vector<QString> names;
    QWidget* w = start;
    do {
        // Climbs to the ancestor standing directly in level. It ends as nullptr for a widget
        // outside level, and for level itself, and such widgets are passed over.
        QWidget* top = w;
        while (top && top->parentWidget() != level) top = top->parentWidget();
        // Comparing with the last name folds a run into one entry: seen from the panel, the
        // fourteen edits of oldsj give a single "oldsj". If another control came between them, the
        // name would appear twice and the order would not match.
        if (top && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            (names.empty() || names.back() != top->objectName()))
            names.push_back(top->objectName());
        // The focus chain is a ring, so the walk ends when it is back at start. Start itself need
        // not be inside level.
        w = w->nextInFocusChain();
    } while (w != start);
    return names;
}

// Each level is walked from the tree, the first stop on the panel. Inside the boxes the order runs
// down the column at x 160 first and then down the one at 440, not row by row.
TEST_F(DialogLayout, TabOrderFollowsTheList) {
    struct Case {
        QWidget* level;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {dialog.RzPanel1,
         {"jsdy_tree", "cbbox_nd", "ed_num", "part_dy", "ed_bfl", "ed_new", "btn_edit", "btn_ok",
          "btn_drop", "btn_cancle", "ed_jsdy", "oldsj", "newsj"}},
        {dialog.oldsj,
         {"Dbed_yqt", "Dbed_jsdyjk", "Dbed_yqlx", "Dbed_dzzl", "Dbed_jstj", "Dbed_jsrjq",
          "Dbed_jjzl", "Dbed_qkmc", "Dbed_jsdycw", "Dbed_dztj", "Dbed_dzrjq", "Dbed_jszl",
          "Dbed_jjtj", "Dbed_jjrjq"}},
        {dialog.newsj,
         {"ed_yqt", "ed_jsdyjk", "ed_yqlx", "ed_dzzl", "ed_jstj", "ed_jsrjq", "ed_jjzl", "ed_qkmc",
          "ed_jsdycw", "ed_dztj", "ed_dzrjq", "ed_jszl", "ed_jjtj", "ed_jjrjq"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level->objectName().toStdString());
        EXPECT_EQ(TabSequence(dialog.jsdy_tree, c.level), c.expected);
    }
    // The two tool buttons take no focus by Tab or by click, which is why they are missing from
    // the panel's list above.
    EXPECT_EQ(dialog.btn_js->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dialog.btn_part->focusPolicy(), Qt::NoFocus);
}

// The font may be listed under its Chinese or its English name, so either will do. This looks at
// the families asked for, not at the font the system really found. pixelSize() is -1 for a font
// sized in points, so such a font fails.
bool HasCaptionFont(const QFont& font) {
    const QStringList families = font.families();
    return (families.contains("宋体") || families.contains("SimSun")) && font.pixelSize() == 12;
}

// Reads the dialog as constructed, without showing it. The few steps that change something, such
// as the row added to part_dy, come after the checks of the untouched state.
TEST_F(DialogLayout, WindowFontsAndSettings) {
    EXPECT_EQ(dialog.windowTitle(), "拆分计算单元");
    EXPECT_EQ(dialog.size(), QSize(880, 546));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), QSize(880, 546));
    EXPECT_EQ(dialog.maximumSize(), QSize(880, 546));
    EXPECT_EQ(dialog.pos(), QPoint(99, 115));
    EXPECT_TRUE(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(dialog.windowType(), Qt::Dialog);
    // Without this flag Qt adds its default title bar buttons to a dialog; with it, the hints that
    // are set decide, and here that means a title and no close button.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType hint :
         {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(hint)) << hint;

    // Own font on four captions and the four command buttons; the rest keep the form's.
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.RzLabel1, dialog.RzLabel2,
                                                      dialog.RzLabel3, dialog.RzLabel5})
        EXPECT_TRUE(HasCaptionFont(w->font())) << w->objectName().toStdString();
    // Inside a QDialog push buttons are autoDefault unless told otherwise, and Enter in an edit
    // would then press one of them.
    for (QPushButton* b : {dialog.btn_edit, dialog.btn_ok, dialog.btn_drop, dialog.btn_cancle}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(HasCaptionFont(b->font()));
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0, 0, 0x80));
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
    // WA_SetFont is set on a widget given a font of its own and not on one that inherits it.
    // Comparing the fonts would not tell the two apart when they happen to be equal.
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.RzLabel4, dialog.RzLabel6,
                                                      dialog.RzLabel7, dialog.ed_num})
        EXPECT_FALSE(w->testAttribute(Qt::WA_SetFont)) << w->objectName().toStdString();

    // The pointer over a command button lights it up, and leaving it puts it back.
    const QColor face = dialog.btn_ok->palette().color(QPalette::Button);
    // The events are sent straight to the button, so the real pointer plays no part, and sendEvent
    // returns after they are handled, so the palette can be read on the next line.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(dialog.btn_ok, &enter);
    EXPECT_NE(dialog.btn_ok->palette().color(QPalette::Button), face);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dialog.btn_ok, &leave);
    EXPECT_EQ(dialog.btn_ok->palette().color(QPalette::Button), face);

    // Edits: which take typing, their frames and hints; bindings of the data-aware ones.
    EXPECT_TRUE(dialog.ed_jsdy->isReadOnly());
    EXPECT_FALSE(dialog.ed_num->isReadOnly());
    EXPECT_FALSE(dialog.ed_bfl->isReadOnly());
    EXPECT_EQ(dialog.ed_num->toolTip(), "只能输入数字");
    EXPECT_EQ(dialog.ed_bfl->toolTip(), "只能输入数字");
    EXPECT_EQ(dialog.btn_part->toolTip(), "生成新单元编号");
    EXPECT_EQ(dialog.btn_js->toolTip(), "计算所占储量");
    EXPECT_FALSE(dialog.ed_new->isReadOnly());
    EXPECT_EQ(dialog.ed_new->DataField(), "JSDY_ID");
    // The new edits must be bound to their column and be read-only exactly where the table says
    // so.
    for (const GridCell& c : kGrid) {
        SCOPED_TRACE(c.newEdit);
        auto* newEdit = Find<platform::DBEdit>(c.newEdit);
        auto* oldEdit = Find<QLineEdit>(c.oldEdit);
        if (!newEdit || !oldEdit) continue;
        EXPECT_EQ(newEdit->DataField(), c.column);
        EXPECT_EQ(newEdit->isReadOnly(), !c.editable);
        EXPECT_FALSE(oldEdit->isReadOnly());
    }
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        // findChildren also returns the line edit inside the year box, which QComboBox creates
        // without a frame.
        if (edit == dialog.cbbox_nd->lineEdit()) continue;
        EXPECT_TRUE(edit->hasFrame()) << edit->objectName().toStdString();
    }

    // The year, the list and the tree.
    EXPECT_TRUE(dialog.cbbox_nd->isEditable());
    // Editable with a read-only line edit: the year can be picked from the list but not typed.
    EXPECT_TRUE(dialog.cbbox_nd->lineEdit()->isReadOnly());
    EXPECT_EQ(dialog.cbbox_nd->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(dialog.cbbox_nd->count(), 0);
    EXPECT_EQ(dialog.part_dy->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(dialog.part_dy->isSortingEnabled());
    EXPECT_EQ(dialog.part_dy->count(), 0);
    // A row height needs a row, so one is added here, after the check that the list starts empty.
    dialog.part_dy->addItem("X");
    EXPECT_EQ(dialog.part_dy->sizeHintForRow(0), 12);
    EXPECT_EQ(dialog.jsdy_tree->indentation(), 19);
    EXPECT_EQ(dialog.jsdy_tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(dialog.jsdy_tree->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.jsdy_tree->Images().size(), 5);

    // Nothing picked and nothing bound yet.
    EXPECT_TRUE(dialog.oldsj->isEnabled());
    EXPECT_TRUE(dialog.newsj->isEnabled());
    EXPECT_EQ(dialog.DsDataSet.DataSet(), nullptr);
    EXPECT_EQ(dialog.HostData, nullptr);
    EXPECT_EQ(dialog.HostRecords, nullptr);
    EXPECT_EQ(dialog.ContextRec, nullptr);
}

// Converting to one format lets the pictures be compared pixel by pixel and their alpha be read.
QImage ImageOf(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Takes a plain function pointer, so the colour tests below can be passed by name, and stops at
// the first pixel that matches.
bool Any(const QImage& image, bool (*test)(QColor)) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y))) return true;
    return false;
}

// The limits are loose so that shades and smoothed edges still count, while nearly transparent
// pixels don't. Pure red passes; orange (255, 128, 0) fails because its green is not below 80.
bool Reddish(QColor c) {
    return c.alpha() > 200 && c.red() > 150 && c.green() < 80 && c.blue() < 80;
}
// The lower limit of 100 lets a dark green such as (0, 128, 0) count.
bool Greenish(QColor c) {
    return c.alpha() > 200 && c.green() > 100 && c.red() < 60 && c.blue() < 60;
}
// Navy (0, 0, 128) does not count, since blue has to be above 150.
bool Blueish(QColor c) {
    return c.alpha() > 200 && c.blue() > 150 && c.red() < 60 && c.green() < 60;
}
bool White(QColor c) {
    return c.alpha() > 200 && c.red() > 240 && c.green() > 240 && c.blue() > 240;
}
// The upper limit on blue keeps white from counting as yellow.
bool Yellowish(QColor c) {
    return c.alpha() > 200 && c.red() > 200 && c.green() > 150 && c.blue() < 120;
}
bool Transparent(QColor c) {
    return c.alpha() == 0;
}

TEST_F(DialogLayout, TreeImagesAreFiveDistinctSmallPicturesInOrder) {
    // ASSERT, because the checks below index pictures 0 to 4 and must not run with fewer.
    ASSERT_EQ(dialog.treeimages.size(), 5);
    std::vector<QImage> images;
    for (const QIcon& icon : dialog.treeimages) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
        images.push_back(ImageOf(icon));
        EXPECT_EQ(images.back().size(), QSize(16, 16));
        EXPECT_TRUE(images.back().hasAlphaChannel());
        EXPECT_TRUE(Transparent(images.back().pixelColor(0, 0)));
    }
    // Compares the ten different pairs, so a picture loaded twice under two indexes is caught.
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << i << " and " << j;

    EXPECT_TRUE(Blueish(images[0].pixelColor(1, 8)));  // the frame
    EXPECT_TRUE(Any(images[0], Reddish));              // the cross
    EXPECT_TRUE(Reddish(images[1].pixelColor(8, 8)));  // the diamond's middle
    EXPECT_TRUE(Transparent(images[1].pixelColor(2, 2)));
    EXPECT_TRUE(Greenish(images[2].pixelColor(3, 3)));
    EXPECT_TRUE(Any(images[2], White));  // the arrow
    EXPECT_TRUE(White(images[2].pixelColor(11, 8)));
    // The two folder pictures only need some yellow here; that they differ from each other is
    // settled by the loop above.
    for (int folder : {3, 4}) EXPECT_TRUE(Any(images[folder], Yellowish)) << folder;
}

// The widest run of columns without ink between the first and the last inked column of a row's
// picture. An underscore drawn in full joins the characters beside it; one cut off by the row's
// edge leaves a gap as wide as itself, where letters leave a pixel or two.
int WidestGapInTheText(const QImage& row) {
    // The middle of the right-most column stands for the background, so the text must not reach
    // the right edge. Reading it from the picture makes the measure work for a selected row as
    // well, whatever its colour.
    const int background = qGray(row.pixel(row.width() - 1, row.height() / 2));
    std::vector<bool> inked;
    for (int x = 0; x < row.width(); ++x) {
        bool ink = false;
        // One pixel differing by more than 96 grey levels inks the whole column. Fainter smoothing
        // is ignored, and the absolute difference covers light text on dark as well as dark on
        // light.
        for (int y = 0; y < row.height(); ++y)
            ink = ink || std::abs(qGray(row.pixel(x, y)) - background) > 96;
        inked.push_back(ink);
    }
    const auto first = std::find(inked.begin(), inked.end(), true);
    // base() turns the reverse iterator into the position just past the last inked column. With no
    // ink at all, first is the end and last the beginning, so the loop doesn't run and the result
    // is 0.
    const auto last = std::find(inked.rbegin(), inked.rend(), true).base();
    int widest = 0, run = 0;
    for (auto it = first; it < last; ++it) {
        // Ink resets the run. The columns ink, blank, blank, ink, blank, ink give runs of 0, 1, 2,
        // 0, 1, 0 and a widest gap of 2.
        run = *it ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

// The 12-pixel rows of the new-unit list, as a user sees them the first time the list is drawn:
// the underscores of a unit ID are there, in a plain and in a selected row.
TEST_F(DialogLayout, NewUnitIdsInTheListShowTheirUnderscoresOnTheFirstPaint) {
    dialog.show();
    // The plain row comes first, so its picture is the list's first paint after the rows are
    // added.
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected row" : "plain row");
        dialog.part_dy->clear();
        dialog.part_dy->addItems({"KLM01_2025_001", "KLM01_2025_002"});
        if (selected) dialog.part_dy->setCurrentRow(0);
        // visualItemRect is given in viewport coordinates, so the picture has to be grabbed from
        // the viewport and not from the list itself.
        const QRect row = dialog.part_dy->visualItemRect(dialog.part_dy->item(0));
        // In a taller row the underscores would have room anyway, and the check below would prove
        // nothing.
        ASSERT_EQ(row.height(), 12);
        const QImage picture = dialog.part_dy->viewport()->grab(row).toImage();
        EXPECT_LE(WidestGapInTheText(picture), 3);
        // The measure sees a missing underscore: spaces leave their gap.
        dialog.part_dy->item(0)->setText("KLM01 2025 001");
        EXPECT_GE(WidestGapInTheText(dialog.part_dy->viewport()->grab(row).toImage()), 4);
    }
    dialog.hide();
}

TEST_F(DialogLayout, TreeFramesTheSelectedNodeInTheButtonShadowColour) {
    // An item built with a parent adds itself to it, and the tree deletes its items, so nothing is
    // freed here.
    auto* field = new QTreeWidgetItem(dialog.jsdy_tree, {"克拉美丽气田"});
    auto* unit = new QTreeWidgetItem(field, {"KLM01_2007_001"});
    // A node inside a collapsed parent has no visible rectangle, and the corners below could not
    // be read.
    field->setExpanded(true);
    dialog.show();
    dialog.jsdy_tree->setCurrentItem(unit);
    const QColor shadow = dialog.jsdy_tree->palette().color(QPalette::Dark);
    // The item rectangles below are used directly as pixel positions in this picture, which holds
    // at a device pixel ratio of 1.
    const QImage image = dialog.jsdy_tree->viewport()->grab().toImage();
    // Painting keeps 8 bits of the palette's 16 per channel.
    auto isShadow = [&](QColor c) {
        return std::abs(c.red() - shadow.red()) <= 1 && std::abs(c.green() - shadow.green()) <= 1 &&
               std::abs(c.blue() - shadow.blue()) <= 1;
    };
    // QRect's right and bottom lie inside the rectangle, so all four corners are pixels of the
    // node's own area.
    const QRect selected = dialog.jsdy_tree->visualItemRect(unit);
    for (const QPoint corner :
         {selected.topLeft(), selected.topRight(), selected.bottomLeft(), selected.bottomRight()})
        EXPECT_PRED1(isShadow, image.pixelColor(corner)) << corner.x() << "," << corner.y();
    const QRect other = dialog.jsdy_tree->visualItemRect(field);
    EXPECT_FALSE(isShadow(image.pixelColor(other.bottomRight())))
        << "only the selected node is framed";
    dialog.hide();
}

}  // namespace
