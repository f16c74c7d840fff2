// The reason box: a plain-text edit above 确定 and 取消.
#include "platform/ReasonBox.h"

#include "platform/BusyCursor.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace platform {
namespace {

// Asks the user for a reason in a modal box and returns the text, or nothing on cancel.
// ReasonAskerFor wraps AskReason in a callable that words the question for one act and turns the
// answer into UTF-8. AskReason hands over to the replacement hook when one is set; otherwise it
// builds the box, runs it and reads the edit.
ReasonHook g_reasonHook;
ReasonBoxShownHook g_shownHook;

// Enter takes the box's OK; Shift+Enter (or Ctrl+Enter) writes a new line.
class ReasonEdit : public QPlainTextEdit {
public:
    explicit ReasonEdit(QWidget* parent) : QPlainTextEdit(parent) {}
    std::function<void()> accept;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, so only Shift and Ctrl are tested; requiring no
        // modifiers at all would turn it into a new line.
        if (enter && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            if (accept) accept();
            // The key is swallowed even when accept declines, so a blank required reason gains no
            // new line.
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

bool Blank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

void SetReasonHook(ReasonHook hook) {
    g_reasonHook = std::move(hook);
}

void SetReasonBoxShownHook(ReasonBoxShownHook hook) {
    g_shownHook = std::move(hook);
}

std::function<std::optional<std::string>(bool required)> ReasonAskerFor(const QString& act) {
    return [act](bool required) -> std::optional<std::string> {
        const NotBusy asking;
        const std::optional<QString> reason = AskReason(
            required ? QStringLiteral("储量数据库要求写明%1的理由：").arg(act)
                     : QStringLiteral("请写明%1的理由（可不填）：").arg(act),
            required);
        if (!reason) return std::nullopt;
        // An optional reason left empty comes back as an empty string, distinct from the nullopt
        // of a cancel.
        return reason->toStdString();
    };
}

std::optional<QString> AskReason(const QString& question, bool required) {
    if (g_reasonHook) return g_reasonHook(question, required);
    QDialog box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("reason_box"));
    box.setWindowTitle(QStringLiteral("拆分理由"));
    auto* layout = new QVBoxLayout(&box);
    auto* label = new QLabel(question, &box);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* edit = new ReasonEdit(&box);
    edit->setObjectName(QStringLiteral("reason_text"));
    edit->setTabChangesFocus(true);
    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("reason_ok"));
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    const auto update = [=] { ok->setEnabled(!required || !Blank(edit->toPlainText())); };
    QObject::connect(edit, &QPlainTextEdit::textChanged, &box, update);
    // textChanged does not fire for the initial empty text, so OK gets its first state here.
    update();
    edit->accept = [&box, ok] {
        // Enter in the edit bypasses the button, so its enabled state is checked here too.
        if (ok->isEnabled()) box.accept();
    };
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, [&box, ok] {
        if (ok->isEnabled()) box.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    edit->setFocus();
    // exec() blocks, so the hook is queued first and runs once the box's event loop turns.
    if (g_shownHook) QTimer::singleShot(0, &box, [&box] { g_shownHook(box); });
    // Escape also ends in Rejected, so it counts as a cancel.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return edit->toPlainText();
}

}  // namespace platform
