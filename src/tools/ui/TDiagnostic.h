// The diagnostics window: the axes, inputs and outputs of a KORVEXIA target, refreshed on a
// timer one page (or one section of the "All" page) a tick, outputs switched by a double
// click or the space bar, and a strip chart of each axis on the "Axes" page. The lists and
// the talking to the target are TDiagnosticsModel's; this window draws them.
#pragma once

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>
#include <vector>

#include "shell/KeyRepeat.h"
#include "shell/TBaseConnectionForm.h"
#include "tools/TControlModel.h"
#include "tools/TDiagnosticsModel.h"

class QTabWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace orbiqa {

class TStripChart;

class TDiagnostic : public TBaseConnectionForm {
    Q_OBJECT
public:
    explicit TDiagnostic(QWidget* parent = nullptr);
    ~TDiagnostic() override;

    void FormShow() override;
    void ConnectionChanged() override;
    void SetCaption() override;

    // Learns the target's axes, inputs and outputs anew; a target that refuses stops the
    // timer.
    void BuildLists();
    // One refresh of the active page.
    void Timer1Timer();
    // Run and Pause.
    void btStartClick();
    void UpdateButtons();
    // Switches the output of the selected row of list (the Outputs or the All list).
    void OutsListViewDblClick(QTreeWidget* list);
    // The number that selects what a tick refreshes (TDiagnosticsModel::Page).
    int ActivePageTag() const;

    // The row pictures: 0 off, 1 on, 3 axis, 5 an input without a reading.
    QIcon Image(int index) const;
    // The picture of a row is kept under this role as its number (-1: none).
    static constexpr int ImageRole = Qt::UserRole + 1;

    // The lists live as long as the line work that fills them, which may outlast the window;
    // the window reads them only while none runs (IsLineRunning).
    std::shared_ptr<TDiagnosticsModel> ModelHolder = std::make_shared<TDiagnosticsModel>();
    TDiagnosticsModel& Model = *ModelHolder;
    QTimer Timer1;
    QToolButton* btRun;
    QToolButton* btPause;
    QTabWidget* Tabs;
    QWidget *Axes, *Inputs, *Outputs, *TabSheet1;
    QTreeWidget *AxesListView, *InpsListView, *OutsListView, *AllListView;
    // One chart per axis under the "Axes" list, and the positions it draws.
    std::vector<TStripChart*> Charts;
    std::vector<PositionHistory> Histories;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* MakeList(QWidget* page, bool axisColumns);
    void ShowRows(QTreeWidget* list, const std::vector<DiagnosticRow>& rows, bool axisColumns);
    void ShowLists();
    // The charts follow the axes the lists hold.
    void MatchCharts();
    // The positions the last refresh of axes read go into the charts.
    void RecordPositions(const std::vector<DiagnosticRow>& rows, int first);
    QWidget* ChartsBox;
    QVBoxLayout* ChartsLayout;
    QElapsedTimer Clock;
    // Run was pressed while a refresh ran: the refusal it clears is cleared when it ends.
    bool ResumeAfterLine = false;
    bool PausedByUser = false;  // Pause pressed: no refresh until Run
    // The refresh goes on: the timer runs, or a refresh runs and Pause was not pressed.
    bool Refreshing() const;
    // Runs work with the lists on the line thread, then done here.
    void RunWithModel(std::function<void(TDiagnosticsModel&, TConnectionObject&)> work, std::function<void()> done,
                      bool ask = true);
    KeyRepeat Repeats;  // F9 and Space held down act once
    const QIcon Images[4];
};

}  // namespace orbiqa
