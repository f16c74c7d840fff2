#pragma once
// The small box that asks why a split or an undo is made, where the database's policy wants a
// reason: several lines of text, Enter for OK (Shift+Enter for a new line), OK held back while a
// required reason is still empty, Cancel to go back without writing anything.
#include <functional>
#include <optional>
#include <string>

#include <QString>

class QDialog;

namespace platform {

// The reason typed, or nullopt when the user cancelled.
std::optional<QString> AskReason(const QString& question, bool required);

// The reason for an act ("这次拆分", "撤销这次拆分"), asked with the user's own cursor while work
// shows the wait cursor: the asker a split's commit or an undo is given. Its text in UTF-8, or
// nullopt when the user cancelled.
std::function<std::optional<std::string>(bool required)> ReasonAskerFor(const QString& act);

// Test seam: when set, called instead of showing the box; nullptr restores the real one. The
// shown-box seam lets a test drive the real box (type, press keys) while it is open.
using ReasonHook = std::function<std::optional<QString>(const QString& question, bool required)>;
void SetReasonHook(ReasonHook hook);
using ReasonBoxShownHook = std::function<void(QDialog& box)>;
void SetReasonBoxShownHook(ReasonBoxShownHook hook);

}  // namespace platform
