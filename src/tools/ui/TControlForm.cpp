#include "tools/ui/TControlForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "connections/Preferences.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "shell/TextTools.h"
#include "tools/ui/TAxisRow.h"
#include "tools/ui/TStripChart.h"
#include "tools/ui/TUpDown.h"

namespace orbiqa {

namespace {

constexpr int LeastWidth = 440;
constexpr int ExtraHeight = 100;  // the top strip, the status bar and the frame
constexpr const char* KeysHint = "Click an axis, hold Left/Right to jog";
constexpr int KeyRepeatGapMs = 50;

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

int ToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()));
}

// A box's text as a whole number; 0 when it is not one.
int64_t Value(const QLineEdit* box) {
    bool ok = false;
    const qlonglong v = box->text().trimmed().toLongLong(&ok);
    return ok ? int64_t(v) : 0;
}

QIcon MoveSymbol() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 90, 170), 2));
    p.drawLine(QPointF(2, 8), QPointF(12, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 90, 170));
    p.drawPolygon(QPolygonF({QPointF(15, 8), QPointF(9, 3), QPointF(9, 13)}));
    return QIcon(pixmap);
}

}  // namespace

TControlForm::TControlForm(QWidget* parent) : TBaseConnectionForm(ktControlPanel, parent) {
    setWindowTitle("ControlForm");
    auto* strip = static_cast<QHBoxLayout*>(LTopPanel->layout());
    auto button = [this, strip](const char* name, const char* hint) {
        auto* b = new QToolButton(LTopPanel);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        strip->insertWidget(strip->count() - 1, b);
        return b;
    };
    SpeedButton1 = button("SpeedButton1", "Move Axes");
    SpeedButton1->setIcon(MoveSymbol());
    // A command that moves a robot says so in words, not by an icon alone.
    SpeedButton1->setText("Move Axes");
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(SpeedButton1, &QToolButton::clicked, this, &TControlForm::SpeedButton1Click);
    btRun = button("btRun", "Run");
    btPause = button("btPause", "Pause");
    for (QToolButton* b : {btRun, btPause}) {
        b->hide();
        connect(b, &QToolButton::clicked, this, &TControlForm::btRunClick);
    }

    ScrollBox1 = new QScrollArea(Content);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->verticalScrollBar()->setSingleStep(58);
    auto* contentLayout = new QVBoxLayout(Content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(ScrollBox1);
    auto* rows = new QWidget(ScrollBox1);
    RowsLayout = new QVBoxLayout(rows);
    RowsLayout->setContentsMargins(0, 0, 0, 0);
    RowsLayout->setSpacing(0);
    for (int i = 0; i < TControlModel::MaxAxes; ++i) {
        auto* row = new TAxisRow(i + 1, rows);
        Rows[size_t(i)] = row;
        RowsLayout->addWidget(row);
        row->installEventFilter(this);
        for (QToolButton* jog : {row->btJogNegative, row->btJogPositive})
            jog->installEventFilter(this);
        connect(row->btNegativeLimit, &QToolButton::clicked, this,
                [this, i] { LimitButtonClick(i, false); });
        connect(row->btPositiveLimit, &QToolButton::clicked, this,
                [this, i] { LimitButtonClick(i, true); });
        // Moving the target bar only shows the target; "Move Axes" sends it.
        connect(row->tbTarget, &QSlider::valueChanged, this, [this, row, i](int value) {
            row->eudTargetPosition->setText(QString::number(value));
            if (i < int(Model.Axes.size())) Model.Axes[size_t(i)].TargetSet = true;
        });
        const std::pair<QLineEdit*, TUpDown*> boxes[] = {
            {row->eudTargetPosition, row->udTargetPosition},
            {row->eudVelocity, row->udVelocity},
            {row->eudAcceleration, row->udAcceleration}};
        for (const auto& [box, arrows] : boxes) {
            box->installEventFilter(this);
            connect(box, &QLineEdit::returnPressed, this, [this, box = box] { EditExit(box); });
            connect(arrows, &TUpDown::stepped, this,
                    [this, box = box](int direction) { UpDownClick(box, direction); });
            // Quick clicks speed the arrows up; letting go starts again at steps of 1.
            connect(arrows, &TUpDown::released, this, [this] { Steps.Reset(); });
        }
    }
    RowsLayout->addStretch(1);
    ScrollBox1->setWidget(rows);

    NegPopupMenu = new QMenu(this);
    NegPopupMenu->setObjectName("NegPopupMenu");
    SetNegativeLimit1 =
        NegPopupMenu->addAction("Set Negative Limit", this, [this] { SetLimitClick(false); });
    RemoveNegativeLimit1 =
        NegPopupMenu->addAction("Remove Negative Limit", this, [this] { RemoveLimitClick(false); });
    PosPopupMenu = new QMenu(this);
    PosPopupMenu->setObjectName("PosPopupMenu");
    SetPositiveLimit1 =
        PosPopupMenu->addAction("Set Positive Limit", this, [this] { SetLimitClick(true); });
    RemovePositiveLimit1 =
        PosPopupMenu->addAction("Remove Positive Limit", this, [this] { RemoveLimitClick(true); });

    const int period = Settings() ? Preferences::Load(*Settings()).DiagnosticPeriod
                                  : Preferences().DiagnosticPeriod;
    Timer1.setInterval(std::max(period, 100));
    connect(&Timer1, &QTimer::timeout, this, &TControlForm::Timer1Timer);

    // A held button or key whose release may never come: whatever moves the focus while an
    // axis jogs (a dialog, a menu, a click elsewhere, another window) halts it.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (Model.AnyJogging()) EndAllJogs();
    });
    // X11 sends a held key's auto-repeat as a release and a press, often not marked as
    // repeats: a release of the jog key halts only when no press of it follows within this
    // time, so that one hold is one jog.
    KeyHalt.setSingleShot(true);
    KeyHalt.setInterval(KeyRepeatGapMs);
    connect(&KeyHalt, &QTimer::timeout, this, [this] { EndKeyJog(); });
    Clock.start();
    SetPanelText(2, KeysHint);
    resize(WindowWidth(), 3 * TAxisRow::Height + ExtraHeight);
}

