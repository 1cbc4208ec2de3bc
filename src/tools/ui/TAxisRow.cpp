/*
 * Builds one axis row of the control panel: a bold name, and limit and jog buttons on each side.
 * Between them sit a settable target bar over a display-only current bar, then value boxes with
 * up-down arrows, then a strip chart. Every widget's object name ends in the axis number, and
 * several carry a "tag" property, so each row's copies can be told apart. The row is created
 * hidden, and SetSelected only changes its background tint.
 */
#include "tools/ui/TAxisRow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "tools/ui/TStripChart.h"
#include "tools/ui/TUpDown.h"

namespace orbiqa {

namespace {

// The pictures of the limit and jog buttons: a triangle pointing the way, with a bar
// across its tip for a limit.
QIcon Arrow(bool forward, bool limit) {
    // The pixmap starts transparent, so only the triangle and the bar show on the button.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(limit ? QColor(170, 40, 40) : QColor(40, 40, 40));
    QPolygonF triangle({QPointF(3, 3), QPointF(12, 8), QPointF(3, 13)});
    // The transform maps x to 16 - x, which mirrors the shape left to right: the tip at (12, 8)
    // moves to (4, 8), and the base at x = 3 moves to x = 13.
    if (!forward) triangle = QTransform(-1, 0, 0, 1, 16, 0).map(triangle);
    p.drawPolygon(triangle);
    // The bar lies across the tip: x 12 to 14 when forward, x 2 to 4 when mirrored, where the tip
    // is at 4.
    if (limit) p.drawRect(forward ? QRectF(12, 2, 2, 12) : QRectF(2, 2, 2, 12));
    return QIcon(pixmap);
}

QToolButton* Button(QWidget* parent, const QString& name, const char* hint, const QIcon& icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setFixedSize(22, 22);
    // With no focus, a click on the button does not move the keyboard focus.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Wide enough for the longest value the box can hold, sign included, in the font it shows.
int WidthFor(const QWidget* w, const char* longest) {
    // It is measured with the widget's own font; the 12 pixels on top leave room beyond the text
    // itself.
    return w->fontMetrics().horizontalAdvance(QString::fromLatin1(longest)) + 12;
}

QLineEdit* ValueBox(QWidget* parent, const QString& name, int tag, const char* longest) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // The tag tells which value a box holds: 1 target position, 2 velocity, 3 acceleration, as the
    // calls below set them.
    e->setProperty("tag", tag);
    e->setFixedWidth(WidthFor(e, longest));
    e->setAlignment(Qt::AlignRight);
    return e;
}

QSlider* Bar(QWidget* parent, const QString& name, const char* hint) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setToolTip(hint);
    // Page step 100 is a tenth of each half of the -1000 to 1000 range, and it matches the target
    // bar's tick interval.
    s->setRange(-1000, 1000);
    s->setPageStep(100);
    s->setFixedHeight(22);
    return s;
}

}  // namespace

