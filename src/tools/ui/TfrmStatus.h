// The status panel: the target's 16-bit status word ("STA_") bit by bit, on the "Robot" page
// for a robot and on the "Prealigner" page for any other target, read on Update, when a
// connection is chosen and every second while "Continuous" is ticked. Each bit's meaning is
// its tool tip, and the bits that changed at the last read stand out until the next one.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/TBaseConnectionForm.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace orbiqa {

// The circle of one bit.
class TStatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit TStatusLamp(QWidget* parent = nullptr);
    void SetColor(const QColor& color);
    QColor Color() const { return Fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Fill;
};

class TfrmStatus : public TBaseConnectionForm {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);
    ~TfrmStatus() override;

    void FormShow() override;
    void SetCaption() override;
    // A new target: its word is read at once, or the pages say there is none.
    void ConnectionChanged() override;
    // Reads the word and paints the page of the target's kind.
    void UpdateStatus();
    // Reads the word on the line thread (identifying a target not identified yet first, when
    // asked) and paints it when it is in.
    void ReadWord(bool identify);
    void SelectConnectionByName(const std::string& name);
    void Timer1Timer();
    void btnUpdateClick() { UpdateStatus(); }

    static const QColor SetColor, ClearColor, UnknownColor;

    // One page's controls.
    struct Page {
        QWidget* Sheet = nullptr;
        TStatusLamp* Shape[16] = {};
        QLabel* Text[16] = {};
        QLabel* Hex = nullptr;
        QCheckBox* Continuous = nullptr;
        QPushButton* Update = nullptr;
        std::optional<uint16_t> LastWord;  // the word of the previous read on this page
    };
    Page RobotPage, PrealignerPage;

    QWidget* pnlStatus;
    QTabWidget* PageControl1;
    QTimer Timer1;

private:
    void BuildPage(Page& page, bool robot, const char* name, const char* caption);
    void Paint(Page& page, bool robot, uint16_t word);
    // Neither lamp lit, "no status word": nothing of another target stays on show.
    void ShowNoWord(Page& page);
};

}  // namespace orbiqa