TControlForm::~TControlForm() {
    try {
        EndAllJogs();
    } catch (...) {
    }
}

void TControlForm::FormCreate() {
    TBaseConnectionForm::FormCreate();
    if (QMdiSubWindow* frame = Frame()) {
        connect(
            frame, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates, Qt::WindowStates now) { Activation(now & Qt::WindowActive); });
    }
}

int TControlForm::WindowWidth() const {
    // Every value and button of a row in view at the opening size, with room for the
    // scroll bar that many axes bring.
    const int row = Rows[0]->minimumSizeHint().width();
    const int bar = ScrollBox1->verticalScrollBar()->sizeHint().width();
    return std::max(LeastWidth, row + bar + 2 * ScrollBox1->frameWidth() + 16);
}

void TControlForm::SetCaption() {
    setWindowTitle("Control Panel: " + cbConnections->currentText());
}

bool TControlForm::WindowActive() const {
    if (const QMdiSubWindow* frame = Frame()) return frame->windowState() & Qt::WindowActive;
    return isActiveWindow();
}

void TControlForm::Activation(bool active) {
    if (active == WasActive) return;
    WasActive = active;
    if (active)
        FormActivate();
    else
        FormDeactivate();
}

void TControlForm::changeEvent(QEvent* event) {
    TBaseConnectionForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !Frame()) Activation(isActiveWindow());
}

void TControlForm::hideEvent(QHideEvent* event) {
    EndAllJogs();
    TBaseConnectionForm::hideEvent(event);
}

