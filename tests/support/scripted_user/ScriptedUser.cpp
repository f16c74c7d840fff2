// A scripted user for the installed demo host, preloaded into it (LD_PRELOAD) so that the host,
// its libraries and the plug-in run exactly as installed. It selects a unit in the main window and
// presses "拆分计算单元" (or, with --unit, starts at the dialog), splits the unit into two new
// units of 60 % and 40 % with real mouse and key events, presses "入库" and then quits the main
// window. KELVANE_SCRIPTED_UNIT names the unit to select (default KLM01_2007_001). An error box, a
// dialog that never appears or a script that does not finish ends the process with a message and a
// code of its own, so the test cannot hang.
#include <cstdio>
#include <cstdlib>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kFailedScript = 70;
constexpr int kErrorBox = 71;
constexpr int kWatchdogMilliseconds = 60000;

[[noreturn]] void Fail(int code, const QString& why) {
    std::fprintf(stderr, "scripted user: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(code);
}

template <class T>
T* Control(QWidget& parent, const char* name) {
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    if (!control) Fail(kFailedScript, QStringLiteral("no control %1").arg(name));
    return control;
}

void Click(QWidget& dialog, const char* button) {
    QTest::mouseClick(Control<QAbstractButton>(dialog, button), Qt::LeftButton);
}

// Clicks into the edit, selects its text and types the new one, as a user does.
void Type(QWidget& dialog, const char* name, const QString& text) {
    QLineEdit* edit = Control<QLineEdit>(dialog, name);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

void ClickListItem(QWidget& dialog, int row) {
    auto* list = Control<QListWidget>(dialog, "part_dy");
    if (row >= list->count()) Fail(kFailedScript, QStringLiteral("no new unit %1").arg(row));
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void SplitInTwo(QDialog& dialog) {
    auto* tree = Control<QTreeWidget>(dialog, "jsdy_tree");
    if (tree->topLevelItemCount() == 0 || tree->topLevelItem(0)->childCount() == 0)
        Fail(kFailedScript, "no unit node in the tree");
    const QRect unitNode = tree->visualItemRect(tree->topLevelItem(0)->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, unitNode.center());
    Type(dialog, "ed_num", "2");
    Click(dialog, "btn_part");
    const QStringList percentages = {"60", "40"};
    for (int row = 0; row < percentages.size(); ++row) {
        ClickListItem(dialog, row);
        Type(dialog, "ed_bfl", percentages[row]);
        Click(dialog, "btn_js");
    }
    Click(dialog, "btn_ok");
}

void SelectUnitAndSplit(QMainWindow& window) {
    auto* units = Control<QTableView>(window, "units_table");
    const QString wanted = qEnvironmentVariableIsEmpty("KELVANE_SCRIPTED_UNIT")
                               ? QStringLiteral("KLM01_2007_001")
                               : qEnvironmentVariable("KELVANE_SCRIPTED_UNIT");
    // The table reads its rows as it scrolls: read on until the unit comes.
    QAbstractItemModel* model = units->model();
    int found = -1;
    for (int row = 0; found < 0; ++row) {
        if (row == model->rowCount()) {
            if (!model->canFetchMore({})) break;
            model->fetchMore({});
            if (row == model->rowCount()) break;
        }
        if (model->index(row, 0).data().toString() == wanted) found = row;
    }
    if (found < 0) Fail(kFailedScript, "unit " + wanted + " not in the main window");
    units->selectRow(found);
    Click(window, "split_button");  // returns when the dialog has closed
}

// What the user does next, looked at from a timer that also runs inside the dialog's modal loop.
// Each step runs from a timer of its own, so a step that opens a modal loop never blocks the look.
class ScriptedUser : public QObject {
public:
    ScriptedUser() : QObject(qApp) {
        connect(&look_, &QTimer::timeout, this, [this] { Look(); });
        look_.start(50);
        QTimer::singleShot(kWatchdogMilliseconds, this,
                           [] { Fail(kFailedScript, "the script did not finish in time"); });
    }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) Fail(kErrorBox, "box: " + box->text());
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog && !dialogWorked_ && dialog->windowTitle() == QStringLiteral("拆分计算单元")) {
            dialogWorked_ = true;
            QPointer<QDialog> target(dialog);
            QTimer::singleShot(0, this, [target] {
                if (target) SplitInTwo(*target);
            });
            return;
        }
        if (modal) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<QMainWindow*>(top);
            if (!window || !window->isVisible()) continue;
            if (!mainWindowWorked_) {
                mainWindowWorked_ = true;
                QPointer<QMainWindow> target(window);
                QTimer::singleShot(0, this, [this, target] {
                    if (target) SelectUnitAndSplit(*target);
                    if (!dialogWorked_) Fail(kFailedScript, "the split dialog never appeared");
                    QApplication::quit();
                });
            }
        }
    }

    QTimer look_;
    bool dialogWorked_ = false;
    bool mainWindowWorked_ = false;
};

void StartScriptedUser() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) new ScriptedUser;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartScriptedUser)
