#pragma once
// Platform stand-in: the list box (TRzListBox) and its click event.
// A single-selection list whose click event fires for a mouse click on an item and for every
// selection change made with the keyboard.
#include <QListWidget>

namespace platform {

class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Removes the item at row without letting Qt select a neighbour.
    void DeleteItem(int row);

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace platform
