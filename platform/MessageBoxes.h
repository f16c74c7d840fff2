#pragma once
// Platform stand-in: the standard error box and the confirmation dialog (MessageDlg).
// The standard error box and the confirmation box. Both go through seams so tests can read and
// answer them without a modal loop of their own. Every box shows its text as plain text: what
// reads as markup ("<b>", "&amp;") in a unit ID or a database's message is shown as it stands.
#include <functional>

#include <QString>

class QWidget;

namespace platform {

// A modal critical message box with the text.
void ShowErrorBox(const QString& text);
// A modal information box with the text: news the user must not miss, no failure.
void ShowInformationBox(const QString& text);
// A modal warning box with the text: something the user should know before working on, not a
// failure.
void ShowWarningBox(const QString& text);
// A Yes/No question; true for Yes.
bool Confirm(const QString& text);

// The title of a box that stands over no window of the application's (at start-up, or while the
// window system has not yet made a window active again): the product's own name, so that a box
// never shows the program's file name instead. Empty until set; the application's display name
// is used then.
void SetProductName(const QString& name);
// The title a box shown now carries: the caption of the window it stands over, else the product's
// name.
QString BoxTitle();

// Gives the standard boxes Chinese button captions (确定, 是, 否) from Qt's own Chinese
// translation, with the file dialog's names it lacks (MissingQtChineseTexts), unless the
// application already translates Qt's captions (a host with a translation of its own keeps it).
// Needs a QCoreApplication; false when Qt's translation is not installed.
bool InstallQtChineseTranslation();

// Test seams: when set, called instead of showing a box. Pass nullptr to restore the real boxes.
using ErrorBoxHook = std::function<void(const QString& text)>;
using ConfirmHook = std::function<bool(const QString& text)>;
using WarningBoxHook = std::function<void(const QString& text)>;
void SetErrorBoxHook(ErrorBoxHook hook);
void SetInformationBoxHook(ErrorBoxHook hook);
void SetWarningBoxHook(WarningBoxHook hook);
void SetConfirmHook(ConfirmHook hook);

}  // namespace platform
