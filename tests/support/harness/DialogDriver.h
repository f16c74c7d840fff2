#pragma once
// What a user does with the split dialog, as real mouse and key events.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

class DialogDriver {
public:
    explicit DialogDriver(QDialog& dialog) : dialog_(dialog) {}
    QDialog& Dialog() { return dialog_; }

    template <class T>
    T* Get(const char* name) {
        T* widget = dialog_.findChild<T*>(QString::fromLatin1(name));
        if (!widget) ADD_FAILURE() << "no control " << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) { return Get<QLineEdit>(name); }
    QString Text(const char* name) { return Edit(name)->text(); }

    // Clicks into the edit, selects its text and types the replacement (Chinese included).
    void Type(const char* edit, const QString& text);
    void Click(const char* button);  // a push button or a speed button
    void PickUnitNode();             // the first unit below the field node
    void ClickTreeNode(QTreeWidgetItem* node);
    void ClickListItem(int row);
    void PickYear(int index);  // from the open list of cbbox_nd

    // The common road: pick the unit, type the count, press "|".
    void Generate(const QString& count);
    // The same for a statistics year picked from the year list first.
    void GenerateForYear(const QString& year, const QString& count);
    // Select the list item, type the percentage, press the compute button.
    void ComputeShare(int row, const QString& percent);
    // The same for the first rows of the list in order, one percentage each.
    void ComputeShares(const QStringList& percents);

    QStringList ListItems();

private:
    QDialog& dialog_;
};

// Presses the split button of the host's main window; script works the dialog once it is up and
// must close it.
void SplitThroughWindow(QWidget& window, const std::function<void(DialogDriver&)>& script);
