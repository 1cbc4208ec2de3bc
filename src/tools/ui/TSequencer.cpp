#include "tools/ui/TSequencer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/TextUtils.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "shell/Capabilities.h"
#include "shell/TextTools.h"
#include "shell/Workbench.h"

namespace orbiqa {

namespace {

// Row images: a plain line, and the marker of the line the next tick runs. Drawn once.
QIcon DrawRowIcon(bool marker) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    if (marker) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 128, 0));
        p.setPen(Qt::NoPen);
        const QPointF arrow[] = {{4, 3}, {13, 8}, {4, 13}};
        p.drawPolygon(arrow, 3);
    }
    return QIcon(pixmap);
}

const QIcon& RowIcon(bool marker) {
    static const QIcon plain = DrawRowIcon(false), marked = DrawRowIcon(true);
    return marker ? marked : plain;
}

// Hands what the engine reports on the line thread to the window, in order, through the
// window thread's event queue; a window closed meanwhile is told nothing.
class QueuedSequenceView : public ISequenceView {
public:
    explicit QueuedSequenceView(TSequencer* window) : Window(window) {}
    void Echo(const SequenceLine& line) override {
        Post([line](TSequencer& w) { w.Echo(line); });
    }
    void Reply(const std::string& reply, const std::string& prompt, Look look) override {
        Post([=](TSequencer& w) { w.Reply(reply, prompt, look); });
    }
    void CycleTime(const std::string& text) override {
        Post([text](TSequencer& w) { w.CycleTime(text); });
    }
    void StatusTime(const std::string& text) override {
        Post([text](TSequencer& w) { w.StatusTime(text); });
    }
    void Log(const std::string& line) override {
        Post([line](TSequencer& w) { w.Log(line); });
    }
    void NextLineChanged(int line) override {
        Post([line](TSequencer& w) { w.NextLineChanged(line); });
    }

private:
    void Post(std::function<void(TSequencer&)> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window = Window, call = std::move(call)] {
                if (window) call(*window);
            },
            Qt::QueuedConnection);
    }
    QPointer<TSequencer> Window;
};

}  // namespace

TSequencer::FileAsker TSequencer::AskSequenceFile = [](QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, "Open", folder,
                       "Sequencer files (*.SEQ *.seq *.TXT *.txt);;Text files (*.TXT *.txt);;All files (*)");
    dialog.setDefaultSuffix("SEQ");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
};

TSequencer::TSequencer(QWidget* parent) : TBaseConnectionForm(ktSequencer, parent) {
    setWindowTitle("Sequencer");
    auto* layout = new QVBoxLayout(Content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QWidget(Content);
    toolbar->setObjectName("pnlToolbar");
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel("File", toolbar));
    eFileName = new QLineEdit(toolbar);
    eFileName->setObjectName("eFileName");
    eFileName->setReadOnly(true);
    row->addWidget(eFileName, 1);
    auto button = [&](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(toolbar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        row->addWidget(b);
        return b;
    };
    btFileOpen = button("btFileOpen", "Select File", QStyle::SP_DialogOpenButton);
    btRun = button("btRun", "Run", QStyle::SP_MediaPlay);
    btStep = button("btStep", "Pause/Step", QStyle::SP_MediaSkipForward);
    btStop = button("btStop", "Stop", QStyle::SP_MediaStop);
    btHalt = button("btHalt", "Abort", QStyle::SP_BrowserStop);
    cbContinuous = new QCheckBox("Continuous", toolbar);
    cbContinuous->setObjectName("cbContinuous");
    cbContinuous->setChecked(true);
    row->addWidget(cbContinuous);
    layout->addWidget(toolbar);

    auto* split = new QSplitter(Qt::Horizontal, Content);
    SourceListView = new QTreeWidget(split);
    SourceListView->setObjectName("SourceListView");
    SourceListView->setHeaderLabels({"Command"});
    SourceListView->setRootIsDecorated(false);
    SourceListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    SourceListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MemoOut = new QTextEdit(split);
    MemoOut->setObjectName("MemoOut");
    // Selectable and copyable, never typed into.
    MemoOut->setReadOnly(true);
    // A pane that runs for hours keeps no undo history.
    MemoOut->setUndoRedoEnabled(false);
    MemoOut->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoOut->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoOut->setLineWrapMode(QTextEdit::NoWrap);
    MemoOut->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoOut, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = MemoOut->createStandardContextMenu();
        menu->addSeparator();
        menu->addAction("Copy statistics", this, [this] { QGuiApplication::clipboard()->setText(Statistics()); });
        menu->exec(MemoOut->mapToGlobal(at));
        delete menu;
    });
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    StatusTimePanel = new QLabel(StatusBar());
    StatusBar()->addWidget(StatusTimePanel);

    connect(btFileOpen, &QToolButton::clicked, this, &TSequencer::btFileOpenClick);
    connect(btRun, &QToolButton::clicked, this, &TSequencer::btRunClick);
    connect(btStep, &QToolButton::clicked, this, &TSequencer::btStepClick);
    connect(btStop, &QToolButton::clicked, this, &TSequencer::btStopClick);
    connect(btHalt, &QToolButton::clicked, this, &TSequencer::btHaltClick);
    connect(cbContinuous, &QCheckBox::clicked, this, [this] {
        ApplyPendingChoices();
        UpdateButtons();
    });
    connect(SourceListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        ChosenLine = SourceListView->indexOfTopLevelItem(item);
        ApplyPendingChoices();
    });
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TSequencer::Timer1Timer);
    FlushTimer.setSingleShot(true);
    FlushTimer.setInterval(100);
    connect(&FlushTimer, &QTimer::timeout, this, &TSequencer::FlushOutput);

    Relay = std::make_shared<QueuedSequenceView>(this);
    Engine.View = this;
    Engine.IsContinuous = cbContinuous->isChecked();
    Engine.ShouldStop = [asked = StopAsked] { return bool(*asked); };
    const Preferences prefs = Settings() ? Preferences::Load(*Settings()) : Preferences{};
    eFileName->setText(QString::fromStdString(prefs.SequencerDefaultFile));
    if (QFileInfo(eFileName->text()).isFile()) LoadSequence(eFileName->text());
    resize(640, 420);
}

