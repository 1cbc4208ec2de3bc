/*
 * Builds and drives the diagnostics window: four tabbed lists (axes, inputs, outputs, all), a
 * strip chart per axis, and Run and Pause buttons. All work with the target goes through
 * RunWithModel, which runs work on the shared model on the line thread and then a completion here
 * on the window thread. The window reads Model only while no line work runs. Timer1 drives
 * polling: each tick stops the timer and runs Model.Tick for the active page. Its completion
 * redraws the lists, feeds axis positions to the charts, and restarts the timer unless the user
 * paused or the tick returned false. PausedByUser and ResumeAfterLine keep the user's Run and
 * Pause choice across a refresh that is still under way.
 */
#include "tools/ui/TDiagnostic.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/TextTools.h"
#include "tools/ToolReplies.h"
#include "tools/ui/TStripChart.h"

namespace orbiqa {

namespace {

// Column widths in pixels for lists built with axis columns: Name takes 158, and Position and
// Error take 100 each.
constexpr int NameWidth = 158;
constexpr int ValueWidth = 100;

// A 16x16 transparent canvas for every drawn icon, the same size MakeList sets for list icons.
QPixmap Blank() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Draws a 9-pixel disc inset by 3.5, outlined in a shade of its fill darkened by darker(150). The
// frame is the only thing that tells the Missing picture from Off, as both are grey.
QIcon Lamp(const QColor& fill, bool framed) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (framed) {
        p.setPen(QColor(60, 60, 60));
        // The half-pixel offset puts the 1-pixel pen on pixel centres, so the antialiased frame
        // stays sharp.
        p.drawRect(QRectF(0.5, 0.5, 15, 15));
    }
    p.setPen(fill.darker(150));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pixmap);
}

// A double arrow on a line with a mark in the middle: a linear axis.
QIcon AxisSymbol() {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 70, 150);
    p.setPen(QPen(ink, 1.5));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(5, 5), QPointF(5, 11)}));
    p.drawPolygon(QPolygonF({QPointF(15, 8), QPointF(11, 5), QPointF(11, 11)}));
    p.drawEllipse(QPointF(8, 8), 2, 2);
    return QIcon(pixmap);
}

// true gives a green play triangle and false two dark pause bars; only btRun and btPause use
// these.
QIcon RunSymbol(bool run) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(run ? QColor(0, 140, 0) : QColor(60, 60, 60));
    if (run) {
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
    } else {
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
    }
    return QIcon(pixmap);
}

}  // namespace

// Maps a row's Image number to one of the four pictures drawn in the constructor. Any other
// number, None included, gives an empty icon.
QIcon TDiagnostic::Image(int index) const {
    switch (index) {
        case DiagnosticRow::Off:
            return Images[0];
        case DiagnosticRow::On:
            return Images[1];
        case DiagnosticRow::Axis:
            return Images[2];
        case DiagnosticRow::Missing:
            return Images[3];
        default:
            return QIcon();
    }
}

