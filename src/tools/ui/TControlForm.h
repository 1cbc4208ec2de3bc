// The control panel: a row per axis of the target (twelve at most) to jog it while a button
// or an arrow key is held, to type or step target positions and move all axes to them, to
// change velocities and accelerations, and to set or remove software limits at the current
// position. Positions are polled while the window is active and drawn as a strip chart per
// axis. A jog always ends: on release, and whenever the press that started it can no longer
// end by itself (focus or activation lost, window hidden or closed, connection changed).
// The axes and the commands are TControlModel's; this window shows them.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

#include "shell/TBaseConnectionForm.h"
#include "tools/TControlModel.h"

class QAction;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orbiqa {

class TAxisRow;

class TControlForm : public TBaseConnectionForm {
    Q_OBJECT
public:
    explicit TControlForm(QWidget* parent = nullptr);
    ~TControlForm() override;

    void FormCreate() override;
    void ConnectionChanged() override;
    void SetCaption() override;

    // Learns the axes and shows a row for each; the first build after a connection change
    // sizes the window to them.
    void BuildAxisPanels();
    // Reads the limits anew and shows them on the bars.
    void RefreshLimits();
    void UpdateButtons();
    // The window became active: velocities and accelerations are read, polling starts.
    void FormActivate();
    // Another window became active: polling stops and every jog ends.
    void FormDeactivate();
    // One position poll.
    void Timer1Timer();
    void btRunClick();
    // "Move Axes".
    void SpeedButton1Click();

    // A jog button (or an arrow key) of the axis (0-based) went down or up.
    void JogPress(int axis, bool forward);
    void JogRelease(int axis);
    // Every running jog ends.
    void EndAllJogs();
    // The jog of the arrow key held ends.
    void EndKeyJog();

    // An edit box of a row was left (or Enter was pressed in it).
    void EditExit(QLineEdit* edit);
    // An arrow beside an edit box was clicked: direction +1 up, -1 down.
    void UpDownClick(QLineEdit* edit, int direction);
    // The limit buttons and their menus.
    void LimitButtonClick(int axis, bool forward);
    void SetLimitClick(bool forward);
    void RemoveLimitClick(bool forward);

    // The axis row the arrow keys jog; -1 for none.
    int SelectedAxis() const { return Selected; }
    // True while the window is the active one (its frame in the main window, or itself).
    bool WindowActive() const;

    TControlModel Model;
    std::array<TAxisRow*, TControlModel::MaxAxes> Rows{};
    std::vector<PositionHistory> Histories;
    QScrollArea* ScrollBox1;
    QToolButton* SpeedButton1;
    QToolButton* btRun;
    QToolButton* btPause;
    QMenu* NegPopupMenu;
    QMenu* PosPopupMenu;
    QAction *SetNegativeLimit1, *RemoveNegativeLimit1, *SetPositiveLimit1, *RemovePositiveLimit1;
    int LimitAxis = 0;  // 0-based axis of the limit button that opened a menu
    ClickSteps Steps;
    QTimer Timer1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Runs work on a copy of the model on the line thread; done gets the copy back here.
    void RunOnModel(std::function<void(TControlModel&, TConnectionObject&)> work,
                    std::function<void(TControlModel&)> done, bool ask = true);
    void ShowBuild(const TControlModel& built);
    void ChangeLimit(int axis, bool forward, const std::string& position);
    void ShowAxes();
    void ShowLimits();
    void ShowPosition(int axis);
    // Puts a target into the box and on the bar, clipped to the axis's limits.
    void SetTarget(int axis, int64_t value);
    void CopyTarget(int axis);
    // The text a velocity or acceleration box holds as last sent or read: leaving a box
    // whose text is still that sends nothing again.
    static void MarkSent(QLineEdit* box);
    void Select(int axis);
    int AxisOf(const QWidget* w) const;
    QLineEdit* FocusedEdit() const;
    void Activation(bool active);

    QVBoxLayout* RowsLayout;
    int Selected = -1;
    bool IgnoreEditExit = false;
    bool WasActive = false;
    bool PausedByUser = false;  // Pause was pressed: no polling until Run
    bool Polling = false;       // a poll runs on the line
    int Builds = 0;             // axis builds started and not shown yet
    int WindowWidth() const;
    QElapsedTimer Clock;
    int KeyJogAxis = -1;  // the axis an arrow key jogs, -1 for none
    int KeyJogKey = 0;    // that key
    QTimer KeyHalt;       // the halt of a released arrow key, unless it was a repeat
};

}  // namespace orbiqa
