/*
 * Draws a position history as a strip chart. The widget holds a title and a pointer to a history
 * it does not own, and each setter asks for a repaint. paintEvent draws the frame, grid and title
 * first. When there are samples, it scales them between their lowest and highest values and over
 * the history's span ending at the newest sample, then labels the two extremes.
 */
#include "tools/ui/TStripChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "tools/TControlModel.h"

namespace orbiqa {

TStripChart::TStripChart(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip("Position over the last 60 seconds, as polled");
}

void TStripChart::SetHistory(const PositionHistory* history) {
    History = history;
    update();
}

void TStripChart::SetTitle(const QString& title) {
    Title = title;
    update();
}

void TStripChart::paintEvent(QPaintEvent*) {
    ++PaintCount;
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), QColor(250, 250, 246));
    p.setPen(QColor(190, 190, 190));
    p.drawRect(frame);
    // A line every 10 seconds, so the age of a movement can be read off.
    for (int i = 1; i < 6; ++i) {
        // The lines split the frame into sixths with integer division: for a frame 159 pixels
        // wide, x is 26, 53, 79, 106 and 132.
        const int x = frame.left() + frame.width() * i / 6;
        p.drawLine(x, frame.top() + 1, x, frame.bottom() - 1);
    }
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    p.setPen(QColor(90, 90, 90));
    const QRect text = frame.adjusted(3, 1, -3, -1);
    if (!Title.isEmpty()) p.drawText(text, Qt::AlignLeft | Qt::AlignTop, Title);
    // The frame, grid and title are drawn even when there is no data. Returning here keeps
    // minmax_element and back() off an empty range.
    if (!History || History->Samples().empty()) return;

    const auto& samples = History->Samples();
    const auto [low, high] =
        std::minmax_element(samples.begin(), samples.end(),
                            [](const auto& a, const auto& b) { return a.Value < b.Value; });
    double bottom = low->Value, top = high->Value;
    // Example: every sample at 500 gives bottom 499 and top 501, so the line sits at mid-height
    // and y never divides by zero.
    if (top - bottom < 1) {  // a still axis is drawn as a line through the middle
        bottom -= 1;
        top += 1;
    }
    const double newest = samples.back().At;
    const double span = History->SpanSeconds();
    const QRectF plot = QRectF(frame).adjusted(2, 4, -2, -4);
    auto at = [&](const PositionHistory::Sample& s) {
        // back() is taken as the newest sample and lands on the right edge. A sample one span
        // older lands on the left edge, and older ones fall beyond it.
        const double x = plot.right() - (newest - s.At) / span * plot.width();
        const double y = plot.bottom() - (s.Value - bottom) / (top - bottom) * plot.height();
        return QPointF(x, y);
    };
    QPainterPath path(at(samples.front()));
    for (size_t i = 1; i < samples.size(); ++i) path.lineTo(at(samples[i]));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 90, 170), 1.5));
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 60));
    // The labels show the true extremes, not the widened bounds, truncated to whole numbers.
    p.drawText(text, Qt::AlignRight | Qt::AlignTop, QString::number(qint64(high->Value)));
    p.drawText(text, Qt::AlignRight | Qt::AlignBottom, QString::number(qint64(low->Value)));
}

}  // namespace orbiqa