void TControlForm::closeEvent(QCloseEvent* event) {
    // The halts go out while the window still holds the connection.
    EndAllJogs();
    Timer1.stop();
    TBaseConnectionForm::closeEvent(event);
}

void TControlForm::ConnectionChanged() {
    EndAllJogs();  // on the connection the jogs were started on
    TBaseConnectionForm::ConnectionChanged();
    Model.ResizeOnBuild = Model.NeedsWake = Model.CopyTargets = true;
    BuildAxisPanels();  // then reads the settings and polls, as an activation does
}

void TControlForm::BuildAxisPanels() {
    if (!Connection()) return;
    ++Builds;
    RunOnModel([](TControlModel& model, TConnectionObject& c) {
        try {
            if (model.BuildAxes(c)) return;
        } catch (...) {
        }
        model.Axes.clear();
    }, [this](TControlModel& built) {
        --Builds;
        ShowBuild(built);
    });
}

void TControlForm::ShowBuild(const TControlModel& built) {
    TConnectionObject* c = Connection();
    if (!c) return;
    Model.Axes = built.Axes;
    Model.NeedsWake = built.NeedsWake;
    if (Model.Axes.empty()) {
        // Another kind of target, or none that answers: no row, jog or move may send this
        // panel's commands to it.
        Histories.clear();
        ShowAxes();
        SpeedButton1->setEnabled(false);
        const std::string problem = c->AxisListProblem();
        SetPanelText(2, c->NoReply || !c->IsOpen() ? QString("No reply from the target: nothing to move")
                        : !problem.empty()         ? QString::fromLatin1(problem.c_str()) + ": nothing to move"
                                                   : QString("The control panel moves KORVEXIA and legacy PQL controllers only"));
        return;
    }
    SpeedButton1->setEnabled(true);
    SetPanelText(2, KeysHint);
    const int count = int(Model.Axes.size());
    if (Model.ResizeOnBuild) {
        int shown = 0;
        for (const ControlAxis& axis : Model.Axes) shown += axis.Present ? 1 : 0;
        const QSize size(WindowWidth(), shown * TAxisRow::Height + ExtraHeight);
        if (QMdiSubWindow* frame = Frame())
            frame->resize(size);
        else
            resize(size);
        Model.ResizeOnBuild = false;
    }
    Histories.assign(size_t(count), PositionHistory(60));
    ShowAxes();
    ShowLimits();
    FormActivate();
}

void TControlForm::RunOnModel(std::function<void(TControlModel&, TConnectionObject&)> work,
                              std::function<void(TControlModel&)> done, bool ask) {
    // The job works on a copy: the window goes on showing and editing its own meanwhile, and
    // takes what the job read once it has ended.
    auto copy = std::make_shared<TControlModel>(Model);
    RunOnLine([copy, work = std::move(work)](TConnectionObject& c) { work(*copy, c); },
              [copy, done = std::move(done)] {
                  if (done) done(*copy);
              },
              ask);
}

void TControlForm::ShowAxes() {
    const int count = int(Model.Axes.size());
    for (int i = 0; i < TControlModel::MaxAxes; ++i) {
        TAxisRow* row = Rows[size_t(i)];
        // Rows of axes the target does not have are hidden: their buttons would name axes
        // it does not know.
        // So are those of optional axes the robot lacks.
        row->setVisible(i < count && Model.Axes[size_t(i)].Present);
        if (i >= count) continue;
        const ControlAxis& axis = Model.Axes[size_t(i)];
        row->lName->setText(Latin1(axis.Name));
        row->eudVelocity->setText(Latin1(axis.Velocity));
        row->eudAcceleration->setText(Latin1(axis.Acceleration));
        MarkSent(row->eudVelocity);
        MarkSent(row->eudAcceleration);
        row->Chart->SetTitle(Latin1(axis.Name));
        row->Chart->SetHistory(size_t(i) < Histories.size() ? &Histories[size_t(i)] : nullptr);
    }
}

