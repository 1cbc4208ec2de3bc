/*
 * Implements an MDI window that shows a controller error log in a TLogView, steps through the
 * errors the parse found, and fills read-only boxes with the selected error's fields, their
 * explanations going in the boxes' tool tips. Text arrives from a file, a string, the clipboard or
 * the target, and each path ends in SetText. SetText prepares a small log at once and a large one
 * on the Loader thread with progress and Cancel; Show then swaps in Log and the view text, and a
 * continuation (AfterText, or one passed in) runs FindErrors and sizes the window. Log.Current is
 * the selected error, negative when there is none. The parser counts a line end as two bytes and
 * the view counts it as one, so every selection and search goes through BoxPosition and
 * TextOffset. LoadCancel is shared with the loader thread, and CancelLoad must run before new text
 * is set and before the window is destroyed.
 */
#include "errors/ui/TErrorBrowse.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "base/TextFile.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "errors/ui/TLogView.h"
#include "shell/TextTools.h"

namespace orbiqa {

namespace {

// Read-only box for one decoded number; where there is an explanation, it goes in the box's tool
// tip.
QLineEdit* Box(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setMinimumWidth(70);
    return box;
}

}  // namespace

void (*TErrorBrowse::ShowMessage)(const std::string&) = [](const std::string& text) {
    // A short title of its own: the box is as narrow as its lines, and a long one was cut.
    Prompts().TitledMessage(MsgKind::Information, "Error", text);
};
// Returns an empty string when the dialog is cancelled, which btnOpenClick treats as no choice.
QString (*TErrorBrowse::AskOpenFile)(QWidget*) = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent, "Open"); };