TDiagnostic::TDiagnostic(QWidget* parent)
    : TBaseConnectionForm(ktDiagnostics, parent),
      Images{Lamp(QColor(128, 128, 128), false), Lamp(QColor(0, 170, 0), false), AxisSymbol(),
             Lamp(QColor(128, 128, 128), true)} {
    setWindowTitle("Diagnostic");
    // Each button is inserted before the last item of the top panel's row, so that item stays at
    // the end.
    auto* strip = static_cast<QHBoxLayout*>(LTopPanel->layout());
    auto button = [this, strip](const char* name, const char* hint, bool run) {
        auto* b = new QToolButton(LTopPanel);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(RunSymbol(run));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        strip->insertWidget(strip->count() - 1, b);
        // Both buttons call btStartClick, which chooses run or pause from Refreshing(), not from
        // which button was pressed.
        connect(b, &QToolButton::clicked, this, &TDiagnostic::btStartClick);
        return b;
    };
    btRun = button("btRun", "Run", true);
    btPause = button("btPause", "Pause", false);

    Tabs = new QTabWidget(Content);
    Tabs->setObjectName("Tabs");
    auto* contentLayout = new QVBoxLayout(Content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(Tabs);
    auto page = [this](const char* name, const char* caption, int tag) {
        auto* w = new QWidget(Tabs);
        w->setObjectName(name);
        // The tag is a TDiagnosticsModel page number; ActivePageTag reads it back to tell Tick
        // what to refresh.
        w->setProperty("tag", tag);
        Tabs->addTab(w, caption);
        return w;
    };
    Axes = page("Axes", "Axes", TDiagnosticsModel::AxesPage);
    Inputs = page("Inputs", "Inputs", TDiagnosticsModel::InputsPage);
    Outputs = page("Outputs", "Outputs", TDiagnosticsModel::OutputsPage);
    TabSheet1 = page("TabSheet1", "All", TDiagnosticsModel::AllPage);

    // The "Axes" page: the list above, a chart per axis below.
    auto* splitter = new QSplitter(Qt::Vertical, Axes);
    auto* axesLayout = new QVBoxLayout(Axes);
    axesLayout->setContentsMargins(0, 0, 0, 0);
    axesLayout->addWidget(splitter);
    AxesListView = MakeList(splitter, true);
    AxesListView->setObjectName("AxesListView");
    auto* charts = new QScrollArea(splitter);
    charts->setWidgetResizable(true);
    charts->setFrameShape(QFrame::NoFrame);
    ChartsBox = new QWidget(charts);
    ChartsLayout = new QVBoxLayout(ChartsBox);
    ChartsLayout->setContentsMargins(2, 2, 2, 2);
    ChartsLayout->setSpacing(2);
    // The stretch stays last so that the charts MatchCharts inserts stack at the top of the box.
    ChartsLayout->addStretch(1);
    charts->setWidget(ChartsBox);
    splitter->addWidget(AxesListView);
    splitter->addWidget(charts);
    // The list gets three parts of any extra height and the charts two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({210, 140});

    auto filled = [this](QWidget* page, bool axisColumns, const char* name) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        QTreeWidget* list = MakeList(page, axisColumns);
        list->setObjectName(name);
        layout->addWidget(list);
        return list;
    };
    InpsListView = filled(Inputs, false, "InpsListView");
    OutsListView = filled(Outputs, false, "OutsListView");
    AllListView = filled(TabSheet1, true, "AllListView");
    Tabs->setCurrentWidget(Axes);

    // Only these two lists can hold switchable outputs, so only they get the key filter and the
    // double click.
    for (QTreeWidget* list : {OutsListView, AllListView}) {
        list->installEventFilter(this);
        connect(list, &QTreeWidget::itemDoubleClicked, this,
                [this, list] { OutsListViewDblClick(list); });
    }

    // A hand-edited store may hold a period the preferences dialog would refuse; the window
    // never polls faster than that dialog allows.
    const int period = Settings() ? Preferences::Load(*Settings()).DiagnosticPeriod
                                  : Preferences().DiagnosticPeriod;
    // For example, a stored period of 20 ms still polls every 100 ms.
    Timer1.setInterval(std::max(period, 100));
    connect(&Timer1, &QTimer::timeout, this, &TDiagnostic::Timer1Timer);
    // Clock is the time base of the charts, in seconds from the window's creation.
    Clock.start();
    resize(420, 420);
    // Sets the buttons and panel text for a window that has no connection yet.
    UpdateButtons();
}

TDiagnostic::~TDiagnostic() = default;

