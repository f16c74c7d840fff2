// The unit tree's images, drawn at start-up so that the plug-in carries no image files.
#include <functional>

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "fmKelvane.h"

namespace {

// The shapes below use literal coordinates laid out for this size, such as the 14-pixel squares
// that leave a one-pixel margin, so changing it alone would not rescale them.
constexpr int kSize = 16;

QIcon Draw(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap holds undefined pixels, and no picture covers its whole square.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter);
    // Painting must finish before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

const QColor kFolderFace(0xF0, 0xC8, 0x50);
const QColor kFolderBack(0xD8, 0xA8, 0x30);
const QColor kFolderEdge(0x80, 0x60, 0x10);

// A picture that could not be shown: a blue frame on white, crossed out in red.
void BrokenPicture(QPainter& p) {
    p.fillRect(1, 1, 14, 14, Qt::white);
    p.setPen(QPen(QColor(0, 0, 0xC0), 1));
    // A one-pixel outline covers one pixel more than the width given: 13 from 1 reaches pixel 14,
    // the last one filled above.
    p.drawRect(1, 1, 13, 13);
    p.setPen(QPen(QColor(0xE0, 0, 0), 2));
    p.drawLine(4, 4, 11, 11);
    p.drawLine(11, 4, 4, 11);
}

void RedDiamond(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x90, 0, 0), 1));
    p.setBrush(QColor(0xE0, 0x10, 0x10));
    p.drawPolygon(QPolygonF({{8, 1}, {15, 8}, {8, 15}, {1, 8}}));
}

void GreenArrow(QPainter& p) {
    p.fillRect(1, 1, 14, 14, QColor(0x00, 0x80, 0x00));
    p.setPen(QPen(QColor(0x00, 0x50, 0x00), 1));
    p.drawRect(1, 1, 13, 13);
    // The shaft spans x 4 to 8 and meets the arrowhead's base at x 8.
    p.fillRect(4, 7, 5, 2, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{8, 4}, {12, 8}, {8, 12}}));
}

void ClosedFolder(QPainter& p) {
    p.setPen(kFolderEdge);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {1, 5}}));
    // Drawn after the tab, so the front covers their shared edge at y 5.
    p.setBrush(kFolderFace);
    p.drawRect(1, 5, 13, 9);
}

void OpenFolder(QPainter& p) {
    p.setPen(kFolderEdge);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 14}, {1, 14}}));
    p.setBrush(kFolderFace);
    p.drawPolygon(QPolygon({{1, 14}, {4, 8}, {15, 8}, {12, 14}}));
}

}  // namespace

QList<QIcon> MakeTreeImages() {
    return {Draw(BrokenPicture), Draw(RedDiamond), Draw(GreenArrow), Draw(ClosedFolder),
            Draw(OpenFolder)};
}