TErrorBrowse::TErrorBrowse(QWidget* parent) : TMDIChild(ktErrorBrowser, parent) {
    setWindowTitle("Error Browser");
    auto* top = new QWidget(Panel());
    auto* topLayout = new QGridLayout(top);
    redBrowser = new TLogView(top);
    redBrowser->setContextMenuPolicy(Qt::CustomContextMenu);
    // The right-click menu over the text offers the same Copy and Paste as Ctrl+C and Ctrl+V,
    // carried out by this window and not by the view.
    connect(redBrowser, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction("&Copy", QKeySequence("Ctrl+C"), this, &TErrorBrowse::mncEditCopyClick);
        menu.addAction("&Paste", QKeySequence("Ctrl+V"), this, &TErrorBrowse::btnPasteClick);
        menu.exec(redBrowser->mapToGlobal(at));
    });
    // The filter routes Ctrl+C and Ctrl+V in the view to this window; see eventFilter.
    redBrowser->installEventFilter(this);
    // The view takes rows 0 to 9 of column 0; the buttons below fill column 1, one per row.
    topLayout->addWidget(redBrowser, 0, 0, 10, 1);
    // One entry per button: the member that holds it, its caption with mnemonic, and the click
    // handler it is connected to.
    struct Button {
        QPushButton** field;
        const char* caption;
        void (TErrorBrowse::*handler)();
    } buttons[] = {{&btnOpen, "&Open", &TErrorBrowse::btnOpenClick},   {&btnPaste, "&Clipboard", &TErrorBrowse::btnPasteClick},
                   {&btnShow, "&Show Error", &TErrorBrowse::btnShowClick}, {&btnFirst, "Fi&rst", &TErrorBrowse::btnFirstClick},
                   {&btnPrev, "&Previous", &TErrorBrowse::btnPrevClick}, {&btnHere, "&Here", &TErrorBrowse::btnHereClick},
                   {&btnNext, "&Next", &TErrorBrowse::btnNextClick},     {&btnLast, "&Last", &TErrorBrowse::btnLastClick},
                   {&btnExit, "&Exit", nullptr}};
    int row = 0;
    for (const Button& b : buttons) {
        *b.field = new QPushButton(b.caption, top);
        topLayout->addWidget(*b.field, row++, 1);
        // Exit has no member handler; it is connected on its own below.
        if (b.handler) connect(*b.field, &QPushButton::clicked, this, b.handler);
    }
    connect(btnExit, &QPushButton::clicked, this, [this] {
        // Inside an MDI area the window closes through its frame so the frame goes too; standing
        // alone, it closes itself.
        if (QMdiSubWindow* frame = Frame()) frame->close();
        else close();
    });
    auto* findRow = new QHBoxLayout;
    edtFind = new QLineEdit(top);
    btnFind = new QPushButton("&Find", top);
    btnAgain = new QPushButton("&Again", top);
    // Again stays disabled until a search has found something, because it searches on from
    // FindPos.
    btnAgain->setEnabled(false);
    findRow->addWidget(edtFind, 1);
    findRow->addWidget(btnFind);
    findRow->addWidget(btnAgain);
    topLayout->addLayout(findRow, 10, 0);
    // A large log loads while the window stays live, with its progress and a Cancel.
    LoadRow = new QWidget(top);
    auto* loadLayout = new QHBoxLayout(LoadRow);
    loadLayout->setContentsMargins(0, 0, 0, 0);
    LoadProgress = new QProgressBar(LoadRow);
    // The bar runs from 0 to 1000, and the loader's progress values are set on it directly.
    LoadProgress->setRange(0, 1000);
    LoadProgress->setFormat("Reading the log... %p%");
    btnCancelLoad = new QPushButton("Cancel", LoadRow);
    loadLayout->addWidget(LoadProgress, 1);
    loadLayout->addWidget(btnCancelLoad);
    LoadRow->hide();
    topLayout->addWidget(LoadRow, 11, 0, 1, 2);
    connect(btnCancelLoad, &QPushButton::clicked, this, [this] {
        // CancelLoad returns only after the loader thread has ended, and Show never runs for the
        // dropped text.
        CancelLoad();
        SetPanelText(0, "Loading cancelled: the window shows what it showed before.");
    });
    connect(btnFind, &QPushButton::clicked, this, &TErrorBrowse::btnFindClick);
    connect(btnAgain, &QPushButton::clicked, this, &TErrorBrowse::btnAgainClick);
    PanelLayout()->addWidget(top, 1);

    auto* bottom = new QWidget(Panel());
    auto* grid = new QHBoxLayout(bottom);
    auto* selected = new QGroupBox("Selected", bottom);
    auto* selectedLayout = new QGridLayout(selected);
    const char* labels[] = {"Error", "Axis", "Reason", "Line", "Controller Status"};
    QLineEdit** fields[] = {&tbErrCode, &tbErrAxis, &tbReasonCode, &tbErrLine, &tbCtrlStat};
    // Five labelled boxes for the selected error's code, axis, reason, line and controller status.
    for (int i = 0; i < 5; ++i) {
        selectedLayout->addWidget(new QLabel(labels[i], selected), i, 0);
        *fields[i] = Box(selected);
        selectedLayout->addWidget(*fields[i], i, 1);
    }
    grid->addWidget(selected);
    auto* rowNames = new QWidget(bottom);
    auto* rowLayout = new QVBoxLayout(rowNames);
    rowLayout->addSpacing(18);
    for (const char* name : {"Axis Status", "Hardware Status", "Position", "Position Error", "Encoder Position"})
        rowLayout->addWidget(new QLabel(name, rowNames));
    grid->addWidget(rowNames);
    const char* captions[] = {"Axis T", "Axit R", "Axis Z", "Axis K", "Axis 5"};
    // Five axis columns of five boxes each. tbAx[g][r] is column g, with r in the order of the row
    // names above: status, hardware status, position, position error, encoder position.
    for (int g = 0; g < 5; ++g) {
        grpAxis[g] = new QGroupBox(captions[g], bottom);
        auto* column = new QVBoxLayout(grpAxis[g]);
        for (int r = 0; r < 5; ++r) {
            tbAx[g][r] = Box(grpAxis[g]);
            column->addWidget(tbAx[g][r]);
        }
        grid->addWidget(grpAxis[g]);
    }
    // The fifth column shows only for a log with five axes; FindErrors sets it and the fourth.
    grpAxis[4]->hide();
    PanelLayout()->addWidget(bottom);
    // 665 by 525 is the width WidthForAxes gives five axes and the height LeastHeight gives, grown
    // if the layout needs more.
    resize(QSize(665, 525).expandedTo(minimumSizeHint()));
    KeepButtonMnemonics();
}