QTreeWidget* TDiagnostic::MakeList(QWidget* page, bool axisColumns) {
    auto* list = new QTreeWidget(page);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setItemsExpandable(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    list->setAllColumnsShowFocus(true);
    if (axisColumns) {
        list->setHeaderLabels({"Name", "Position", "Error"});
        // The header of the Position and Error columns is right-aligned, like the cells ShowRows
        // creates.
        list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        list->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // Without stretch, the three columns keep the fixed widths set just below.
        list->header()->setStretchLastSection(false);
        list->setColumnWidth(0, NameWidth);
        list->setColumnWidth(1, ValueWidth);
        list->setColumnWidth(2, ValueWidth);
    } else {
        list->setHeaderLabels({"Name"});
    }
    return list;
}

void TDiagnostic::SetCaption() {
    setWindowTitle("Diagnostics: " + cbConnections->currentText());
}

// Relies on the current tab being one of the four pages made in the constructor, each of which
// carries a tag.
int TDiagnostic::ActivePageTag() const {
    return Tabs->currentWidget()->property("tag").toInt();
}

void TDiagnostic::RunWithModel(std::function<void(TDiagnosticsModel&, TConnectionObject&)> work,
                               std::function<void()> done, bool ask) {
    // The work captures ModelHolder, not this, so the model stays alive as long as the line work
    // needs it.
    RunOnLine([model = ModelHolder, work = std::move(work)](TConnectionObject& c) { work(*model, c); },
              [this, done = std::move(done)] {
                  // Work of a connection let go meanwhile leaves nothing shown.
                  if (!Connection() && !IsLineRunning()) Model.Clear();
                  // A Run pressed during line work takes effect only when no line work is left: it
                  // clears Stopped and restarts polling.
                  if (ResumeAfterLine && !IsLineRunning()) {
                      ResumeAfterLine = false;
                      Model.Stopped = false;
                      Timer1.start();
                  }
                  // The caller's completion runs last, after the model's state and the timer are
                  // settled.
                  if (done) done();
              },
              ask);
}

void TDiagnostic::FormShow() {
    TBaseConnectionForm::FormShow();
    // Showing the window lifts a stop only when no line work owns the model.
    if (!IsLineRunning()) Model.Stopped = false;
}

void TDiagnostic::ConnectionChanged() {
    // Polling halts and any pause is forgotten before the base class switches the connection.
    Timer1.stop();
    PausedByUser = false;
    TBaseConnectionForm::ConnectionChanged();
    if (!Connection()) {
        // The lists are the line thread's while work of the connection before still runs.
        if (!IsLineRunning()) {
            // With no line work left, the emptied model is shown at once.
            Model.Clear();
            ShowLists();
        }
        UpdateButtons();
        return;
    }
    // Each connection starts afresh; a refusal of the new target stops the next tick again.
    auto korvexia = std::make_shared<bool>(true);
    RunWithModel(
        [korvexia](TDiagnosticsModel& model, TConnectionObject& c) {
            model.Clear();
            model.Stopped = false;
            // A target already known as KORVEXIA gets its info mode restored instead of being
            // identified again.
            if (c.TargetKind == tkKorvexia) c.RestoreInfoMode();
            else *korvexia = c.Identify() == tkKorvexia;
            // Lists are built only for a KORVEXIA target that answers.
            if (*korvexia && !c.NoReply) model.BuildLists(c);
        },
        [this, korvexia] {
            if (!*korvexia) {
                // Only a KORVEXIA controller has these lists: the window lets go of any other.
                cbConnections->setCurrentIndex(0);
                // The base handler is called directly, not this override, so no second identify is
                // started.
                TBaseConnectionForm::ConnectionChanged();
            }
            ShowLists();
            // Polling starts only if the work left the model running and the user has not paused.
            if (!Model.Stopped && !PausedByUser) Timer1.start();
            UpdateButtons();
        });
}

void TDiagnostic::BuildLists() {
    RunWithModel([](TDiagnosticsModel& model, TConnectionObject& c) { model.BuildLists(c); },
                 [this] {
                     // A refusal while building sets Stopped, and stopping the timer here keeps a
                     // queued tick from following.
                     if (Model.Stopped) Timer1.stop();
                     ShowLists();
                     UpdateButtons();
                 });
}

void TDiagnostic::Timer1Timer() {
    // Every path that wants another tick restarts the timer itself, so at most one tick is in
    // flight.
    Timer1.stop();
    if (IsLineRunning()) return;  // the refresh under way starts the timer when it ends
    if (!Connection()) {
        // With no connection the timer idles on, so polling resumes once a connection is chosen.
        Timer1.start();
        return;
    }
    const int page = ActivePageTag();
    // On the All page only every third turn reads axes: AllPageTurn values 0 and 3 are axes turns,
    // 1 and 2 are not. The value is taken before the tick runs.
    const bool axesTurn = page == TDiagnosticsModel::AxesPage ||
                          (page == TDiagnosticsModel::AllPage && Model.AllPageTurn % 3 == 0);
    auto again = std::make_shared<bool>(false);
    RunWithModel(
        [page, again](TDiagnosticsModel& model, TConnectionObject& c) {
            try {
                *again = model.Tick(c, page);
            } catch (...) {
                *again = false;  // the timer stays off until Run
            }
        },
        [this, page, axesTurn, again] {
            // A silent target leaves the lists as they were and keeps polling unless the user
            // paused.
            if (Model.Silent) {
                SetPanelText(1, "No reply from the target");
                if (!PausedByUser) Timer1.start();
                return;
            }
            ShowLists();
            // Positions are recorded only after a successful axes turn; on the All page the axes
            // rows begin at FirstAxisRow.
            if (*again && axesTurn) {
                if (page == TDiagnosticsModel::AxesPage)
                    RecordPositions(Model.Axes, 0);
                else
                    RecordPositions(Model.All, Model.FirstAxisRow);
            }
            if (*again && !PausedByUser) Timer1.start();
            UpdateButtons();  // "Running..." again after a silence, or why it stopped
        },
        false);  // a tick only looks: closing the window cancels it without a question
}

void TDiagnostic::btStartClick() {
    // While a refresh runs the timer is off: what the user wants counts, applied at its end.
    const bool refreshing = Refreshing();
    // The press pauses while refreshing and runs otherwise.
    PausedByUser = refreshing;
    if (refreshing) Timer1.stop();
    else if (!IsLineRunning()) Timer1.start();
    // During line work the choice is deferred. Run sets ResumeAfterLine for RunWithModel's
    // completion to act on, and Pause clears it.
    if (IsLineRunning()) ResumeAfterLine = !refreshing;
    else Model.Stopped = false;
    UpdateButtons();
}

// For example, with the timer off, a tick's line work still out and no pause, this is true, so
// Pause stays enabled.
bool TDiagnostic::Refreshing() const { return Timer1.isActive() || (IsLineRunning() && !PausedByUser); }

void TDiagnostic::UpdateButtons() {
    const bool answering = Connection() && !Connection()->NoReply;
    btRun->setEnabled(!Refreshing() && answering);
    btPause->setEnabled(Refreshing() && answering);
    // "Running..." when Pause is enabled, "Paused..." when Run is, and empty when neither is,
    // which happens with no connection or no reply.
    SetPanelText(1, btPause->isEnabled() ? "Running..." : btRun->isEnabled() ? "Paused..." : "");
}

void TDiagnostic::OutsListViewDblClick(QTreeWidget* list) {
    QTreeWidgetItem* item = list->currentItem();
    // Acts only on a selected current row while a connection exists.
    if (!item || !item->isSelected() || !Connection()) return;
    // Only the row index is taken here; the row itself is read on the line thread.
    const int row = list->indexOfTopLevelItem(item);
    const int page =
        list == OutsListView ? TDiagnosticsModel::OutputsPage : TDiagnosticsModel::AllPage;
    // The lists are the line thread's while a refresh runs: the row is looked at there.
    enum Outcome { NotOutput, NoNumber, Switched };
    auto outcome = std::make_shared<Outcome>(NotOutput);
    auto caption = std::make_shared<std::string>();
    RunWithModel(
        [page, row, outcome, caption](TDiagnosticsModel& model, TConnectionObject& c) {
            // A row that is not an output leaves the outcome as NotOutput, and nothing is shown.
            if (!model.IsOutputRow(page, row)) return;
            DiagnosticRow& output = (page == TDiagnosticsModel::OutputsPage ? model.Outputs : model.All)[size_t(row)];
            *caption = output.Caption;
            *outcome = model.FlipOutput(c, output) ? Switched : NoNumber;
        },
        [this, list, outcome, caption] {
            // The selection is cleared whatever the outcome, so the next Space or double click
            // needs a fresh selection.
            list->clearSelection();
            if (*outcome == NoNumber)
                Prompts().Message(MsgKind::Error, "\"" + *caption +
                                                      "\" does not start with an output number: the output was not switched.");
            if (*outcome == Switched) ShowLists();
        });
}

bool TDiagnostic::eventFilter(QObject* watched, QEvent* event) {
    auto* list = qobject_cast<QTreeWidget*>(watched);
    const bool keys = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress ||
                      event->type() == QEvent::KeyRelease;
    // Events for other watched objects, and events that are not key events, go to the base filter.
    if (!list || (list != OutsListView && list != AllListView) || !keys)
        return TBaseConnectionForm::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyRelease) {
        // The release is fed to Repeats so that it can tell a new press from autorepeat.
        Repeats.IsRepeat(key);  // a press right after it is the same hold
        return false;
    }
    // F9 in the "All" list is the emergency stop of every target. The list claims the key
    // so that the main window's own F9 does not send the stops a second time, and it stops
    // when the key goes down: a stop does not wait for the key to come back up.
    if (event->type() == QEvent::ShortcutOverride) {
        if (list == AllListView && key->key() == Qt::Key_F9 && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes the key arrive here as a KeyPress instead of firing a
            // shortcut.
            event->accept();
            return true;
        }
        return false;
    }
    // A held key acts once: a held Space must not flip an output back and forth.
    if (list == AllListView && key->key() == Qt::Key_F9 && key->modifiers() == Qt::NoModifier) {
        // The stop goes out once per hold; autorepeated presses are swallowed.
        if (!Repeats.IsRepeat(key))
            if (TConnectionList* connections = ConnectionList()) connections->StopAll();
        return true;
    }
    if (key->key() == Qt::Key_Space) {
        // Space switches the selected output, like a double click, once per hold.
        if (!Repeats.IsRepeat(key)) OutsListViewDblClick(list);
        return true;
    }
    // Typing never moves the selection: every character is swallowed. The keys that move
    // the focus between controls still do.
    if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return true;
    return false;
}

