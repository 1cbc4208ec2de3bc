#include "shell/WindowArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace orbiqa {

namespace {

std::vector<QMdiSubWindow*> ArrangedWindows(QMdiArea& area) {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area.subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() && !w->isMinimized()) windows.push_back(w);
    return windows;
}

// Puts window at the wanted place in at least its least size, moved back into the area
// where the size allows.
void Place(QMdiSubWindow* window, const QRect& wanted, const QSize& area) {
    if (window->isMaximized()) window->showNormal();
    const QSize size = wanted.size().expandedTo(LeastSize(*window));
    const int x = std::clamp(wanted.x(), 0, std::max(0, area.width() - size.width()));
    const int y = std::clamp(wanted.y(), 0, std::max(0, area.height() - size.height()));
    window->setGeometry(QRect(QPoint(x, y), size));
}

}  // namespace

QSize LeastSize(const QMdiSubWindow& window) { return window.minimumSize().expandedTo(window.minimumSizeHint()); }

void TileSubWindows(QMdiArea& area, Qt::Orientation orientation) {
    const std::vector<QMdiSubWindow*> windows = ArrangedWindows(area);
    if (windows.empty()) return;
    const QSize space = area.viewport()->size();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QRect slot;
        if (orientation == Qt::Horizontal) {
            const int top = space.height() * i / n;
            slot = QRect(0, top, space.width(), space.height() * (i + 1) / n - top);
        } else {
            const int left = space.width() * i / n;
            slot = QRect(left, 0, space.width() * (i + 1) / n - left, space.height());
        }
        Place(windows[size_t(i)], slot, space);
    }
}

void CascadeSubWindows(QMdiArea& area) {
    std::vector<QMdiSubWindow*> windows = ArrangedWindows(area);
    // The active window ends on top.
    const auto active = std::find(windows.begin(), windows.end(), area.activeSubWindow());
    if (active != windows.end()) std::rotate(active, active + 1, windows.end());
    if (windows.empty()) return;
    const QSize space = area.viewport()->size();
    const int n = int(windows.size());
    const int step = std::max(16, area.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()));
    // One size for all: what the area leaves after the steps, at least two thirds of it.
    const QSize common(std::max(space.width() - (n - 1) * step, space.width() * 2 / 3),
                       std::max(space.height() - (n - 1) * step, space.height() * 2 / 3));
    int offset = 0;
    for (QMdiSubWindow* window : windows) {
        const QSize size = common.expandedTo(LeastSize(*window));
        // A cascade that would leave the area starts again at the top left.
        if (offset > 0 && (offset + size.width() > space.width() || offset + size.height() > space.height()))
            offset = 0;
        Place(window, QRect(QPoint(offset, offset), size), space);
        window->raise();
        offset += step;
    }
}

void KeepInArea(QMdiArea& area, QMdiSubWindow& window) {
    if (window.isMaximized() || window.isMinimized()) return;
    Place(&window, window.geometry(), area.viewport()->size());
}

QRect PlacementWithin(int64_t left, int64_t top, int64_t width, int64_t height, const QRect& room) {
    const int64_t w = std::clamp<int64_t>(width, 1, std::max(1, room.width()));
    const int64_t h = std::clamp<int64_t>(height, 1, std::max(1, room.height()));
    // Some of the title bar stays on the screen, so the window can be dragged back.
    const int64_t x = std::clamp<int64_t>(left, int64_t(room.left()) - w + 64, room.right() - 64);
    const int64_t y = std::clamp<int64_t>(top, room.top(), room.bottom() - 32);
    return QRect(int(x), int(y), int(w), int(h));
}

}  // namespace orbiqa