namespace {

// Memory freed by a large log goes back to the system at once: the allocator keeps freed
// blocks of its heaps (and of the loading thread's) for reuse otherwise.
void GiveMemoryBack() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

TErrorBrowse::~TErrorBrowse() {
    // The loader is stopped and joined first, because destroying a std::thread that is still
    // joinable ends the program. The log and the view text are then dropped before the freed
    // memory is given back.
    CancelLoad();
    Log = TErrorLog();
    redBrowser->Clear();
    GiveMemoryBack();
}

void TErrorBrowse::ReadContent(QIODevice& in) {
    // Straight into the text's own memory: a log of many megabytes is held once.
    std::string bytes;
    // A random-access device of known size is read straight into the string, which is then cut to
    // what read returned; a failed read (-1) leaves it empty. Sequential devices, or a size of
    // zero, fall back to readAll, which copies once more.
    if (const qint64 size = in.size(); size > 0 && !in.isSequential()) {
        bytes.resize(size_t(size));
        bytes.resize(size_t(std::max<qint64>(0, in.read(bytes.data(), size))));
    } else {
        const QByteArray all = in.readAll();
        bytes.assign(all.constData(), size_t(all.size()));
    }
    // std::exchange takes the pending continuation and clears AfterText, so it runs for this text
    // only; with none, SetText uses its default.
    SetText(std::move(bytes), std::exchange(AfterText, nullptr));
}

void TErrorBrowse::SetText(std::string received, std::function<void()> then) {
    CancelLoad();  // a log still loading gives way to this one
    // The default continuation: FindErrors sets up the axis columns and shows the error the parse
    // made current.
    if (!then) then = [this] { FindErrors(); };
    // Below BackgroundLoadBytes (4 MiB unless changed), the log is prepared on this thread and the
    // continuation runs before returning.
    if (received.size() < BackgroundLoadBytes) {
        Show(PrepareLog(std::move(received)));
        then();
        return;
    }
    // A large log is read on a thread of its own; the window shows it when it is whole.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    LoadCancel = cancel;
    LoadProgress->setValue(0);
    LoadRow->show();
    // The window may close while the thread works; the QPointer is null then, and the posted
    // callbacks skip it.
    const QPointer<TErrorBrowse> self(this);
    Loader = std::thread([self, cancel, bytes = std::move(received), then = std::move(then)]() mutable {
        auto prepared = std::make_shared<PreparedLog>(PrepareLog(std::move(bytes), cancel.get(), [self](int done) {
            // Widgets may be touched only on the GUI thread, so each progress value is posted to
            // the application object's event loop.
            QMetaObject::invokeMethod(qApp, [self, done] {
                if (self) self->LoadProgress->setValue(done);
            }, Qt::QueuedConnection);
        }));
        // Completion is posted to the GUI thread as well. It is dropped if the window is gone, if
        // the load was cancelled, or if PrepareLog stopped early.
        QMetaObject::invokeMethod(qApp, [self, cancel, prepared, then = std::move(then)] {
            if (!self || *cancel || prepared->Cancelled) return;
            // The thread posted this just before returning, so join waits at most for it to
            // finish. Clearing LoadCancel makes IsLoading false before the continuation runs.
            self->Loader.join();
            self->LoadCancel.reset();
            self->LoadRow->hide();
            self->Show(std::move(*prepared));
            then();
        }, Qt::QueuedConnection);
    });
}

// LoadCancel is set only while a background load runs, from its start until its completion or
// CancelLoad.
bool TErrorBrowse::IsLoading() const { return LoadCancel != nullptr; }

void TErrorBrowse::CancelLoad() {
    // Sets the flag the loader checks, then blocks until the thread ends. With no load running,
    // nothing is joined and the row is only hidden.
    if (LoadCancel) *LoadCancel = true;
    if (Loader.joinable()) Loader.join();
    LoadCancel.reset();
    LoadRow->hide();
}

void TErrorBrowse::Show(PreparedLog&& prepared) {
    // Measured on the text being replaced, so memory goes back to the system only when a large log
    // was dropped.
    const bool large = redBrowser->Text().size() >= BackgroundLoadBytes;
    Log = std::move(prepared.Log);
    redBrowser->SetText(std::move(prepared.Text), std::move(prepared.Starts));
    if (large) GiveMemoryBack();  // the log shown before
}

void TErrorBrowse::Load(const std::string& fileName, QString title) {
    SetKindTag(ktErrorBrowser);
    // Without a title, the window is titled "Host: " followed by the path, decoded in the local
    // 8-bit encoding.
    if (title.isEmpty()) title = "Host: " + QString::fromLocal8Bit(fileName.c_str());
    // Stored for ReadContent to pick up with the next text it reads. TakeSizeOfAxes resizes the
    // window to fit this log's columns before FormResize sets its minimum.
    AfterText = [this, title] {
        FindErrors();
        TakeSizeOfAxes();
        FormResize();
        setWindowTitle(title);
    };
    // When the file cannot be loaded, the continuation is dropped so that it cannot attach to a
    // later read. Otherwise the title is shown at once, while a large log is still loading.
    if (!LoadFromFile(fileName)) AfterText = nullptr;
    else setWindowTitle(title);  // also while a large log is still being read
}

void TErrorBrowse::LoadString(const std::string& text, const std::string& title) {
    SetKindTag(ktErrorBrowser);
    // The text is copied, because SetText takes its own string. The continuation sizes the window
    // as Load's does and shows title as Latin-1.
    SetText(text, [this, title] {
        FindErrors();
        TakeSizeOfAxes();
        FormResize();
        setWindowTitle(Latin1(title));
    });
}

void TErrorBrowse::OpenFromTarget(TConnectionObject* connection, const std::string& targetName, int64_t size) {
    TMDIChild::OpenFromTarget(connection, targetName, size);
    // The target file is fetched to a temporary copy, then loaded like a host file, titled with
    // the target name, and marked unmodified.
    FetchFromTarget(connection, targetName, size, TempDir() + "~upload.log", [this, targetName](const std::string& copy) {
        Load(copy, "Target: " + QString::fromLocal8Bit(targetName.c_str()));
        Modified = false;
        return true;
    });
}

void TErrorBrowse::FindErrors() {
    // The parse itself ran when the text was set; here the window follows it.
    const int count = Log.AxisCount;
    // Only counts of 3 to 5 are acted on: the fourth and fifth groups show as the count reaches
    // them, and the first three always stay. Any other count leaves visibility and captions as
    // they were.
    if (count >= 3 && count <= 5) {
        grpAxis[3]->setVisible(count >= 4);
        grpAxis[4]->setVisible(count >= 5);
    }
    // Without an axis-status line the groups keep the captions they have.
    if (count >= 3 && count <= 5)
        for (int g = 0; g < 5; ++g) grpAxis[g]->setTitle(QString::fromStdString(Log.GroupCaption[g]));
    // Log.Current is negative when the parse found no errors; the navigation buttons are then
    // disabled and the boxes keep their old values.
    const bool any = Log.Current >= 0;
    for (QPushButton* b : {btnFirst, btnHere, btnNext, btnPrev, btnLast, btnShow}) b->setEnabled(any);
    if (any) DisplayError(Log.Current);
}

void TErrorBrowse::DisplayError(int index) {
    // Indexes outside Log.Errors are ignored, so callers need not check them.
    if (index < 0 || index >= int(Log.Errors.size())) return;
    const ErrorInfo& e = Log.Errors[size_t(index)];
    SetPanelWidth(0, 150);
    SetPanelWidth(1, 300);
    std::string panel1;
    // Panel 0 and the tool tips of the code and reason boxes all get the error code's explanation,
    // which depends on both EC and RC.
    tbErrCode->setText(QString::number(e.EC));
    const QString ecText = Latin1(ErrorTextEc(e.EC, e.RC));
    SetPanelText(0, ecText);
    tbErrCode->setToolTip(ecText);
    tbReasonCode->setToolTip(ecText);
    tbErrAxis->setText(QString::fromStdString(ErrorAxisText(e.EA)));
    // The reason as upper-case hex of its unsigned 32-bit value, as in the text report.
    tbReasonCode->setText(QString::number(uint32_t(e.RC), 16).toUpper());
    tbErrLine->setText(QString::number(e.EL));
    tbCtrlStat->setText(QString::fromStdString(Hex8(e.CtrlStat)));
    tbCtrlStat->setToolTip(e.Board == 628 ? QString::fromStdString(ErrorText628(e.CtrlStat)) : QString());
    for (int n = 0; n < 5; ++n) {
        const int32_t sta = ErrorInfo::At(e.Sta, n);
        tbAx[n][0]->setText(QString::fromStdString(Hex8(sta)));
        tbAx[n][0]->setToolTip(QString::fromStdString(ErrorTextSta(sta)));
    }
    for (int n = 0; n < 5; ++n) {
        const int32_t hws = ErrorInfo::At(e.Hws, n);
        const std::string text = ErrorTextHws(hws);
        tbAx[n][1]->setText(QString::fromStdString(Hex8(hws)));
        tbAx[n][1]->setToolTip(QString::fromStdString(text));
        // Panel 1 collects the hardware explanations of all five columns, leaving out any that
        // reads exactly "Stopped"; each is followed by a space.
        if (text != "Stopped") panel1 += text + " ";
    }
    SetPanelText(1, QString::fromStdString(panel1));
    // Every line names its axis as its group does; a status without an explanation says so.
    auto explained = [](const QString& text) { return text.isEmpty() ? std::string("-") : text.toStdString(); };
    // ShowErrorText is rebuilt from the tool tips just set, with CRLF line ends. Per axis, only
    // the hardware-status explanation appears.
    ShowErrorText = "Controller:\r\n" + explained(tbCtrlStat->toolTip());
    // The axis lines follow AxisCount when it is 3 to 5, and cover 3 axes otherwise.
    const int columns = Log.AxisCount >= 3 && Log.AxisCount <= 5 ? Log.AxisCount : 3;
    for (int n = 0; n < columns; ++n) {
        std::string axis = Log.GroupCaption[n];
        // A caption "Axis Z" is written as "Z: ...", and a caption without that prefix stays
        // whole.
        if (axis.rfind("Axis ", 0) == 0) axis.erase(0, 5);
        ShowErrorText += "\r\n" + axis + ": " + explained(tbAx[n][1]->toolTip());
    }
    // The boxes of all five columns are filled, hidden ones included.
    for (int n = 0; n < 5; ++n) {
        tbAx[n][2]->setText(QString::number(ErrorInfo::At(e.Pos, n)));
        tbAx[n][3]->setText(QString::number(ErrorInfo::At(e.Err, n)));
        tbAx[n][4]->setText(QString::number(ErrorInfo::At(e.Enc, n)));
    }
    // Show the block's first line, then highlight the whole block.
    Select(e.StartPos, e.StartPos + 1);
    // The first call scrolls the block's start into view; the second extends the selection over
    // the block. std::max keeps the end from coming before the start, which gives an empty
    // selection there.
    Select(e.StartPos, std::max(e.EndPos, e.StartPos));
}

int TErrorBrowse::BoxPosition(int32_t offset) const {
    const std::vector<int32_t>& starts = Log.LineStarts;
    // With no line table, every offset maps to position 0.
    if (starts.empty()) return 0;
    // upper_bound finds the first line that starts after offset; the line before it holds offset.
    const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    const size_t line = size_t(std::max<long>(0, long(it - starts.begin()) - 1));
    // The line's length without its two-byte line end; the last line ends at TextLength.
    const int32_t lineLength = (line + 1 < starts.size() ? starts[line + 1] : Log.TextLength) - starts[line] - 2;
    // An offset on the line's \r or \n is clamped to the line's end, which the box shows as a
    // single column.
    const int32_t within = std::min(offset - starts[line], lineLength);
    return int(starts[line] - int32_t(line) + within);
}

int32_t TErrorBrowse::TextOffset(int position) const {
    const std::vector<int32_t>& starts = Log.LineStarts;
    if (starts.empty()) return 0;
    // Line i starts in the box at starts[i] - i.
    size_t low = 0, high = starts.size();
    // Binary search for the last line whose box start (starts[i] - i) is at or before position;
    // box starts rise with the line index.
    while (high - low > 1) {
        const size_t mid = (low + high) / 2;
        if (starts[mid] - int32_t(mid) <= position) low = mid;
        else high = mid;
    }
    return starts[low] + (position - (starts[low] - int32_t(low)));
}

void TErrorBrowse::Select(int32_t from, int32_t to) {
    // Focus comes first, because the view draws its caret only while focused.
    redBrowser->setFocus();
    redBrowser->Select(BoxPosition(from), BoxPosition(to));
}

void TErrorBrowse::btnShowClick() { ShowMessage(ShowErrorText); }

void TErrorBrowse::btnFirstClick() {
    if (Log.Current < 0) return;
    Log.Current = 0;
    DisplayError(Log.Current);
}

void TErrorBrowse::btnPrevClick() {
    // At the first error, Previous stays there and shows it again; with no errors, nothing
    // happens.
    if (Log.Current > 0) --Log.Current;
    if (Log.Current >= 0) DisplayError(Log.Current);
}

void TErrorBrowse::btnNextClick() {
    if (Log.Current < 0) return;
    // Next stops at the last error and shows it again.
    if (Log.Current < int(Log.Errors.size()) - 1) ++Log.Current;
    DisplayError(Log.Current);
}

void TErrorBrowse::btnLastClick() {
    if (Log.Current < 0) return;
    Log.Current = int(Log.Errors.size()) - 1;
    DisplayError(Log.Current);
}

void TErrorBrowse::btnHereClick() {
    // The start of the view's selection, turned into a parser offset.
    const int32_t caret = TextOffset(redBrowser->SelectionStart());
    for (size_t i = 0; i < Log.Errors.size(); ++i) {
        // The first error in Log.Errors whose block ends past the caret: the block that holds it,
        // or the next one. Past the last block, nothing changes.
        if (Log.Errors[i].EndPos > caret) {
            Log.Current = int(i);
            DisplayError(Log.Current);
            return;
        }
    }
}

void TErrorBrowse::Search(int32_t from) {
    // The search string is turned into Latin-1 bytes to match the view's one byte per character.
    const std::string what = edtFind->text().toLatin1().toStdString();
    // In the text as shown, without regard to (ASCII) case.
    const std::string& text = redBrowser->Text();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // from is a parser offset: a negative value counts as 0, and a start past the end counts as
    // the end.
    const auto start = text.begin() + std::min<ptrdiff_t>(BoxPosition(std::max(0, from)), ptrdiff_t(text.size()));
    const auto found = what.empty() ? text.end()
                                    : std::search(start, text.end(), what.begin(), what.end(),
                                                  [&lower](char a, char b) { return lower(a) == lower(b); });
    // A match found in the box is turned back into a parser offset; a match at or beyond
    // TextLength counts as not found.
    const size_t at = found == text.end() ? std::string::npos : size_t(TextOffset(int(found - text.begin())));
    if (at == std::string::npos || int32_t(at) >= Log.TextLength) {
        // Not found resets FindPos and disables Again; an empty search string fails quietly,
        // without the message.
        FindPos = 0;
        btnAgain->setEnabled(false);
        if (!what.empty())
            Prompts().Message(MsgKind::Information, "Search string '" + edtFind->text().toStdString() + "' not found.");
        return;
    }
    FindPos = int32_t(at);
    // FindPos keeps this match's parser offset, and Again searches from one past it, so
    // overlapping matches are found too.
    Select(FindPos, FindPos + int32_t(what.size()));
    btnAgain->setEnabled(true);
}

void TErrorBrowse::btnFindClick() { Search(0); }
void TErrorBrowse::btnAgainClick() { Search(FindPos + 1); }

void TErrorBrowse::btnOpenClick() {
    // Cancelled or unreadable: the window keeps what it shows.
    const QString file = AskOpenFile(this);
    if (file.isEmpty()) return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        Prompts().Message(MsgKind::Error, "Cannot open file " + file.toStdString() + ": " + in.errorString().toStdString());
        return;
    }
    // Set only once the file is open, so a failed open leaves AfterText as it was. Unlike Load,
    // this does not call TakeSizeOfAxes, so the window can only grow.
    AfterText = [this, file] {
        FindErrors();
        FormResize();  // wide enough for the columns of this log
        setWindowTitle("Host: " + file);
    };
    ReadContent(in);
}

