#include "editor/ui/TMDITextEdit.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "base/TextUtils.h"
#include "base/Timing.h"
#include "shell/LayoutRecords.h"
#include "shell/Workbench.h"
#include "connections/Prompts.h"
#include "shell/TextTools.h"

namespace orbiqa {

TMDITextEdit::TMDITextEdit(QWidget* parent) : TMDIChild(ktTextEditor, parent) {
    RichEdit1 = new QPlainTextEdit(Panel());
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    RichEdit1->setFont(font);
    RichEdit1->setTabChangesFocus(false);
    RichEdit1->installEventFilter(this);
    PanelLayout()->addWidget(RichEdit1, 1);
    connect(RichEdit1, &QPlainTextEdit::textChanged, this, &TMDITextEdit::RichEdit1Change);
    // The main window's edit commands, not the toolkit's menu with its own Undo and Delete.
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool selection = RichEdit1->textCursor().hasSelection();
        QMenu menu(this);
        menu.addAction("Cu&t", RichEdit1, &QPlainTextEdit::cut)->setEnabled(selection);
        menu.addAction("&Copy", RichEdit1, &QPlainTextEdit::copy)->setEnabled(selection);
        menu.addAction("&Paste", RichEdit1, &QPlainTextEdit::paste)->setEnabled(RichEdit1->canPaste());
        menu.addAction("Select &All", RichEdit1, &QPlainTextEdit::selectAll);
        menu.exec(RichEdit1->mapToGlobal(at));
    });
    SaveFilter =
        "Macro files (*.MAC *.mac);;Ini files (*.INI *.ini);;Text files (*.TXT *.txt);;Config files (*.CFG *.cfg);;"
        "Log files (*.LOG *.log);;Sequencer files (*.SEQ *.seq);;All files (*)";
    resize(596, 490);
}

std::string TMDITextEdit::TempCopy() { return TempDir() + "~upload.tmp"; }

void TMDITextEdit::FormCreate() {
    TMDIChild::FormCreate();
    LastText = RichEdit1->toPlainText();
    SetPanelText(0, "1 : 1");
}

void TMDITextEdit::SetCaption() {
    setWindowTitle("Editor: " + QString::fromLocal8Bit(FileName.c_str()));
    SetPanelText(1, Modified ? "Modified" : "");
}

void TMDITextEdit::RichEdit1Change() {
    if (Modified) return;
    const QString text = RichEdit1->toPlainText();
    Modified = text != LastText;
    SetCaption();
    LastText = text;
}

void TMDITextEdit::RichEdit111KeyUp() {
    const QTextCursor c = RichEdit1->textCursor();
    // Line and column as an editor counts them, from 1.
    SetPanelText(0, QString("%1 : %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
    if (Workbench()) Workbench()->CommandStatesChanged();
}

bool TMDITextEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RichEdit1 && event->type() == QEvent::KeyRelease) RichEdit111KeyUp();
    return TMDIChild::eventFilter(watched, event);
}

bool TMDITextEdit::WriteContent(QIODevice& out) {
    const QString text = EditorText();
    std::vector<std::string> lines;
    if (!text.isEmpty() || OneEmptyLine)
        for (const QString& line : text.split('\n')) lines.push_back(line.toLatin1().toStdString());
    const std::string bytes = WriteTextLines(lines, Layout);
    return out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string TMDITextEdit::UnstorableContent() const {
    // Every character is one byte of the file: one that has no 8-bit code is never written
    // as something else.
    const QString text = EditorText();
    int line = 1, column = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == '\n') {
            ++line, column = 1;
            continue;
        }
        if (ch.unicode() > 0xFF) {
            const bool pair = ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const char32_t code = pair ? QChar::surrogateToUcs4(ch, text[i + 1]) : ch.unicode();
            const QString shown = text.mid(i, pair ? 2 : 1);
            return FormatText("the character \"%s\" ", shown.toStdString()) +
                   QString::asprintf("(U+%04X) in line %d, column %d has no 8-bit code. The file holds one byte "
                                     "per character: replace it and save again.",
                                     unsigned(code), line, column)
                       .toStdString();
        }
        ++column;
    }
    return {};
}

void TMDITextEdit::ReadContent(QIODevice& in) {
    const QByteArray bytes = in.readAll();
    std::string content(bytes.constData(), size_t(bytes.size()));
    if (Received) content = WithoutBlockPadding(std::move(content));
    const TextLines read = ReadTextLines(content);
    Layout = read.Layout;
    OneEmptyLine = read.Lines.size() == 1 && read.Lines[0].empty();
    QString text;
    for (size_t i = 0; i < read.Lines.size(); ++i) {
        if (i) text += '\n';
        text += Latin1(read.Lines[i]);
    }
    {
        const QSignalBlocker quiet(RichEdit1);
        RichEdit1->setPlainText(text);
    }
    RichEdit1->moveCursor(QTextCursor::Start);
    RichEdit1->ensureCursorVisible();
    LastText = RichEdit1->toPlainText();
}