// A line still running reports through the relay to nobody; its job keeps the engine.
TSequencer::~TSequencer() { Timer1.stop(); }

void TSequencer::ApplyPendingChoices() {
    if (IsLineRunning()) return;  // the engine is the line thread's until the line ends
    Engine.IsContinuous = cbContinuous->isChecked();
    if (ChosenLine >= 0) Engine.NextLine = std::exchange(ChosenLine, -1);
}

void TSequencer::RunLineJob(std::function<void(TSequenceEngine&, TConnectionObject&)> work,
                            std::function<void()> done) {
    ApplyPendingChoices();
    Engine.View = Relay.get();
    RunOnLine([engine = EngineHolder, relay = Relay, work = std::move(work)](TConnectionObject& c) { work(*engine, c); },
              [this, done = std::move(done)] {
                  if (!IsLineRunning()) {
                      Engine.View = this;
                      ApplyPendingChoices();
                  }
                  if (done) done();
              });
}

void TSequencer::CancelLineWork() {
    // A run that is given up stops the robot as well: the line's move must not go on alone.
    Running = false;
    Timer1.stop();
    *StopAsked = true;
    TConnectionObject* c = Connection();
    if (c) c->SendStop();
    TBaseConnectionForm::CancelLineWork();
    // The stop's reply is read after the line's work has ended, not taken by the next command.
    if (c) c->CollectStopReply();
}

void TSequencer::FormShow() {
    TBaseConnectionForm::FormShow();
    UpdateButtons();
}

void TSequencer::cbConnectionsChange() {
    TBaseConnectionForm::cbConnectionsChange();
    UpdateButtons();
}

void TSequencer::SetCaption() { setWindowTitle("Sequencer: " + cbConnections->currentText()); }

bool TSequencer::LoadSequence(const QString& path) {
    // A file refused (unreadable, too large, a line that cannot run) leaves the loaded one be.
    if (!Engine.Load(path.toStdString())) {
        Prompts().Message(MsgKind::Error, Engine.LoadError);
        return false;
    }
    eFileName->setText(path);
    SourceListView->clear();
    for (const std::string& line : Engine.Lines) {
        auto* item = new QTreeWidgetItem(SourceListView, {Latin1(line)});
        item->setIcon(0, RowIcon(false));
    }
    MarkedLine = 0;
    return true;
}

void TSequencer::ReadSettings() {
    if (Settings()) Engine.Settings = SequenceSettings::Read(*Settings());
}

void TSequencer::UpdateButtons() {
    const bool answering = Connection() && !Connection()->NoReply;
    btStep->setEnabled(answering);
    // While a line runs the engine is the line thread's: the window shows its own state.
    const bool stepping = !IsLineRunning() ? Engine.IsStepping && !Engine.IsStopped : !Running && !*StopAsked;
    btRun->setEnabled(answering && !IsLineRunning() && (!Running || stepping));
    btStop->setEnabled(answering && (Running || stepping));
    btHalt->setEnabled(true);
    SetPanelText(1, Running ? "Running..." : stepping ? "Paused..." : "Stopped");
    // The list takes the focus only while this window is the one in front: a run that ends
    // must not pull the typing away from a terminal.
    const QMdiSubWindow* frame = Frame();
    if (frame && frame->mdiArea() && frame->mdiArea()->activeSubWindow() == frame) SourceListView->setFocus();
}

