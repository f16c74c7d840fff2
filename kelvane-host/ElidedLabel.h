#pragma once
// A one-line label of the main window that never cuts its text off unseen: where the room is too
// narrow it shows the text shortened with "…" and the whole text as its tool tip.
#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    const QString& FullText() const { return fullText_; }
    // Whether the label shows less than its whole text.
    bool Elided() const { return text() != fullText_; }

    QSize sizeHint() const override;         // the whole text
    QSize minimumSizeHint() const override;  // a few characters

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();
    int FullWidth() const;  // the whole text's width, in whole pixels

    Qt::TextElideMode mode_;
    QString fullText_;
};
