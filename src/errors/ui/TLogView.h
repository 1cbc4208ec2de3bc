// A read-only view of a large 8-bit text, such as a controller's error log of many megabytes:
// the text is held once, as its bytes, with the start of each line, and only the lines on the
// screen are drawn. A caret and a selection work as in a text box; positions count characters,
// each line end as one.
#pragma once

#include <QAbstractScrollArea>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orbiqa {

class TLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogView(QWidget* parent = nullptr);

    // Shows text: its lines joined by single LFs, starts the position of each line's first
    // character (the first is 0). The view keeps both.
    void SetText(std::string text, std::vector<int32_t> starts);
    void Clear() { SetText({}, {0}); }
    // The text as shown: lines joined by LFs.
    const std::string& Text() const { return Content; }
    QString PlainText() const { return QString::fromLatin1(Content.data(), qsizetype(Content.size())); }
    int LineCount() const { return int(Starts.size()); }

    int Anchor() const { return AnchorAt; }
    int Caret() const { return CaretAt; }
    int SelectionStart() const { return std::min(AnchorAt, CaretAt); }
    int SelectionEnd() const { return std::max(AnchorAt, CaretAt); }
    QString SelectedText() const;
    // Selects from anchor to caret and scrolls the caret into view.
    void Select(int anchor, int caret);
    void SelectAll();
    // The selection to the clipboard, line ends as the system's text has them.
    void Copy() const;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int LineOf(int position) const;
    int LineEnd(int line) const;
    int PositionAt(const QPoint& point) const;
    int VisibleLines() const;
    void Measure();
    void UpdateScrollBars();
    void EnsureVisible(int position);
    void MoveCaret(int position, bool extend);

    std::string Content;
    std::vector<int32_t> Starts{0};
    int AnchorAt = 0;
    int CaretAt = 0;
    int Widest = 0;  // characters of the longest line
    double CharWidth = 8;  // the font's own advance: a run of text is drawn at that pace
    int LineHeight = 16;
    int Ascent = 12;
};

}  // namespace orbiqa