void TDiagnostic::ShowRows(QTreeWidget* list, const std::vector<DiagnosticRow>& rows,
                           bool axisColumns) {
    // Updates are held off while rows change, so the list repaints once.
    list->setUpdatesEnabled(false);
    // Items are rebuilt only when the row count differs; otherwise they are updated in place,
    // which keeps the selection.
    if (list->topLevelItemCount() != int(rows.size())) {
        list->clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            auto* item = new QTreeWidgetItem(list);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            // ImageRole starts as None, so the first pass sets the icon of every row that has a
            // picture.
            item->setData(0, ImageRole, int(DiagnosticRow::None));
        }
    }
    auto setText = [](QTreeWidgetItem* item, int column, const std::string& text) {
        const QString shown = Latin1(text);
        // Text is written only when it changed, which saves repaints on every poll.
        if (item->text(column) != shown) item->setText(column, shown);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(int(i));
        const DiagnosticRow& row = rows[i];
        setText(item, 0, row.Caption);
        if (axisColumns) {
            setText(item, 1, row.Position);
            setText(item, 2, row.Error);
        }
        // The icon is replaced when the number changes, or when the row should have a picture but
        // the item still has none.
        if (item->data(0, ImageRole).toInt() != row.Image ||
            (row.Image != DiagnosticRow::None && item->icon(0).isNull())) {
            item->setData(0, ImageRole, row.Image);
            item->setIcon(0, Image(row.Image));
        }
    }
    list->setUpdatesEnabled(true);
}

