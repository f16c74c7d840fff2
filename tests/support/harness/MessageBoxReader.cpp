/*
 * Opens a message box through the caller's function, records what it shows and answers it, all in
 * one blocking call. A timer set beforehand fires inside the box's own event loop, copies texts,
 * formats and captions into the result, then closes the box so that show can return.
 */
#include "MessageBoxReader.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

SeenMessageBox ReadMessageBox(const std::function<void()>& show,
                              QMessageBox::ButtonRole answerRole) {
    SeenMessageBox seen;
    // A timer of this call's own: when show opens no box, it dies with the call unfired.
    QTimer reader;
    reader.setSingleShot(true);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.textFormat = box->textFormat();
        // Qt's own name for the label of the box's text.
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.labelText = label->text();
            seen.labelFormat = label->textFormat();
        } else {
            ADD_FAILURE() << "the box has no text label";
        }
        QAbstractButton* answer = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.captions << button->text();
            // With several buttons of the wanted role the last one wins; with none, done(0) below
            // still closes the box.
            if (box->buttonRole(button) == answerRole) answer = button;
        }
        if (box->defaultButton()) seen.defaultCaption = box->defaultButton()->text();
        if (answer)
            answer->click();
        else
            box->done(0);
    });
    // Must precede show, which blocks while the box is up; the zero timeout waits for the next
    // running event loop.
    reader.start(0);
    show();
    if (!seen.shown) ADD_FAILURE() << "no message box is shown";
    return seen;
}
