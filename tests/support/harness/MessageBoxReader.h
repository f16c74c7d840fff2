#pragma once
// What a user sees of a message box the code under test opens: its caption, its text and how the
// text is drawn, its buttons; answered with one of them, so that the modal box ends.
#include <functional>

#include <QMessageBox>
#include <QString>
#include <QStringList>

struct SeenMessageBox {
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    // The label that draws the text: what it holds and whether it reads it as markup.
    QString labelText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QStringList captions;
    QString defaultCaption;
};

// Calls show, which opens a modal message box; once the box is up, reads it and presses its button
// of answerRole (closes it when it has none). A test failure when no box is shown.
SeenMessageBox ReadMessageBox(const std::function<void()>& show,
                              QMessageBox::ButtonRole answerRole);
