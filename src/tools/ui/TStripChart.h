// A strip chart of one axis's position over the last minute, drawn from the positions a
// window polls anyway. The owner calls Refresh once per poll; nothing else repaints it.
#pragma once

#include <QString>
#include <QWidget>

namespace orbiqa {

class PositionHistory;

class TStripChart : public QWidget {
    Q_OBJECT
public:
    explicit TStripChart(QWidget* parent = nullptr);

    // The samples to draw (not owned; nullptr draws an empty chart).
    void SetHistory(const PositionHistory* history);
    void SetTitle(const QString& title);
    // New samples came with a poll: the chart is drawn again with the next frame.
    void Refresh() { update(); }
    // How often the chart was drawn (a test can see that it repaints once per poll at most).
    int Paints() const { return PaintCount; }

    QSize sizeHint() const override { return {160, 44}; }
    QSize minimumSizeHint() const override { return {60, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PositionHistory* History = nullptr;
    QString Title;
    int PaintCount = 0;
};

}  // namespace orbiqa