TAxisRow::TAxisRow(int axis, QWidget* parent) : QFrame(parent), Axis(axis) {
    const QString n = QString::number(axis);
    setObjectName("pAxis" + n);
    // The row's tag is its axis number. The reverse group carries the same tag, the forward group
    // 100 plus it, and the jog buttons carry 2 and 102.
    setProperty("tag", axis);
    setFixedHeight(Height);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::ClickFocus);
    // This lets the Window colour that SetSelected sets be painted behind the row.
    setAutoFillBackground(true);
    setToolTip(
        "Click the row, then hold the Left or Right arrow key to jog this axis in reverse or "
        "forward; it halts when the key is let go. Up and Down pick the row above or below.");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    lName = new QLabel("X", this);
    lName->setObjectName("lName" + n);
    QFont big = lName->font();
    big.setBold(true);
    // The size is 1.4 times the label's font: 10 pt becomes 14 pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lName->setFont(big);
    lName->setMinimumWidth(30);
    row->addWidget(lName);

    auto* reverse = new QWidget(this);
    reverse->setProperty("tag", axis);
    auto* reverseLayout = new QVBoxLayout(reverse);
    reverseLayout->setContentsMargins(0, 0, 0, 0);
    reverseLayout->setSpacing(2);
    btNegativeLimit = Button(reverse, "btNegativeLimit" + n, "Negative Limit", Arrow(false, true));
    btJogNegative = Button(reverse, "btJogNegative" + n, "Jog Negative", Arrow(false, false));
    btJogNegative->setProperty("tag", 2);
    reverseLayout->addWidget(btNegativeLimit);
    reverseLayout->addWidget(btJogNegative);
    row->addWidget(reverse);

    auto* bars = new QVBoxLayout;
    bars->setSpacing(0);
    tbTarget = Bar(this, "tbTarget" + n, "Target Position");
    tbTarget->setTickPosition(QSlider::TicksBelow);
    tbTarget->setTickInterval(100);
    tbCurrent = Bar(this, "tbCurrent" + n, "Current Position");
    tbCurrent->setEnabled(false);
    // The current position bar only shows where the axis is.
    tbCurrent->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With mouse events passing through and no focus, a click on the current bar reaches whatever
    // lies beneath it.
    tbCurrent->setFocusPolicy(Qt::NoFocus);
    tbTarget->setMinimumWidth(90);
    tbCurrent->setMinimumWidth(90);
    bars->addWidget(tbTarget);
    bars->addWidget(tbCurrent);
    // Extra width is shared 2 to 3 between the bars and the chart, whose stretch is 3.
    row->addLayout(bars, 2);

    auto* forward = new QWidget(this);
    forward->setProperty("tag", 100 + axis);
    auto* forwardLayout = new QVBoxLayout(forward);
    forwardLayout->setContentsMargins(0, 0, 0, 0);
    forwardLayout->setSpacing(2);
    btPositiveLimit = Button(forward, "btPositiveLimit" + n, "Positive Limit", Arrow(true, true));
    btJogPositive = Button(forward, "btJogPositive" + n, "Jog Positive", Arrow(true, false));
    btJogPositive->setProperty("tag", 102);
    forwardLayout->addWidget(btPositiveLimit);
    forwardLayout->addWidget(btJogPositive);
    row->addWidget(forward);

    auto* values = new QGridLayout;
    values->setHorizontalSpacing(3);
    values->setVerticalSpacing(1);
    auto withArrows = [this](QLineEdit* box, TUpDown* arrows) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(box);
        pair->addWidget(arrows);
        return pair;
    };
    // The box is sized for "-2147483648", the widest 32-bit value with its sign; velocity and
    // acceleration are sized for seven nines.
    eudTargetPosition = ValueBox(this, "eudTargetPosition" + n, 1, "-2147483648");
    eudTargetPosition->setText("0");
    udTargetPosition = new TUpDown(this);
    udTargetPosition->setObjectName("udTargetPosition" + n);
    lPosition = new QLabel("10000", this);
    lPosition->setObjectName("lPosition" + n);
    lPosition->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is given a minimum width for the same widest number as the target box.
    lPosition->setMinimumWidth(WidthFor(lPosition, "-2147483648"));
    eudVelocity = ValueBox(this, "eudVelocity" + n, 2, "9999999");
    udVelocity = new TUpDown(this);
    udVelocity->setObjectName("udVelocity" + n);
    eudAcceleration = ValueBox(this, "eudAcceleration" + n, 3, "9999999");
    udAcceleration = new TUpDown(this);
    udAcceleration->setObjectName("udAcceleration" + n);
    // The grid has two rows: columns 0 and 1 hold the position labels and values, and columns 2
    // and 3 hold velocity and acceleration.
    values->addWidget(new QLabel("Target Pos.", this), 0, 0);
    values->addLayout(withArrows(eudTargetPosition, udTargetPosition), 0, 1);
    values->addWidget(new QLabel("Current Pos.", this), 1, 0);
    values->addWidget(lPosition, 1, 1);
    values->addWidget(new QLabel("Vel", this), 0, 2);
    values->addLayout(withArrows(eudVelocity, udVelocity), 0, 3);
    values->addWidget(new QLabel("Acc", this), 1, 2);
    values->addLayout(withArrows(eudAcceleration, udAcceleration), 1, 3);
    row->addLayout(values);
    // A click on an arrow puts the focus in its box, as it is that box that changes.
    for (auto [box, arrows] :
         {std::pair{eudTargetPosition, udTargetPosition}, std::pair{eudVelocity, udVelocity},
          std::pair{eudAcceleration, udAcceleration}}) {
        arrows->setFocusPolicy(Qt::ClickFocus);
        arrows->setFocusProxy(box);
    }

    Chart = new TStripChart(this);
    Chart->setObjectName("Chart" + n);
    Chart->setMinimumWidth(100);
    row->addWidget(Chart, 3);
    // The row stays invisible until it is shown.
    hide();
}

void TAxisRow::SetSelected(bool selected) {
    if (!selected) {
        setPalette(QPalette());  // back to the colours of the panel
        return;
    }
    // When selected, the Window colour becomes the highlight colour lightened to 180 percent, a
    // pale tint of it. Copying palette() first keeps every other colour role.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Highlight).lighter(180));
    setPalette(p);
}

}  // namespace orbiqa