void TDiagnostic::ShowLists() {
    ShowRows(AxesListView, Model.Axes, true);
    ShowRows(InpsListView, Model.Inputs, false);
    ShowRows(OutsListView, Model.Outputs, false);
    ShowRows(AllListView, Model.All, true);
    // Name columns are fitted only when there are inputs or outputs to measure.
    if (!Model.Inputs.empty() || !Model.Outputs.empty()) {
        InpsListView->resizeColumnToContents(0);
        OutsListView->resizeColumnToContents(0);
    }
    MatchCharts();
}

void TDiagnostic::MatchCharts() {
    // Charts are rebuilt only when the axis count or any caption differs; unchanged axes keep
    // their charts and histories.
    bool same = Charts.size() == Model.Axes.size();
    for (size_t i = 0; same && i < Charts.size(); ++i)
        same = Charts[i]->property("axis").toString() == Latin1(Model.Axes[i].Caption);
    if (same) return;
    for (TStripChart* chart : Charts) delete chart;
    Charts.clear();
    // Histories is reassigned only after every chart pointing into it is deleted, and before the
    // new charts take pointers into it.
    Histories.assign(Model.Axes.size(), PositionHistory(60));
    for (size_t i = 0; i < Model.Axes.size(); ++i) {
        auto* chart = new TStripChart(ChartsBox);
        chart->setProperty("axis", Latin1(Model.Axes[i].Caption));
        chart->SetTitle(Latin1(Model.Axes[i].Caption));
        chart->SetHistory(&Histories[i]);
        chart->setMinimumHeight(44);
        // Inserting before the last item keeps the stretch below the charts.
        ChartsLayout->insertWidget(ChartsLayout->count() - 1, chart);
        Charts.push_back(chart);
    }
}

void TDiagnostic::RecordPositions(const std::vector<DiagnosticRow>& rows, int first) {
    // Milliseconds turned into seconds: 2500 ms gives 2.5.
    const double now = Clock.elapsed() / 1000.0;
    for (int axis : Model.AxesRead) {
        // The row is first + axis: with FirstAxisRow 4 and axis 1, the row is 5.
        const size_t row = size_t(first + axis);
        // Axis indexes past the histories or past the rows are skipped.
        if (size_t(axis) >= Histories.size() || row >= rows.size()) continue;
        // A position that AxisNumber cannot read adds no point.
        if (const std::optional<int64_t> position = AxisNumber(rows[row].Position))
            Histories[size_t(axis)].Add(now, double(*position));
    }
    for (TStripChart* chart : Charts) chart->Refresh();  // one repaint per poll at most
}

}  // namespace orbiqa
