// One axis of the control panel, 54 pixels high: its name, the limit and jog buttons on
// either side of the target and current position bars, the target, velocity and
// acceleration boxes with their arrows, the current position and a strip chart. The row
// takes the focus when clicked, and then the arrow keys jog its axis (the panel handles
// them).
#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace orbiqa {

class TStripChart;
class TUpDown;

class TAxisRow : public QFrame {
    Q_OBJECT
public:
    static constexpr int Height = 54;
    // axis: 1..12, the row's number.
    TAxisRow(int axis, QWidget* parent = nullptr);

    // Shows the row as the one the arrow keys jog.
    void SetSelected(bool selected);

    const int Axis;
    QLabel* lName;
    QToolButton* btNegativeLimit;
    QToolButton* btJogNegative;
    QSlider* tbTarget;
    QSlider* tbCurrent;
    QToolButton* btPositiveLimit;
    QToolButton* btJogPositive;
    QLineEdit* eudTargetPosition;  // tag 1
    TUpDown* udTargetPosition;
    QLabel* lPosition;
    QLineEdit* eudVelocity;  // tag 2
    TUpDown* udVelocity;
    QLineEdit* eudAcceleration;  // tag 3
    TUpDown* udAcceleration;
    TStripChart* Chart;
};

}  // namespace orbiqa
