#pragma once
// The small box that asks why a split or an undo is made, where the database's policy wants a
// reason: several lines of text, Enter for OK (Shift+Enter for a new line), OK held back while a
// required reason is still empty, Cancel to go back without writing anything.
#include <functional>
#include <optional>

#include <QString>

class QDialog;

namespace platform {

// The reason typed, or nullopt when the user cancelled.
std::optional<QString> AskReason(const QString& question, bool required);

// Test seam: when set, called instead of showing the box; nullptr restores the real one. The
// shown-box seam lets a test drive the real box (type, press keys) while it is open.
using ReasonHook = std::function<std::optional<QString>(const QString& question, bool required)>;
void SetReasonHook(ReasonHook hook);
using ReasonBoxShownHook = std::function<void(QDialog& box)>;
void SetReasonBoxShownHook(ReasonBoxShownHook hook);

}  // namespace platform
