#pragma once
// Keeping a window on the screen it opens on: at its designed place where that fits, moved in
// only as far as needed where it does not, and a first size no larger than the screen allows.
#include <QRect>

class QWidget;

namespace platform {

// The top left corner for a window of frame's size and place within available: frame's own where
// it lies inside, else moved in by as little as lets it; a frame larger than available is put at
// its top left, so that the title and the top left controls stay in reach.
QPoint PlaceWithin(const QRect& frame, const QRect& available);

// Moves window (shown or not) so that it lies within the available area of its screen.
void KeepOnScreen(QWidget& window);

// Caps window's size to about 90 % of its screen's available area, then keeps it on the screen.
void FitFirstSizeToScreen(QWidget& window);

}  // namespace platform
