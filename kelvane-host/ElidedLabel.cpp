// A label that shortens its text to its width and shows the whole text as its tool tip.
#include "kelvane-host/ElidedLabel.h"

#include <cmath>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QTextDocument>

namespace {

// A tool tip has no text format of its own: Qt draws it as markup when it looks like markup. Such
// a text (a unit ID "<h1>X</h1>", say) is given escaped, so the tip shows it as it is stored.
QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::SetFullText(const QString& text) {
    fullText_ = text;
    updateGeometry();
    Fit();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {FullWidth() + margins.left() + margins.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("计算单元…")),
            QLabel::minimumSizeHint().height()};
}

int ElidedLabel::FullWidth() const {
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(fullText_))) + 1;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void ElidedLabel::Fit() {
    const QMargins margins = contentsMargins();
    const int room = width() - margins.left() - margins.right() - 2 * margin();
    // Measured as sizeHint measures it: a label given its size hint shows the whole text.
    const QString shown =
        room >= FullWidth() ? fullText_ : QFontMetrics(font()).elidedText(fullText_, mode_, room);
    if (shown != text()) setText(shown);
    setToolTip(shown == fullText_ ? QString() : PlainToolTip(fullText_));
}