void TSequencer::btRunClick() {
    SetPanelText(2, "");
    ReadSettings();
    if (!Connection() || !QFileInfo(eFileName->text()).isFile()) return;
    LogTerminal = LoggingTerminal();
    for (int i = 0; i < SourceListView->topLevelItemCount(); ++i)
        SourceListView->topLevelItem(i)->setIcon(0, RowIcon(false));
    if (IsLineRunning()) return;
    QTreeWidgetItem* selected = SourceListView->currentItem();
    const int first = selected ? SourceListView->indexOfTopLevelItem(selected) : 0;
    *StopAsked = false;
    ChosenLine = -1;
    Running = true;
    UpdateButtons();
    // Zeroing the axes is the run's first work on the line.
    RunLineJob([first](TSequenceEngine& engine, TConnectionObject& c) { engine.Run(c, first); },
               [this] {
                   if (Running) Timer1.start(0);
               });
}

void TSequencer::btStepClick() {
    if (!Connection() || !QFileInfo(eFileName->text()).isFile()) return;
    if (IsLineRunning()) return;
    ReadSettings();
    *StopAsked = false;
    Engine.Step();
    Running = true;
    Timer1.start(0);
    UpdateButtons();
}

void TSequencer::btStopClick() {
    // The run ends, and so does the move its line started: a stopped sequence must not
    // leave the robot running.
    const bool running = Running;
    if (IsLineRunning()) {
        // A line that waits ends now, whether or not the target answers its stop.
        CancelLineWork();
    } else {
        Running = false;
        Timer1.stop();
        *StopAsked = true;
        if (running && Connection()) Connection()->SendStop();
        Engine.Stop();
    }
    FlushOutput();
    UpdateButtons();
}

void TSequencer::btHaltClick() {
    Timer1.stop();
    Running = false;
    FlushOutput();
    TConnectionObject* c = Connection();
    if (!IsLineRunning() && !c) Engine.Stop();
    if (!c) {
        UpdateButtons();
        return;
    }
    // The stop goes out now, ahead of a line that waits; the abort's commands follow it.
    *StopAsked = true;
    if (IsLineRunning()) c->SendStop();
    RunLineJob([](TSequenceEngine& engine, TConnectionObject& line) { engine.Abort(&line); },
               [this] { UpdateButtons(); });
    UpdateButtons();
}

void TSequencer::btFileOpenClick() {
    const QString folder = QString::fromStdString(Settings() ? Preferences::Load(*Settings()).WorkDirectory : "");
    const QString chosen = AskSequenceFile(this, folder);
    if (!chosen.isEmpty()) LoadSequence(chosen);
}

void TSequencer::Timer1Timer() {
    if (IsLineRunning()) return;  // the line before still runs; its end starts the next
    if (!Connection()) {
        LineEnded(Engine.Tick(nullptr));
        return;
    }
    auto next = std::make_shared<int>(-1);
    RunLineJob([next](TSequenceEngine& engine, TConnectionObject& c) { *next = engine.Tick(&c); },
               [this, next] { LineEnded(*next); });
}

void TSequencer::LineEnded(int next) {
    Running = Running && !Engine.IsStopped && !Engine.IsStepping;
    if (next >= 0 && *StopAsked) {
        Timer1.start(0);  // stopped as the line ended: the next tick ends the run and says where
    } else if (next >= 0) {
        // A delay of 0 runs the lines back to back; events still run between them.
        Timer1.start(next);
    } else if (next == -2) {
        Timer1.start(std::max(1, Engine.Settings.Delay));  // the target was silent: try again
    } else {
        // No further tick comes: the window shows the run as ended, whatever the engine says.
        Running = false;
        // A run that did not reach its own end says why and where.
        if (Engine.TimedOut && Connection()) Connection()->SendStop();
        if (!Engine.EndReason.empty()) AddOutput(Latin1(Engine.EndReason), QColor(Qt::darkRed));
        FlushOutput();
        UpdateButtons();
        if (!Engine.EndReason.empty()) SetPanelText(1, Latin1(Engine.EndReason));
    }
}

void TSequencer::AddOutput(const QString& text, const QColor& colour) {
    PendingOutput.emplace_back(text, colour);
    if (!FlushTimer.isActive()) FlushTimer.start();
}

