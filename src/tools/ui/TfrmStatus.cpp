/*
 * Shows a 16-bit status word as lamps on two tab pages, robot and prealigner, each built the same
 * way by BuildPage. A one-second timer, the Update buttons and connection changes all lead to
 * ReadWord. ReadWord reads the word on the connection's line thread through RunOnLine and handles
 * the result back in the window. The firmware variant picks the page, which is brought to the
 * front and painted; a failed read resets both pages. Each page keeps its last word, so Paint can
 * mark the bits that changed since the previous read.
 */
#include "tools/ui/TfrmStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "connections/Preferences.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "tools/StatusWord.h"

#include <memory>

namespace orbiqa {

namespace {

constexpr int RowPitch = 20;

// Example: bit 10 gives the mask 1u<<10 = 0x400, padded to "0400", so the text reads "Bit 10
// (0x0400): " followed by the bit's meaning.
QString Tip(bool robot, int bit) {
    const QString mask = QString::number(1u << bit, 16).toUpper().rightJustified(4, '0');
    return QString("Bit %1 (0x%2): %3").arg(bit).arg(mask).arg(StatusBitMeaning(robot, bit));
}

}  // namespace

const QColor TfrmStatus::SetColor(255, 0, 0);
const QColor TfrmStatus::ClearColor(0, 128, 0);
const QColor TfrmStatus::UnknownColor(128, 128, 128);

// A lamp stays grey until a word has been read for its page.
TStatusLamp::TStatusLamp(QWidget* parent) : QWidget(parent), Fill(TfrmStatus::UnknownColor) {
    setFixedSize(17, 17);
}

void TStatusLamp::SetColor(const QColor& color) {
    // Skipping an unchanged colour avoids repainting all 16 lamps on every timer read when nothing
    // changed.
    if (color == Fill) return;
    Fill = color;
    update();
}

void TStatusLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Fill);
    // The half-pixel inset keeps the antialiased one-pixel outline inside the 17 by 17 widget.
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

TfrmStatus::TfrmStatus(QWidget* parent) : TBaseConnectionForm(ktStatus, parent) {
    setWindowTitle("Status");
    pnlStatus = new QWidget(Content);
    pnlStatus->setObjectName("pnlStatus");
    auto* contentLayout = new QVBoxLayout(Content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(pnlStatus);
    auto* panelLayout = new QVBoxLayout(pnlStatus);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(pnlStatus);
    PageControl1->setObjectName("PageControl1");
    panelLayout->addWidget(PageControl1);
    BuildPage(RobotPage, true, "Robot", "Robot");
    BuildPage(PrealignerPage, false, "Prealigner", "Prealigner");
    PageControl1->setCurrentWidget(RobotPage.Sheet);

    FillConnections();
    cbConnections->setFocusPolicy(Qt::NoFocus);  // out of the tab order

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TfrmStatus::Timer1Timer);
    Timer1.start();

    // The window always fits its panel exactly.
    ensurePolished();
    // Polishing first lets the style's fonts and margins count in sizeHint. Without it, the fixed
    // size could be computed from unstyled metrics.
    setFixedSize(sizeHint());
}

TfrmStatus::~TfrmStatus() = default;

void TfrmStatus::BuildPage(Page& page, bool robot, const char* name, const char* caption) {
    page.Sheet = new QWidget(PageControl1);
    page.Sheet->setObjectName(name);
    PageControl1->addTab(page.Sheet, caption);
    auto* grid = new QGridLayout(page.Sheet);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    // The prefix keeps the two pages' object names apart, for example "shape_bit3" on the robot
    // page and "shape_p_bit3" on the prealigner page.
    const QString prefix = robot ? "" : "p_";
    for (int bit = 0; bit < 16; ++bit) {
        auto* lamp = new TStatusLamp(page.Sheet);
        lamp->setObjectName("shape_" + prefix + "bit" + QString::number(bit));
        auto* text = new QLabel(StatusBitText(robot, bit), page.Sheet);
        text->setObjectName("lbl_" + prefix + "bit" + QString::number(bit));
        text->setFixedHeight(RowPitch);
        // Room for the text in bold, as a bit that just changed shows it.
        QFont bold = text->font();
        bold.setBold(true);
        // The label's width is measured in the bold font, plus 4 pixels, so turning bold later
        // does not clip the text.
        text->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(text->text()) + 4);
        for (QWidget* w : {static_cast<QWidget*>(lamp), static_cast<QWidget*>(text)})
            w->setToolTip(Tip(robot, bit));
        // Bit n goes in grid row n, so bit 0 is the top row, with the lamp in column 0 and the
        // text in column 1.
        grid->addWidget(lamp, bit, 0);
        grid->addWidget(text, bit, 1);
        page.Shape[bit] = lamp;
        page.Text[bit] = text;
    }
    page.Hex = new QLabel("0x0000", page.Sheet);
    page.Hex->setObjectName(robot ? "lblHexStatus" : "lblHexStatus_p");
    QFont bold = page.Hex->font();
    bold.setBold(true);
    page.Hex->setFont(bold);
    page.Continuous = new QCheckBox("Continuous", page.Sheet);
    page.Continuous->setObjectName(robot ? "cbUpdate" : "cbUpdate_p");
    page.Update = new QPushButton("Update", page.Sheet);
    page.Update->setObjectName(robot ? "btnUpdate" : "btnUpdate_p");
    // Both pages' Update buttons call the same slot, whichever page is in front.
    connect(page.Update, &QPushButton::clicked, this, &TfrmStatus::btnUpdateClick);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(page.Hex);
    bottom->addStretch(1);
    bottom->addWidget(page.Continuous);
    bottom->addWidget(page.Update);
    // Row 16 stays empty as an 8-pixel gap, and the bottom controls take row 17 across both
    // columns.
    grid->setRowMinimumHeight(16, 8);
    grid->addLayout(bottom, 17, 0, 1, 2);
    grid->setColumnStretch(1, 1);
}