void TErrorBrowse::btnPasteClick() {
    // The title is set at once, ahead of the text; the continuation does not set it again.
    setWindowTitle("Clipboard");
    const QString text = QApplication::clipboard()->text();
    // The clipboard text is turned into Latin-1 bytes for the view.
    SetText(text.toLatin1().toStdString(), [this] {
        FindErrors();
        FormResize();
    });
}

void TErrorBrowse::mncEditCopyClick() { redBrowser->Copy(); }

int TErrorBrowse::WidthForAxes() const {
    // The designed width of the columns shown, wider where the labels and boxes need more
    // at the font in use.
    const int designed = Log.AxisCount == 3 ? 495 : Log.AxisCount == 4 ? 575 : 665;
    return std::max(designed, minimumSizeHint().width());
}

int TErrorBrowse::LeastHeight() const { return std::max(525, minimumSizeHint().height()); }

void TErrorBrowse::TakeSizeOfAxes() {
    // A window that shows a new text takes the size that fits its axis columns.
    if (QMdiSubWindow* frame = Frame()) {
        // Inside an MDI frame, the frame's border is added, so the child's contents get exactly
        // this size. Unlike FormResize, this can also shrink the window.
        const QSize border = frame->size() - size();
        frame->resize(QSize(WidthForAxes(), LeastHeight()) + border);
    } else {
        resize(WidthForAxes(), LeastHeight());
    }
}