void TSequencer::FlushOutput() {
    FlushTimer.stop();
    if (!PendingOutput.empty()) {
        QTextCursor cursor(MemoOut->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        for (const auto& [text, colour] : PendingOutput) {
            QTextCharFormat format;
            format.setForeground(colour);
            if (!MemoOut->document()->isEmpty()) cursor.insertBlock();
            cursor.insertText(text, format);
        }
        PendingOutput.clear();
        // The pane stays bounded over long runs: past the limit the oldest lines go in
        // batches of DropLines.
        const int excess = MemoOut->document()->blockCount() - MaxOutputLines;
        if (excess > 0) {
            const int drop = (excess + DropLines - 1) / DropLines * DropLines;
            QTextCursor head(MemoOut->document());
            head.movePosition(QTextCursor::Start);
            head.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, drop);
            head.removeSelectedText();
        }
        cursor.endEditBlock();
        MemoOut->moveCursor(QTextCursor::End);
    }
    if (PendingMarker >= 0) {
        MarkRow(PendingMarker);
        PendingMarker = -1;
    }
}

QWidget* TSequencer::LoggingTerminal() const {
    // The run's lines go to the log of a terminal that is logging: one on this robot (the
    // front one first), else the only one logging. None logging: the run is not logged,
    // and nothing needs asking.
    if (!Workbench()) return nullptr;
    std::vector<TMDIChild*> logging;
    for (TMDIChild* child : Workbench()->ChildWindows())
        if (auto* log = dynamic_cast<ICanLog*>(child); log && log->IsLogging()) logging.push_back(child);
    for (TMDIChild* child : logging)
        if (child->Connection() == Connection()) return child;
    return logging.size() == 1 ? logging.front() : nullptr;
}

void TSequencer::Echo(const SequenceLine& line) { AddOutput(Latin1(line.Echo), Qt::blue); }

void TSequencer::Reply(const std::string& reply, const std::string& prompt, Look look) {
    // The reply, then the prompt on a line of its own, without the line ends around them.
    const std::string body = TrimCrLf(reply);
    // A line that got nothing back says so, instead of an empty line.
    if (body.empty() && prompt.empty()) {
        AddOutput("(no reply)", QColor(Qt::red));
        return;
    }
    QString shown = Latin1(body.empty() ? TrimCrLf(prompt) : body + "\n" + TrimCrLf(prompt));
    shown.replace("\r\n", "\n").replace('\r', '\n');
    AddOutput(shown, look == Look::Own ? QColor(Qt::blue) : look == Look::Failed ? QColor(Qt::red) : QColor());
}

void TSequencer::CycleTime(const std::string& text) { SetPanelText(2, Latin1(text)); }

void TSequencer::StatusTime(const std::string& text) { StatusTimePanel->setText(Latin1(text)); }

void TSequencer::Log(const std::string& line) {
    // Written only while the terminal found at Run is still open.
    if (auto* terminal = dynamic_cast<ICanLog*>(LogTerminal.data())) terminal->LogLine(line);
}

void TSequencer::NextLineChanged(int line) {
    PendingMarker = line;
    if (!FlushTimer.isActive()) FlushTimer.start();
}

void TSequencer::MarkRow(int row) {
    if (QTreeWidgetItem* old = SourceListView->topLevelItem(MarkedLine)) old->setIcon(0, RowIcon(false));
    if (QTreeWidgetItem* item = SourceListView->topLevelItem(row)) {
        item->setIcon(0, RowIcon(true));
        SourceListView->setCurrentItem(item);
    }
    MarkedLine = row;
}

QString TSequencer::Statistics() const {
    auto stats = [](const TimeStats& s) {
        return QString("min %1 ms, mean %2 ms, max %3 ms").arg(s.Min).arg(std::llround(s.Mean)).arg(s.Max);
    };
    QString text = QString("Passes: %1\n").arg(Engine.CompletedPasses());
    // The first pass also zeroes the axes: cycle times count from the second pass on, in
    // orbiqa-cli as here.
    text += "Cycle time (passes from the second on): " + (Engine.Cycles.Count ? stats(Engine.Cycles) : QString("-")) + "\n";
    text += "Status time: " + (Engine.Status.Count ? stats(Engine.Status) : QString("-")) + "\n";
    return text;
}

void TSequencer::resizeEvent(QResizeEvent* event) {
    TBaseConnectionForm::resizeEvent(event);
    const int half = std::max(0, (StatusBar()->width() - 100) / 2);
    SetPanelWidth(2, half);
    StatusTimePanel->setMinimumWidth(half);
}

void TSequencer::closeEvent(QCloseEvent* event) {
    TBaseConnectionForm::closeEvent(event);
    if (event->isAccepted()) {
        Timer1.stop();
        Engine.Stop();
    }
}

}  // namespace orbiqa
