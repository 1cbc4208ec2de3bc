// Tiling and cascading the child windows of a multi-document area. Unlike the area's own
// arrangement, a window is never made smaller than it can be shown (its minimum size, or
// what its layout needs): where the area is too small, windows overlap and the area scrolls,
// and each window is kept inside the area as far as it fits, title bar and buttons first.
#pragma once

#include <QRect>
#include <QSize>
#include <Qt>

#include <cstdint>

class QMdiArea;
class QMdiSubWindow;

namespace orbiqa {

// The least size a child window's frame may have.
QSize LeastSize(const QMdiSubWindow& window);
// Horizontally: one above the other, full width; vertically: side by side, full height.
void TileSubWindows(QMdiArea& area, Qt::Orientation orientation);
// Each window a title bar lower and to the right of the one before, all of one size.
void CascadeSubWindows(QMdiArea& area);
// Moves a window that the area placed partly outside its visible part back in, as far as it
// fits (a new window the area put below its bottom edge).
void KeepInArea(QMdiArea& area, QMdiSubWindow& window);
// A placement read from a layout file, held to what a screen of `room` can show: no larger
// than it, and at least partly on it. A damaged file cannot ask for a window the size of a
// terabyte or a rectangle whose edges overflow.
QRect PlacementWithin(int64_t left, int64_t top, int64_t width, int64_t height, const QRect& room);

}  // namespace orbiqa
