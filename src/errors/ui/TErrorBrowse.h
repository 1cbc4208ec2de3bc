// The error browser: a controller's error log as text, its error blocks stepped through, and
// the numbers of the selected error in a grid of boxes that explain themselves in their hints.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "errors/ErrorLog.h"
#include "shell/Capabilities.h"
#include "shell/TMDIChild.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orbiqa {

class TErrorBrowse : public TMDIChild, public ICanShowText {
    Q_OBJECT
public:
    explicit TErrorBrowse(QWidget* parent = nullptr);

    void Load(const std::string& fileName);
    void OpenHostFile(const std::string& path) override { Load(path); }
    void LoadString(const std::string& text, const std::string& title) override;
    // Fetches an error log from the controller's disk and shows it.
    void OpenFromTarget(TConnectionObject* connection, const std::string& targetName, int64_t size) override;
    void FindErrors();
    void DisplayError(int index);
    void FormResize();

    void btnOpenClick();
    void btnPasteClick();
    void btnShowClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnHereClick();
    void btnNextClick();
    void btnLastClick();
    void btnFindClick();
    void btnAgainClick();
    void mncEditCopyClick();

    // Parser offsets (line ends count two) and positions in the text box (they count one).
    int BoxPosition(int32_t offset) const;
    int32_t TextOffset(int position) const;

    TErrorLog Log;
    int32_t FindPos = 0;
    std::string ShowErrorText;
    // The text as the parser counts it: lines joined by CR LF.
    std::string Text;

    QPlainTextEdit* redBrowser;
    QPushButton *btnOpen, *btnPaste, *btnShow, *btnFirst, *btnPrev, *btnHere, *btnNext, *btnLast, *btnExit;
    QLineEdit* edtFind;
    QPushButton *btnFind, *btnAgain;
    QLineEdit *tbErrCode, *tbErrAxis, *tbReasonCode, *tbErrLine, *tbCtrlStat;
    QGroupBox* grpAxis[5];
    // Per column: status, hardware status, position, position error, encoder position.
    QLineEdit* tbAx[5][5];

    // Shows a message (the summary of Show Error); tests replace it.
    static void (*ShowMessage)(const std::string& text);
    // Picks a file for Open; tests replace it.
    static QString (*AskOpenFile)(QWidget* parent);

protected:
    void ReadContent(QIODevice& in) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int WidthForAxes() const;
    int LeastHeight() const;
    void TakeSizeOfAxes();
    void SetText(const std::string& received);
    void Select(int32_t from, int32_t to);
    void Search(int32_t from);
    std::string Lower;  // Text in lower case, for Find
};

}  // namespace orbiqa
