// Platform stand-in: the data-aware edit (TRzDBEdit).
#include "DBEdit.h"

#include "EventDispatch.h"

namespace platform {

DBEdit::DBEdit(DataSource& source, std::string fieldName, QWidget* parent)
    : QLineEdit(parent), source_(source), fieldName_(std::move(fieldName)) {
    // textEdited fires for user typing only, so the setText in Refresh never marks the edit as
    // modified.
    connect(this, &QLineEdit::textEdited, this, [this] { Dispatch([this] { OnTextEdited(); }); });
    source_.Attach(this);
}

DBEdit::~DBEdit() {
    source_.Detach(this);
}

Field* DBEdit::BoundField() const {
    ClientDataSet* dataSet = source_.DataSet();
    if (!dataSet || !dataSet->Active()) return nullptr;
    return dataSet->FindField(fieldName_);
}

void DBEdit::OnTextEdited() {
    if (isReadOnly()) return;
    ClientDataSet* dataSet = source_.DataSet();
    if (!dataSet || !dataSet->Active()) return;
    // Set before Edit, because the state change is announced to bound controls and Refresh would
    // otherwise replace the typed text with the stored value.
    modified_ = true;
    dataSet->Edit();
}

void DBEdit::WriteBack() {
    if (!modified_ || writing_) return;
    Field* field = BoundField();
    if (!field) {
        // With no open dataset or no such column, the typed text is given up.
        modified_ = false;
        return;
    }
    // Cleared first: the assignment notifies every bound control, this one included.
    writing_ = true;
    modified_ = false;
    try {
        field->SetAsString(text().toStdString());
    } catch (...) {
        writing_ = false;
        // Text the field rejects stays pending, so the next focus loss or post tries it again.
        modified_ = true;
        throw;
    }
    writing_ = false;
    // Shows the field's own text form: "+7" typed into an integer field becomes "7".
    Refresh();
}

void DBEdit::Refresh() {
    if (modified_ || writing_) return;
    Field* field = BoundField();
    const QString shown = field ? QString::fromStdString(field->AsString()) : QString();
    if (shown == text()) return;
    setText(shown);
    // A value wider than the edit shows its start, where a negative value's minus sign is.
    setCursorPosition(0);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Dispatch([this] { WriteBack(); });
}

}  // namespace platform