void TControlForm::RefreshLimits() {
    RunOnModel([](TControlModel& model, TConnectionObject& c) { model.RefreshLimits(c); },
               [this](TControlModel& read) {
                   Model.TakeLimits(read);
                   ShowLimits();
               });
}

void TControlForm::ShowLimits() {
    for (size_t i = 0; i < Model.Axes.size(); ++i) {
        const ControlAxis& axis = Model.Axes[i];
        TAxisRow* row = Rows[i];
        for (QSlider* bar : {row->tbTarget, row->tbCurrent}) {
            const QSignalBlocker quiet(bar);
            bar->setEnabled(axis.LimitsActive());
            bar->setRange(ToInt(axis.Reverse), ToInt(axis.Forward));
            bar->setTickInterval(std::max(1, ToInt((axis.Forward - axis.Reverse) / 10)));
        }
        const QSignalBlocker quiet(row->tbTarget);
        row->tbTarget->setValue(ToInt(Value(row->eudTargetPosition)));
        ShowPosition(int(i));
    }
}

void TControlForm::ShowPosition(int axis) {
    TAxisRow* row = Rows[size_t(axis)];
    const int64_t position = Model.Axes[size_t(axis)].Current;
    const QSignalBlocker quiet(row->tbCurrent);
    row->tbCurrent->setValue(ToInt(position));
    row->lPosition->setText(QString::number(position));
}

void TControlForm::FormActivate() {
    TConnectionObject* c = Connection();
    if (!c || !c->HasLink() || Builds > 0) return;
    if (Model.Axes.empty()) {
        // The target did not answer as one the panel speaks to when it was chosen: the
        // build activates the window again when it found axes.
        BuildAxisPanels();
        return;
    }
    RunOnModel([](TControlModel& model, TConnectionObject& c) {
        try {
            model.ReadMotionSettings(c);
        } catch (...) {
            model.NeedsWake = true;
        }
    }, [this](TControlModel& read) {
        // Another kind of target: the next poll wakes it first.
        if (read.NeedsWake && !Model.SameAxes(read)) return;
        Model.TakeMotionSettings(read);
        ShowAxes();
        if (!PausedByUser && !Polling) Timer1.start();
        UpdateButtons();
    });
}

void TControlForm::FormDeactivate() {
    // Every jog ends with the focus; the positions go on updating behind other windows.
    EndAllJogs();
    UpdateButtons();
}

void TControlForm::UpdateButtons() {
    const bool answering = Connection() && !Connection()->NoReply;
    const bool polling = Timer1.isActive() || (Polling && !PausedByUser);
    btRun->setEnabled(!polling && answering);
    btPause->setEnabled(polling && answering);
    SetPanelText(1, btPause->isEnabled() ? "Running..." : btRun->isEnabled() ? "Paused..." : "");
}

void TControlForm::btRunClick() {
    PausedByUser = Timer1.isActive() || (Polling && !PausedByUser);
    if (PausedByUser)
        Timer1.stop();
    else if (!Polling)
        Timer1.start();
    UpdateButtons();
}