void TfrmStatus::FormShow() {
    FillConnections();
    cbConnections->setCurrentIndex(0);
    // If the start connection's name is not in the list, findText gives -1 and the combo is left
    // with no selection.
    SelectConnectionByName(StartConnection());
    // A connection flagged NoReply is replaced by the first entry in the list.
    if (Connection() && Connection()->NoReply) {
        cbConnections->setCurrentIndex(0);
        cbConnectionsChange();
    }
    SetCaption();
}

void TfrmStatus::SelectConnectionByName(const std::string& name) {
    cbConnections->setCurrentIndex(cbConnections->findText(QString::fromStdString(name)));
    cbConnectionsChange();
}

void TfrmStatus::SetCaption() {
    setWindowTitle("Status: " + cbConnections->currentText());
}

void TfrmStatus::Timer1Timer() {
    // Either page's "Continuous" box keeps the word fresh: a technician watching a
    // prealigner ticks the box on the page in front of him, and that box should work.
    if (RobotPage.Continuous->isChecked() || PrealignerPage.Continuous->isChecked()) UpdateStatus();
}

void TfrmStatus::ConnectionChanged() {
    // The base class handles the change first; only then is the new target read.
    TBaseConnectionForm::ConnectionChanged();
    // A target chosen before it answered its identification is asked again now, so that a
    // KORVEXIA controller shows its word from the start.
    ReadWord(true);
}

void TfrmStatus::ShowNoWord(Page& page) {
    for (int bit = 0; bit < 16; ++bit) {
        page.Shape[bit]->SetColor(UnknownColor);
        QFont font = page.Text[bit]->font();
        font.setBold(false);
        page.Text[bit]->setFont(font);
        // Comparing page.Sheet against the robot page's sheet picks which set of bit meanings the
        // tooltips use.
        page.Shape[bit]->setToolTip(Tip(page.Sheet == RobotPage.Sheet, bit));
        page.Text[bit]->setToolTip(page.Shape[bit]->toolTip());
    }
    page.Hex->setText("no status word");
    // Dropping the last word means the next word read is painted with no bits marked as changed.
    page.LastWord.reset();
}

void TfrmStatus::UpdateStatus() { ReadWord(false); }

void TfrmStatus::ReadWord(bool identify) {
    if (!Connection()) {
        // With no connection, both pages go grey and no read is queued.
        ShowNoWord(RobotPage);
        ShowNoWord(PrealignerPage);
        return;
    }
    // The word is read on the line thread; a read under way already brings a fresh one.
    if (IsLineRunning() && !identify) return;
    struct Read {
        bool Got = false;
        bool Robot = false;
        uint16_t Word = 0;
    };
    // The result is shared because the work fills it on the line thread, and the done callback
    // reads it later in the window.
    auto read = std::make_shared<Read>();
    RunOnLine(
        [identify, read](TConnectionObject& c) {
            // Identification is asked for only when the link is open and the target kind is still
            // unknown.
            if (identify && c.IsOpen() && c.TargetKind == tkNone) c.Identify();
            read->Got = ReadStatusWord(c, read->Word);
            // Only firmware variant 2 counts as a robot; any other variant paints the prealigner
            // page.
            read->Robot = c.FirmwareVariant == 2;
        },
        [this, read] {
            if (!read->Got) {
                // Only KORVEXIA controllers have the word: another target shows none, never
                // the word of the one before.
                ShowNoWord(RobotPage);
                ShowNoWord(PrealignerPage);
                return;
            }
            Page& page = read->Robot ? RobotPage : PrealignerPage;
            // Each successful read brings its page to the front, even if the other tab was
            // showing.
            PageControl1->setCurrentWidget(page.Sheet);
            Paint(page, read->Robot, read->Word);
        },
        false);  // only looking: closing the window cancels it without a question
}

void TfrmStatus::Paint(Page& page, bool robot, uint16_t word) {
    // Example: last word 0x0005 and new word 0x0004 give changed = 0x0001, so only bit 0 turns
    // bold. With no last word, nothing is marked.
    const uint16_t changed = page.LastWord ? uint16_t(*page.LastWord ^ word) : 0;
    for (int bit = 0; bit < 16; ++bit) {
        const bool set = word & (1u << bit);
        page.Shape[bit]->SetColor(set ? SetColor : ClearColor);
        QFont font = page.Text[bit]->font();
        font.setBold(changed & (1u << bit));
        page.Text[bit]->setFont(font);
        QString tip = Tip(robot, bit) + (set ? "\nSet" : "\nClear");
        if (changed & (1u << bit)) tip += " (changed at the last read)";
        page.Shape[bit]->setToolTip(tip);
        page.Text[bit]->setToolTip(tip);
    }
    page.Hex->setText(QString::fromStdString(StatusWordText(word)));
    // The word is stored after painting, so the next read compares against it.
    page.LastWord = word;
}

}  // namespace orbiqa