bool TErrorBrowse::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+C and Ctrl+V work in the text as its context menu says, ahead of the main
    // window's Copy and Paste.
    if (watched == redBrowser && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // ShortcutOverride is accepted so that the application's own Ctrl+C or Ctrl+V shortcut
        // does not fire and the key comes as a KeyPress. The action runs only on that KeyPress,
        // once per press.
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Control, so Ctrl+Shift+C falls through.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_C || key->key() == Qt::Key_V)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (key->key() == Qt::Key_C) mncEditCopyClick();
                else btnPasteClick();
            }
            // Returning true keeps the view's own key handling from acting on the key as well.
            return true;
        }
    }
    return TMDIChild::eventFilter(watched, event);
}

void TErrorBrowse::FormResize() {
    // Never narrower than the columns shown nor than what the labels and boxes need.
    const int minWidth = WidthForAxes();
    // With three or more axes, the minimum width is the axes' width; otherwise it is 495, or more
    // if the layout needs it. Example: AxisCount 0 gives a minimum of 495, yet the resize below
    // still grows the window to WidthForAxes, 665 or more.
    const QSize least(Log.AxisCount >= 3 ? minWidth : std::max(495, minimumSizeHint().width()), LeastHeight());
    if (QMdiSubWindow* frame = Frame()) {
        const QSize border = frame->size() - size();
        frame->setMinimumSize(least + border);
        // Only grows the frame; a frame that is already wider keeps its width.
        frame->resize(frame->size().expandedTo(QSize(minWidth, least.height()) + border));
    } else {
        resize(size().expandedTo(QSize(minWidth, least.height())));
    }
}

}  // namespace orbiqa