void TControlForm::Timer1Timer() {
    Timer1.stop();
    if (Polling || !Connection()) return;
    Polling = true;
    auto updated = std::make_shared<std::vector<int>>();
    auto copied = std::make_shared<bool>(false);
    auto failed = std::make_shared<bool>(false);
    RunOnModel(
        [updated, copied, failed](TControlModel& model, TConnectionObject& c) {
            try {
                if (!model.Poll(c, *updated, *copied)) updated->clear();
            } catch (...) {
                *failed = true;
            }
        },
        [this, updated, copied, failed](TControlModel& polled) {
            Polling = false;
            if (*failed) {
                Model.CopyTargets = false;
                UpdateButtons();
                return;  // no polling until the window is activated again
            }
            if (*copied) Model.CopyTargets = false;
            const bool same = Model.SameAxes(polled);
            Model.TakePositions(polled, *updated);
            const double now = Clock.elapsed() / 1000.0;
            for (int i : same ? *updated : std::vector<int>()) {
                ShowPosition(i);
                // A target nobody set follows the axis, so that it never holds an old
                // position that "Move Axes" could send.
                const bool typing = FocusedEdit() == Rows[size_t(i)]->eudTargetPosition;
                if (*copied || (!Model.Axes[size_t(i)].TargetSet && !typing)) CopyTarget(i);
                Histories[size_t(i)].Add(now, double(Model.Axes[size_t(i)].Current));
                Rows[size_t(i)]->Chart->Refresh();  // one repaint per poll at most
            }
            if (!PausedByUser) Timer1.start();
        },
        false);
}

void TControlForm::SpeedButton1Click() {
    if (!Connection()) return;
    // A target still being typed is taken as it will be shown, clipped to the limits, never
    // beyond them.
    if (QLineEdit* box = FocusedEdit()) EditExit(box);
    // Only the axes whose target the technician set move; the others stay where they are.
    std::vector<std::optional<int64_t>> targets;
    bool any = false;
    for (size_t i = 0; i < Model.Axes.size(); ++i) {
        if (Model.Axes[i].TargetSet) targets.emplace_back(Value(Rows[i]->eudTargetPosition));
        else targets.emplace_back();
        any = any || Model.Axes[i].TargetSet;
        Model.Axes[i].TargetSet = false;
    }
    if (!any) {
        SetPanelText(2, "Set a target first: no axis was moved");
        return;
    }
    RunOnModel([targets](TControlModel& model, TConnectionObject& c) { model.Move(c, targets); }, {});
}

void TControlForm::JogPress(int axis, bool forward) {
    if (axis < 0 || axis >= int(Model.Axes.size())) return;
    if (QLineEdit* box = FocusedEdit()) EditExit(box);
    {
        // The row takes the focus, so that losing it halts the jog; the box was taken above.
        const QScopedValueRollback once(IgnoreEditExit, true);
        Select(axis);
    }
    if (!Connection() || !Model.PressJog(axis)) return;
    RunOnModel([axis, forward](TControlModel& model, TConnectionObject& c) { model.StartJog(c, axis, forward); },
               {}, false);
}

void TControlForm::JogRelease(int axis) {
    TConnectionObject* c = Connection();
    switch (Model.ReleaseJog(axis)) {
        case TControlModel::JogEnd::HaltNow:
            if (c) c->SendAtOnce(TControlModel::HaltCommand(Model.Axes[size_t(axis)].Name));
            break;
        case TControlModel::JogEnd::AskStatus:
            RunOnModel([axis](TControlModel& model, TConnectionObject& c) { model.HaltIfJogging(c, axis); }, {},
                       false);
            break;
        case TControlModel::JogEnd::Nothing: break;
    }
}

void TControlForm::EndAllJogs() {
    KeyHalt.stop();
    KeyJogAxis = -1;
    const std::vector<int> running = Model.ReleaseAllJogs();
    if (TConnectionObject* c = Connection())
        for (int axis : running) c->SendAtOnce(TControlModel::HaltCommand(Model.Axes[size_t(axis)].Name));
}

void TControlForm::EndKeyJog() {
    KeyHalt.stop();
    const int axis = KeyJogAxis;
    KeyJogAxis = -1;
    if (axis >= 0) JogRelease(axis);
}

