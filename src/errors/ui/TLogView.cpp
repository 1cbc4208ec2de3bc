/*
 * Implements a read-only, scrolling view of a byte text drawn in a fixed-pitch font, one column
 * per byte, with a caret and a selection. The text is held once in Content, with Starts giving
 * each line's first byte. LineOf and LineEnd map between positions and lines for drawing, mouse
 * hits and key moves. AnchorAt and CaretAt are the two ends of the selection, and each change to
 * them emits selectionChanged. Measure derives the column width and line height from the font. The
 * vertical scroll bar counts lines and the horizontal one counts pixels, and paintEvent draws only
 * the rows and columns on screen.
 */
#include "errors/ui/TLogView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <QScrollBar>

#include <algorithm>
#include <cctype>

namespace orbiqa {

namespace {

// A byte as the view draws it, one column each: a tab as a blank, other control characters as
// a middle dot, every other byte as the character of its code.
QChar Shown(unsigned char c) {
    if (c == '\t') return QChar(' ');
    return c < 0x20 || c == 0x7F ? QChar(0x00B7) : QChar(c);
}

// std::isalnum covers letters and digits, and every byte from 0xC0 up also counts as a word byte.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0xC0; }

}  // namespace

TLogView::TLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    // With a fixed-pitch font every column is CharWidth wide, which all the position arithmetic
    // assumes.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Measured before any text arrives, so LineHeight and CharWidth are never zero when they are
    // divided by.
    Measure();
}

void TLogView::SetText(std::string text, std::vector<int32_t> starts) {
    Content = std::move(text);
    // An empty line table becomes {0}, so there is always at least one line and Starts[0] is
    // valid.
    Starts = starts.empty() ? std::vector<int32_t>{0} : std::move(starts);
    Widest = 0;
    // Widest is the longest line in bytes and sets the horizontal scroll range. Example: "ab\ncd"
    // with starts {0, 3} has two lines of length 2.
    for (int line = 0; line < LineCount(); ++line) Widest = std::max(Widest, LineEnd(line) - Starts[size_t(line)]);
    // New text starts with an empty selection at 0, scrolled to the top left.
    AnchorAt = CaretAt = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    emit selectionChanged();
}

int TLogView::LineOf(int position) const {
    const auto it = std::upper_bound(Starts.begin(), Starts.end(), position);
    return std::max(0, int(it - Starts.begin()) - 1);
}

int TLogView::LineEnd(int line) const {
    // One byte before the next line's start, where the separator sits; the last line ends at the
    // end of the text.
    return line + 1 < LineCount() ? Starts[size_t(line) + 1] - 1 : int(Content.size());
}

QString TLogView::SelectedText() const {
    const int from = SelectionStart(), to = SelectionEnd();
    // Bytes go out one for one as Latin-1 characters, matching how they are drawn.
    return QString::fromLatin1(Content.data() + from, to - from);
}

void TLogView::Select(int anchor, int caret) {
    const int size = int(Content.size());
    // Both ends are clamped to the text, and the view scrolls to the caret end.
    AnchorAt = std::clamp(anchor, 0, size);
    CaretAt = std::clamp(caret, 0, size);
    EnsureVisible(CaretAt);
    viewport()->update();
    emit selectionChanged();
}

void TLogView::SelectAll() {
    AnchorAt = 0;
    // Selects everything without scrolling.
    CaretAt = int(Content.size());
    viewport()->update();
    emit selectionChanged();
}

void TLogView::Copy() const {
    // An empty selection leaves the clipboard as it was.
    if (SelectionStart() == SelectionEnd()) return;
    QApplication::clipboard()->setText(SelectedText());
}

void TLogView::Measure() {
    const QFontMetricsF metrics(font());
    // The advance of 'M' serves as the column width; the floor of 1 keeps divisions by CharWidth
    // and LineHeight defined.
    CharWidth = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    LineHeight = std::max(1, qCeil(metrics.lineSpacing()));
    Ascent = qRound(metrics.ascent());
    UpdateScrollBars();
}

// The number of whole lines that fit, at least 1 even on a tiny viewport.
int TLogView::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight); }

void TLogView::UpdateScrollBars() {
    const int visible = VisibleLines();
    // The vertical value is the first line shown, and its maximum puts the last line at the
    // bottom.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // One column more than the widest line, for the caret and the line end, plus 4 pixels for the
    // 2-pixel margin. Example: Widest 80 and CharWidth 8 give 652, so a 600-pixel viewport scrolls
    // from 0 to 52.
    const int width = qCeil((Widest + 1) * CharWidth) + 4;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(qCeil(CharWidth));
}

void TLogView::EnsureVisible(int position) {
    const int line = LineOf(position);
    const int first = verticalScrollBar()->value(), visible = VisibleLines();
    // The smallest vertical move: the caret's line becomes the top or the bottom line.
    if (line < first) verticalScrollBar()->setValue(line);
    else if (line >= first + visible) verticalScrollBar()->setValue(line - visible + 1);
    const int x = qRound((position - Starts[size_t(line)]) * CharWidth);
    const int left = horizontalScrollBar()->value(), width = viewport()->width();
    // The caret is placed a quarter of the width in from the left, or three quarters across when
    // it is past the right edge. Example: width 400 and x 1000 set the scroll to 700.
    if (x < left) horizontalScrollBar()->setValue(std::max(0, x - width / 4));
    else if (x + CharWidth > left + width) horizontalScrollBar()->setValue(x - width * 3 / 4);
}

