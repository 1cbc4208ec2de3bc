// The text editor window: plain text of host files and of files on a target, which it copies
// to the host to edit and sends back when saved.
#pragma once

#include "base/TextFile.h"
#include "shell/Capabilities.h"
#include "shell/TMDIChild.h"

class QPlainTextEdit;

namespace orbiqa {

class TMDITextEdit : public TMDIChild, public ICanSave, public ICanPrint, public ICanFind, public ICanSelectAll {
    Q_OBJECT
public:
    explicit TMDITextEdit(QWidget* parent = nullptr);

    void FormCreate() override;
    void SetCaption() override;
    bool WriteContent(QIODevice& out) override;
    void ReadContent(QIODevice& in) override;
    std::string UnstorableContent() const override;
    void OpenFromTarget(TConnectionObject* connection, const std::string& name, int64_t size) override;
    void SaveToTarget(TConnectionObject* connection, const std::string& name) override;
    void SaveCommand() override { Save(); }
    void PrintTo(QPrinter& printer) override;
    bool SaveState(QIODevice& stream) override;
    bool LoadState(QIODevice& stream) override;
    bool FindNext(const QString& text, bool matchCase, bool wholeWord) override;
    void SelectAll() override;

    void RichEdit1Change();
    void RichEdit111KeyUp();

    QPlainTextEdit* RichEdit1;
    QString LastText;

    // The temporary copy of a target file, in the private temporary folder.
    static std::string TempCopy();
    // The text as the editor holds it, line ends as "\n", every character as typed.
    QString EditorText() const;
    // The line end of the file shown and whether its last line had one: written back as read.
    TextLayout Layout;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Received = false;      // the file being read came from a target: its padding goes
    bool OneEmptyLine = false;  // the file was one empty line, not no line at all
};

}  // namespace orbiqa