void TControlForm::EditExit(QLineEdit* edit) {
    const int axis = AxisOf(edit);
    if (axis < 0) return;
    const int64_t value = Value(edit);
    const int tag = edit->property("tag").toInt();
    if (tag == 1) {
        // Nothing is sent: "Move Axes" does, for the axes whose target was typed.
        if (edit->isModified() && axis < int(Model.Axes.size())) Model.Axes[size_t(axis)].TargetSet = true;
        SetTarget(axis, value);
        return;
    }
    if (!Connection() || (tag != 2 && tag != 3)) return;
    const bool velocity = tag == 2;
    MarkSent(edit);
    auto taken = std::make_shared<bool>(false);
    QPointer<QLineEdit> box(edit);
    RunOnModel(
        [axis, velocity, value, taken](TControlModel& model, TConnectionObject& c) {
            *taken = model.SendMotionValue(c, axis, velocity, value);
        },
        [this, axis, velocity, value, taken, box](TControlModel& sent) {
            if (*taken || !Model.SameAxes(sent)) return;
            ControlAxis& a = Model.Axes[size_t(axis)];
            const std::string kept = velocity ? sent.Axes[size_t(axis)].Velocity : sent.Axes[size_t(axis)].Acceleration;
            (velocity ? a.Velocity : a.Acceleration) = kept;
            if (box) {
                box->setText(Latin1(kept));
                MarkSent(box);
            }
            SetPanelText(2, Latin1(a.Name + ": the controller refused " + (velocity ? "velocity " : "acceleration ") +
                                   std::to_string(value) + " and keeps " + kept));
        });
}

void TControlForm::MarkSent(QLineEdit* box) {
    box->setProperty("sent", box->text());
}

void TControlForm::UpDownClick(QLineEdit* edit, int direction) {
    int64_t value = Value(edit) + direction * Steps.Step(Clock.elapsed());
    // A velocity or an acceleration is at least 1: the arrows stop there.
    if (edit->property("tag").toInt() != 1) value = std::max<int64_t>(value, 1);
    edit->setText(QString::number(value));
    EditExit(edit);
}

void TControlForm::SetTarget(int axis, int64_t value) {
    const int64_t shown =
        axis < int(Model.Axes.size()) ? Model.Axes[size_t(axis)].Clip(value) : value;
    TAxisRow* row = Rows[size_t(axis)];
    row->eudTargetPosition->setText(QString::number(shown));
    const QSignalBlocker quiet(row->tbTarget);
    row->tbTarget->setValue(ToInt(shown));
}

void TControlForm::CopyTarget(int axis) {
    // The axis stands where it stands: its position becomes its target as it is, within
    // the limits or not, so that "Move Axes" right away moves nothing.
    TAxisRow* row = Rows[size_t(axis)];
    const int64_t position = Model.Axes[size_t(axis)].Current;
    row->eudTargetPosition->setText(QString::number(position));
    const QSignalBlocker quiet(row->tbTarget);
    row->tbTarget->setValue(ToInt(position));
}

void TControlForm::LimitButtonClick(int axis, bool forward) {
    LimitAxis = axis;
    const TAxisRow* row = Rows[size_t(axis)];
    const QToolButton* button = forward ? row->btPositiveLimit : row->btNegativeLimit;
    (forward ? PosPopupMenu : NegPopupMenu)->popup(button->mapToGlobal(QPoint(0, 0)));
}

void TControlForm::SetLimitClick(bool forward) {
    const int axis = LimitAxis;
    if (axis < 0 || axis >= int(Model.Axes.size())) return;
    ChangeLimit(axis, forward, Rows[size_t(axis)]->lPosition->text().toLatin1().toStdString());
}

void TControlForm::RemoveLimitClick(bool forward) {
    const int axis = LimitAxis;
    if (axis < 0 || axis >= int(Model.Axes.size())) return;
    ChangeLimit(axis, forward, "0");
}

void TControlForm::ChangeLimit(int axis, bool forward, const std::string& position) {
    RunOnModel([axis, forward, position](TControlModel& model,
                                         TConnectionObject& c) { model.SetLimit(c, axis, forward, position); },
               [this, axis](TControlModel& read) {
                   Model.TakeLimits(read);
                   ShowLimits();
                   // The target stays within the new range.
                   if (Model.SameAxes(read)) SetTarget(axis, Value(Rows[size_t(axis)]->eudTargetPosition));
               });
}

