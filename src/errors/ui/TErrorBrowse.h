// The error browser: a controller's error log as text, its error blocks stepped through, and
// the numbers of the selected error in a grid of boxes that explain themselves in their hints.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "errors/ErrorLog.h"
#include "errors/ui/TLogView.h"
#include "shell/Capabilities.h"
#include "shell/TMDIChild.h"

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orbiqa {

class TErrorBrowse : public TMDIChild, public ICanShowText {
    Q_OBJECT
public:
    explicit TErrorBrowse(QWidget* parent = nullptr);
    ~TErrorBrowse() override;

    // Shows a log file, under title ("Host: " and the file's name when empty).
    void Load(const std::string& fileName, QString title = {});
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

    TLogView* redBrowser;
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
    // A log this large is read on a thread of its own, with progress and Cancel.
    static inline size_t BackgroundLoadBytes = 4 << 20;
    // A large log is being read.
    bool IsLoading() const;
    QPushButton* btnCancelLoad;

protected:
    void ReadContent(QIODevice& in) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int WidthForAxes() const;
    int LeastHeight() const;
    void TakeSizeOfAxes();
    // Shows a log's bytes, then runs then (by default: the first error shown) once it is read.
    void SetText(std::string received, std::function<void()> then = {});
    void Show(PreparedLog&& prepared);
    void CancelLoad();
    void Select(int32_t from, int32_t to);
    void Search(int32_t from);

    std::function<void()> AfterText;  // what follows the next text read by ReadContent
    QWidget* LoadRow;
    QProgressBar* LoadProgress;
    std::thread Loader;
    std::shared_ptr<std::atomic<bool>> LoadCancel;
};

}  // namespace orbiqa
