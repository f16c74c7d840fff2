#pragma once
// The demo host's boxes around saving and printing a split's record: where to save a file, which
// printer to use, and a notice that something was done. Each goes through a seam, so that tests
// can answer it without a modal loop of their own.
#include <functional>

#include <QString>

class QPrinter;
class QWidget;

namespace host_dialogs {

// The path the user chose to save to, its suffix added when the user typed none; empty text when
// the user cancelled. suggestedName: the file name offered, in the current folder; filter: the
// file dialog's name filter ("CSV 文件 (*.csv)"); suffix: "csv".
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedName,
                        const QString& filter, const QString& suffix);

// The print dialog over printer; true when the user chose to print.
bool AskPrintSetup(QPrinter& printer, QWidget* parent);

// A modal information box with the text.
void ShowNotice(const QString& text);

// Test seams: when set, called instead of showing the dialog. Pass nullptr to restore it.
using SaveFileNameHook =
    std::function<QString(const QString& caption, const QString& suggestedName)>;
using PrintSetupHook = std::function<bool(QPrinter& printer)>;
using NoticeHook = std::function<void(const QString& text)>;
void SetSaveFileNameHook(SaveFileNameHook hook);
void SetPrintSetupHook(PrintSetupHook hook);
void SetNoticeHook(NoticeHook hook);

}  // namespace host_dialogs