void TControlForm::Select(int axis) {
    TAxisRow* row = Rows[size_t(axis)];
    row->setFocus(Qt::OtherFocusReason);
    ScrollBox1->ensureWidgetVisible(row, 0, 0);
}

int TControlForm::AxisOf(const QWidget* w) const {
    for (; w && w != this; w = w->parentWidget())
        if (const auto* row = qobject_cast<const TAxisRow*>(w)) return row->Axis - 1;
    return -1;
}

QLineEdit* TControlForm::FocusedEdit() const {
    auto* box = qobject_cast<QLineEdit*>(focusWidget());
    return box && AxisOf(box) >= 0 ? box : nullptr;
}

bool TControlForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (auto* row = qobject_cast<TAxisRow*>(watched)) {
        const int axis = row->Axis - 1;
        if (type == QEvent::FocusIn) {
            Selected = axis;
            row->SetSelected(true);
            SetPanelText(2, row->lName->text() + ": hold Left/Right to jog");
        } else if (type == QEvent::FocusOut) {
            // Also a menu that pops up over the window: it takes the keys, and no release
            // of a held key or button comes back here.
            if (Model.AnyJogging()) EndAllJogs();
            if (Selected == axis) Selected = -1;
            row->SetSelected(false);
            SetPanelText(2, KeysHint);
        } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool down = type == QEvent::KeyPress;
            const bool jogKey = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
            // A modifier pressed during a keyboard jog ends it: the key combination is no
            // jog, and its release may never reach this row.
            if (down && IsModifierKey(key->key()) && KeyJogAxis >= 0) {
                EndKeyJog();
                return false;
            }
            // The release of the jog key ends its jog whatever modifiers are down by then.
            if (!down && jogKey) {
                if (!key->isAutoRepeat() && key->key() == KeyJogKey && KeyJogAxis >= 0) KeyHalt.start();
                return true;
            }
            if (key->modifiers() & ~Qt::KeypadModifier) return false;
            switch (key->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                    // A held key repeats, flagged or as a release and a press close together:
                    // only the first press and the last release count.
                    if (key->isAutoRepeat()) return true;
                    if (KeyHalt.isActive() && key->key() == KeyJogKey && axis == KeyJogAxis) {
                        KeyHalt.stop();
                        return true;
                    }
                    if (KeyJogAxis >= 0) EndKeyJog();  // the other arrow: a new jog
                    KeyJogAxis = axis;
                    KeyJogKey = key->key();
                    JogPress(axis, key->key() == Qt::Key_Right);
                    return true;
                case Qt::Key_Up:
                case Qt::Key_Down: {
                    const int next = axis + (key->key() == Qt::Key_Down ? 1 : -1);
                    if (down && next >= 0 && next < int(Model.Axes.size())) Select(next);
                    return true;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    if (auto* jog = qobject_cast<QToolButton*>(watched)) {
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease)
            return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        const int axis = AxisOf(jog);
        const TAxisRow* row = axis >= 0 ? Rows[size_t(axis)] : nullptr;
        if (!row) return false;
        if (type == QEvent::MouseButtonRelease)
            JogRelease(axis);
        else
            JogPress(axis, jog == row->btJogPositive);
        return false;  // the button still shows itself pressed and released
    }
    if (auto* box = qobject_cast<QLineEdit*>(watched);
        box && type == QEvent::FocusOut && !IgnoreEditExit) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        // A menu over the box or a switch to another window does not leave the box.
        const bool unchanged =
            box->property("tag").toInt() != 1 && box->text() == box->property("sent").toString();
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && !unchanged)
            EditExit(box);
    }
    return TBaseConnectionForm::eventFilter(watched, event);
}

}  // namespace orbiqa