void TMDITextEdit::OpenFromTarget(TConnectionObject* connection, const std::string& name, int64_t size) {
    TMDIChild::OpenFromTarget(connection, name, size);
    FetchFromTarget(connection, name, size, TempCopy(), [this, name](const std::string& copy) {
        Received = true;
        LoadFromFile(copy);
        Received = false;
        QFile::remove(QString::fromStdString(copy));
        FileName = name;
        Modified = false;
        LastText = RichEdit1->toPlainText();
        SetCaption();
        return true;
    });
}

void TMDITextEdit::SaveToTarget(TConnectionObject* connection, const std::string& targetName) {
    if (IsSending()) return;
    const std::string name = targetName;  // the caller may pass FileName, which saving changes
    if (RefuseUnstorable(name)) return;
    if (!connection || !connection->IsOpen()) {
        // Closed meanwhile (Close All, a lost adapter): said so, and opened again on request.
        if (!connection) {
            Prompts().Message(MsgKind::Error, "This window has no connection to a target: " + name + " was not saved.");
            return;
        }
        const std::string where = " on " + connection->DescribeTarget().Where();
        if (Prompts().Ask(MsgKind::Confirmation,
                          "The connection to the target" + where + " is closed: " + name +
                              " was not saved. Open the connection again and save?",
                          {Answer::Yes, Answer::No}) != Answer::Yes)
            return;
        connection->Connect(this, [this, connection, name](const ConnectReport& report) {
            if (report.FailureText().empty() && connection->IsOpen()) SaveToTarget(connection, name);
        });
        return;
    }
    const std::string copy = TempCopy();
    const bool written = SaveToFile(copy);
    FileName = name;
    // The edits exist only in this window until the target has them: it stays modified, so
    // closing it asks.
    Modified = true;
    SetCaption();
    if (!written) return;  // said why
    SendToTarget(connection, copy, name, true, [this, name](bool sent) {
        Modified = !sent;
        SetCaption();
        if (!sent) Prompts().Message(MsgKind::Error, "Unable to save " + name + " to the target.");
    });
}

QString TMDITextEdit::EditorText() const {
    // The document's own text: toPlainText would turn every non-breaking space (byte 0xA0)
    // into a blank.
    QString text = RichEdit1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, '\n');
    return text;
}

void TMDITextEdit::PrintTo(QPrinter& printer) { PrintPlainText(printer, RichEdit1->toPlainText(), RichEdit1->font()); }

bool TMDITextEdit::SaveState(QIODevice& stream) {
    if (!TMDIChild::SaveState(stream)) return false;
    const QString text = EditorText();
    const QStringList lines = text.isEmpty() ? QStringList() : text.split('\n');
    if (!WriteInt32(stream, int32_t(lines.size()))) return false;
    for (const QString& line : lines)
        if (!WriteShortString(stream, line.toLatin1().toStdString())) return false;
    return true;
}

bool TMDITextEdit::LoadState(QIODevice& stream) {
    if (!TMDIChild::LoadState(stream)) return false;
    int32_t n = 0;
    if (!ReadInt32(stream, n)) return false;
    // The restored lines are no edit: the saved modified mark stands.
    QStringList lines;
    std::string line;
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadShortString(stream, line)) return false;
        lines << Latin1(line);
    }
    {
        const QSignalBlocker quiet(RichEdit1);
        RichEdit1->setPlainText(lines.join('\n'));
    }
    LastText = RichEdit1->toPlainText();
    // The layout keeps at most 255 characters a line, so its copy may be cut short. An
    // unmodified host file that is still there at the size of that copy is read again whole;
    // anything else (a cut copy, unsaved edits, a file that was on a target) comes back
    // untitled, so that Save asks for a name and never writes the copy over a file.
    qint64 copySize = 0;
    for (const QString& l : lines) copySize += l.size() + 2;
    const QFileInfo file(QString::fromStdString(FileName));
    const bool whole = !Untitled && !Modified && file.isAbsolute() && file.isFile() && file.size() == copySize;
    if (whole) {
        const std::string name = FileName;
        LoadFromFile(name);
    } else if (!Untitled) {
        Untitled = true;
    }
    SetCaption();
    return true;
}

bool TMDITextEdit::FindNext(const QString& what, bool matchCase, bool wholeWord) {
    const QString text = RichEdit1->toPlainText();
    // From the end of the selection, so that Find Next moves on past the last match.
    const int at = SearchText(text, what, RichEdit1->textCursor().selectionEnd(), matchCase, wholeWord);
    if (at < 0) return false;
    QTextCursor c = RichEdit1->textCursor();
    c.setPosition(at);
    c.setPosition(at + int(what.size()), QTextCursor::KeepAnchor);
    RichEdit1->setFocus();
    RichEdit1->setTextCursor(c);
    return true;
}

void TMDITextEdit::SelectAll() { RichEdit1->selectAll(); }

}  // namespace orbiqa
