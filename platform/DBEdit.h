#pragma once
// Platform stand-in: the data-aware edit (TRzDBEdit).
// A line edit bound to one column of a data source's dataset. It shows the current row's value and
// follows every move and change. The first keystroke puts the dataset into edit state; the typed
// text reaches the field when the edit loses focus, or when the dataset is about to post or move.
#include <string>

#include <QLineEdit>

#include "DataSource.h"

namespace platform {

class DBEdit : public QLineEdit, public DataAwareControl {
    Q_OBJECT
public:
    DBEdit(DataSource& source, std::string fieldName, QWidget* parent = nullptr);
    ~DBEdit() override;

    const std::string& DataField() const { return fieldName_; }
    bool Modified() const { return modified_; }

    void WriteBack() override;
    void Refresh() override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnTextEdited();
    Field* BoundField() const;

    DataSource& source_;
    std::string fieldName_;
    bool modified_ = false;
    bool writing_ = false;
};

}  // namespace platform