int TLogView::PositionAt(const QPoint& point) const {
    // Rows below the last line map to the last line.
    const int line = std::clamp(verticalScrollBar()->value() + point.y() / LineHeight, 0, LineCount() - 1);
    // Adding half a column rounds to the nearest character boundary, so a click on a character's
    // right half lands after it. Example: CharWidth 8, no scroll and x 13 give (13 - 2 + 4) / 8,
    // column 1.
    const int column = int((point.x() + horizontalScrollBar()->value() - 2 + CharWidth / 2) / CharWidth);
    // A click past the end of a line lands at its end.
    return Starts[size_t(line)] + std::clamp(column, 0, LineEnd(line) - Starts[size_t(line)]);
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.base());
    const int first = verticalScrollBar()->value();
    // One line more than VisibleLines, so a partly visible last row is drawn too.
    const int last = std::min(LineCount() - 1, first + VisibleLines());
    const int left = horizontalScrollBar()->value();
    const int firstColumn = int(left / CharWidth);
    // Two extra columns cover the partial columns at both edges.
    const int columns = int(viewport()->width() / CharWidth) + 2;
    const int from = SelectionStart(), to = SelectionEnd();
    for (int line = first; line <= last; ++line) {
        const int y = (line - first) * LineHeight;
        const int start = Starts[size_t(line)], end = LineEnd(line);
        // Only the columns on the screen are drawn: a line may be a megabyte long.
        const int a = std::min(end, start + firstColumn), b = std::min(end, a + columns);
        QString text(b - a, Qt::Uninitialized);
        for (int i = a; i < b; ++i) text[i - a] = Shown(uchar(Content[size_t(i)]));
        const double x0 = 2 + (a - start) * CharWidth - left;
        // The selection, the line end within it as one column.
        const int selA = std::max(from, start), selB = std::min(to, end + 1);
        if (selA < selB)
            painter.fillRect(QRectF(2 + (selA - start) * CharWidth - left, y, (selB - selA) * CharWidth, LineHeight),
                             colours.highlight());
        for (int i = 0; i < text.size(); ++i) {
            const int at = a + i;
            painter.setPen(at >= from && at < to ? colours.highlightedText().color() : colours.text().color());
            // Runs of one colour are drawn together.
            int j = i + 1;
            while (j < text.size() && ((a + j >= from && a + j < to) == (at >= from && at < to))) ++j;
            painter.drawText(QPointF(x0 + i * CharWidth, y + Ascent), text.mid(i, j - i));
            // Skips past the run just drawn.
            i = j - 1;
        }
    }
    // The caret is a 1-pixel bar drawn only with focus; the focus handlers below repaint so it
    // appears and disappears.
    if (hasFocus()) {
        const int line = LineOf(CaretAt);
        if (line >= first && line <= last) {
            const int x = qRound(2 + (CaretAt - Starts[size_t(line)]) * CharWidth - left);
            painter.fillRect(QRect(x, (line - first) * LineHeight, 1, LineHeight), colours.text());
        }
    }
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes how many lines fit and how far the text scrolls sideways.
    UpdateScrollBars();
}

void TLogView::changeEvent(QEvent* event) {
    // A new font changes the column width and the line height, so both are measured again.
    if (event->type() == QEvent::FontChange) Measure();
    QAbstractScrollArea::changeEvent(event);
}

void TLogView::MoveCaret(int position, bool extend) {
    CaretAt = std::clamp(position, 0, int(Content.size()));
    // Without extend, the anchor follows the caret and the selection collapses; with it, the
    // anchor stays where it was.
    if (!extend) AnchorAt = CaretAt;
    EnsureVisible(CaretAt);
    viewport()->update();
    emit selectionChanged();
}

void TLogView::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class; Shift+click extends the selection from the current
    // anchor.
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TLogView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the left button held extends the selection from the anchor the press set.
    if (event->buttons() & Qt::LeftButton) MoveCaret(PositionAt(event->position().toPoint()), true);
}

void TLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The word under the pointer.
    int a = PositionAt(event->position().toPoint()), b = a;
    while (a > 0 && IsWordByte(uchar(Content[size_t(a) - 1]))) --a;
    while (b < int(Content.size()) && IsWordByte(uchar(Content[size_t(b)]))) ++b;
    // On a non-word byte, only the word bytes just before it are taken, or the selection is empty.
    Select(a, b);
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return Copy();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int line = LineOf(CaretAt);
    // The caret's column is kept for vertical moves and clamped to the target line's length.
    const int column = CaretAt - Starts[size_t(line)];
    auto onLine = [this, column](int target) {
        target = std::clamp(target, 0, LineCount() - 1);
        return Starts[size_t(target)] + std::min(column, LineEnd(target) - Starts[size_t(target)]);
    };
    switch (event->key()) {
        // Left and Right step one byte and cross line ends through the separator's position.
        case Qt::Key_Left: return MoveCaret(CaretAt - 1, extend);
        case Qt::Key_Right: return MoveCaret(CaretAt + 1, extend);
        case Qt::Key_Up: return MoveCaret(onLine(line - 1), extend);
        case Qt::Key_Down: return MoveCaret(onLine(line + 1), extend);
        case Qt::Key_PageUp:
            // The page keys scroll by a page first, then move the caret by the same number of
            // lines.
            verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleLines());
            return MoveCaret(onLine(line - VisibleLines()), extend);
        case Qt::Key_PageDown:
            verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleLines());
            return MoveCaret(onLine(line + VisibleLines()), extend);
        // Home and End go to the line's start or end; with Ctrl, to the start or end of the whole
        // text.
        case Qt::Key_Home: return MoveCaret(control ? 0 : Starts[size_t(line)], extend);
        case Qt::Key_End: return MoveCaret(control ? int(Content.size()) : LineEnd(line), extend);
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void TLogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the caret shows or hides with the focus.
    viewport()->update();
}

void TLogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace orbiqa
