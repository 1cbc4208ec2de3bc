// The text editor as a real window offscreen, typed into with key events.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "connections/TConnectionObject.h"
#include "editor/ui/TMDITextEdit.h"
#include "shell/TMainForm.h"
#include "terminal/ui/TTerminal.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

struct EditorShell : TestShell {
    EditorShell() {
        WithProgramKinds();
        ClosingAnswer = Answer::No;  // an edited text is left unsaved
        Main.show();
    }
    TMDITextEdit* NewEditor() { return static_cast<TMDITextEdit*>(Main.NewChild(ktTextEditor)); }
};

}  // namespace

// A file opened and saved unchanged is the bytes it was: its line ends, a last line without
// one, 8-bit bytes, a 0x1A inside it (text on the host: only a received file loses padding).
TEST(TextEditor, AFileOpenedAndSavedIsTheBytesItWas) {
    EditorShell s;
    struct Case {
        std::string file;
        QString text;
        bool sameBytes;  // a file of mixed line ends is written with its first one
    } cases[] = {
        {"a\r\nb\r\n", "a\nb", true},
        {"a\rb\r", "a\nb", true},
        {"a\nb", "a\nb", true},
        {"one\r\ntext\x1Amore\r\n\x1A", "one\ntext\x1Amore\n\x1A", true},
        {"\xE9t\xE9 \xB0\r\n", QString::fromLatin1("\xE9t\xE9 \xB0"), true},
        {"\r\n", "", true},
        {std::string("\0\xff\x7f", 3), QString::fromLatin1("\0\xff\x7f", 3), true},
        {"a\nb\rc", "a\nb\nc", false},
    };
    const QString path = s.Docs.path() + "/in.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(WriteAll(path, c.file));
        TMDITextEdit* e = s.NewEditor();
        ASSERT_TRUE(e->LoadFromFile(path.toStdString()));
        EXPECT_EQ(e->RichEdit1->toPlainText(), c.text);
        EXPECT_FALSE(e->Modified);
        EXPECT_EQ(e->windowTitle(), "Editor: " + path);
        ASSERT_TRUE(e->SaveToFile(path.toStdString()));
        if (c.sameBytes) EXPECT_TRUE(SameBytes(ReadAll(path), c.file));
        else EXPECT_EQ(ReadAll(path), "a\nb\nc");
    }
    // A new text is written with CR LF after every line.
    TMDITextEdit* e = s.NewEditor();
    e->RichEdit1->setPlainText("first\nsecond");
    ASSERT_TRUE(e->SaveToFile((s.Docs.path() + "/out.txt").toStdString()));
    EXPECT_EQ(ReadAll(s.Docs.path() + "/out.txt"), "first\r\nsecond\r\n");
}

// A character the 8-bit file cannot hold is never written as another: the save stops before
// anything is written and says which character, where.
TEST(TextEditor, ACharacterWithoutAnEightBitCodeStopsTheSave) {
    EditorShell s;
    const QString path = s.Docs.path() + "/prog.txt";
    ASSERT_TRUE(WriteAll(path, "old\r\n"));
    TMDITextEdit* e = s.NewEditor();
    ASSERT_TRUE(e->LoadFromFile(path.toStdString()));
    e->RichEdit1->setPlainText(QString::fromUtf8("abc d\xC3\xA9" "f\nx \xE2\x82\xAC y \xE2\x80\x94"));
    ASSERT_TRUE(e->Modified);
    s.Prompts.Messages.clear();
    e->Save();
    ASSERT_EQ(s.Prompts.Messages.size(), 1u);
    EXPECT_EQ(s.Prompts.Messages[0], "Cannot save " + path.toStdString() +
                                         ": the character \"\xE2\x82\xAC\" (U+20AC) in line 2, column 3 has no 8-bit "
                                         "code. The file holds one byte per character: replace it and save again.");
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_TRUE(e->Modified);
    e->RichEdit1->setPlainText(QString::fromUtf8("abc d\xC3\xA9" "f"));  // é is a byte of its own
    e->Save();
    EXPECT_EQ(ReadAll(path), "abc d\xE9" "f\r\n");
    EXPECT_FALSE(e->Modified);
}

// A file with a second name (a hard link) keeps both names on one file, and a writable file in
// a folder the user cannot create files in is saved in place.
TEST(TextEditor, SavesKeepHardLinksAndWorkInReadOnlyFolders) {
    EditorShell s;
    const QString folder = s.Docs.path() + "/ro";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/prog.txt", other = s.Docs.path() + "/second-name.txt";
    ASSERT_TRUE(WriteAll(path, "old\r\n"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                    QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    TMDITextEdit* e = s.NewEditor();
    ASSERT_TRUE(e->LoadFromFile(path.toStdString()));
    e->RichEdit1->setPlainText("new");
    s.Prompts.Messages.clear();
    e->Save();
    EXPECT_TRUE(s.Prompts.Messages.empty()) << s.Prompts.Messages.back();
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(ReadAll(other), "new\r\n");
    ::unlink(QFile::encodeName(other).constData());
    e->RichEdit1->setPlainText("newer");
    e->Save();
    EXPECT_EQ(ReadAll(path), "newer\r\n");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(TextEditor, TypingMarksItModifiedAndShowsTheCaret) {
    EditorShell s;
    TMDITextEdit* e = s.NewEditor();
    EXPECT_EQ(e->PanelText(0), "1 : 1");
    EXPECT_EQ(e->windowTitle(), "Editor: NewFile1");
    e->RichEdit1->setFocus();
    QTest::keyClicks(e->RichEdit1, "ab");
    QTest::keyClick(e->RichEdit1, Qt::Key_Return);
    QTest::keyClicks(e->RichEdit1, "c");
    EXPECT_EQ(e->PanelText(0), "2 : 2");  // line and column from 1
    EXPECT_TRUE(e->Modified);
    EXPECT_EQ(e->PanelText(1), "Modified");

    TMDITextEdit* f = s.NewEditor();
    QTest::keyClicks(f->RichEdit1, "x");
    QTest::keyClick(f->RichEdit1, Qt::Key_Backspace);
    EXPECT_EQ(f->RichEdit1->toPlainText(), "");
    EXPECT_TRUE(f->Modified);  // typing and deleting again still counts
    EXPECT_EQ(f->FileName, "NewFile2");
}

TEST(TextEditor, LayoutBlockCutsLongLines) {
    EditorShell s;
    TMDITextEdit* e = s.NewEditor();
    e->RichEdit1->setPlainText(QString(300, 'x') + "\nshort");
    const QString path = s.Docs.path() + "/layout.tmp";
    ASSERT_TRUE(s.Main.SaveLayout(path));
    for (QMdiSubWindow* w : s.Main.Mdi()->subWindowList()) {
        static_cast<TMDIChild*>(w->widget())->ClosingConfirmed = true;
        delete w;
    }
    ASSERT_TRUE(s.Main.RestoreLayout(path));
    auto* restored = dynamic_cast<TMDITextEdit*>(s.Main.ActiveChild());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->RichEdit1->toPlainText(), QString(255, 'x') + "\nshort");
    EXPECT_TRUE(restored->Modified);  // it was modified when saved: the flag stands
}

TEST(TextEditor, MainWindowCommandsActOnIt) {
    EditorShell s;
    s.Main.UpdateCommandStates();
    ASSERT_TRUE(s.Main.Action("FileNew1")->isEnabled());
    s.Main.Action("FileNew1")->trigger();
    auto* e = dynamic_cast<TMDITextEdit*>(s.Main.ActiveChild());
    ASSERT_NE(e, nullptr);
    e->RichEdit1->setPlainText("Move to station A\nstation B\nStation");
    s.Main.FindText = "Station";
    s.Main.FindMatchCase = true;
    s.Main.FindNext();
    EXPECT_EQ(e->RichEdit1->textCursor().selectionStart(), 28);
    s.Main.FindMatchCase = false;
    s.Main.FindWholeWord = true;
    QTextCursor c = e->RichEdit1->textCursor();
    c.setPosition(0);
    e->RichEdit1->setTextCursor(c);
    s.Main.FindNext();
    EXPECT_EQ(e->RichEdit1->textCursor().selectedText(), "station");
    EXPECT_EQ(e->RichEdit1->textCursor().selectionStart(), 8);
    s.Main.FindNext();  // F3 moves on to the next one
    EXPECT_EQ(e->RichEdit1->textCursor().selectionStart(), 18);
    s.Main.FindText = "nowhere";
    s.Main.FindNext();
    EXPECT_EQ(s.Prompts.Messages.back(), "Search string 'nowhere' not found.");
    s.Main.EditSelectAllExecute();
    EXPECT_EQ(e->RichEdit1->textCursor().selectedText().size(), e->RichEdit1->toPlainText().size());

    // The edit commands follow the editor's selection and the clipboard.
    e->RichEdit1->setFocus();
    QApplication::clipboard()->clear();
    s.Main.UpdateCommandStates();
    EXPECT_TRUE(s.Main.Action("EditCut1")->isEnabled());
    EXPECT_TRUE(s.Main.Action("EditCopy1")->isEnabled());
    EXPECT_FALSE(s.Main.Action("EditPaste1")->isEnabled());
    QApplication::clipboard()->setText("text");
    e->RichEdit1->moveCursor(QTextCursor::End);
    s.Main.UpdateCommandStates();
    EXPECT_FALSE(s.Main.Action("EditCut1")->isEnabled());
    EXPECT_FALSE(s.Main.Action("EditCopy1")->isEnabled());
    EXPECT_TRUE(s.Main.Action("EditPaste1")->isEnabled());

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(s.Docs.path() + "/print.pdf");
    e->PrintTo(printer);
    EXPECT_EQ(ReadAll(s.Docs.path() + "/print.pdf").substr(0, 4), "%PDF");
}

namespace {

// A controller with CONFIG.SYS on its disk, and a private folder for temporary copies.
struct ConfigOnTarget {
    explicit ConfigOnTarget(const std::string& content) : TempFolder("TEMP", Temp.path()), Sim("framework-current") {
        EXPECT_TRUE(WriteAll(Disk.path() + "/CONFIG.SYS", content));
        Sim.SetDisk(Disk.path().toStdString());
        EXPECT_TRUE(Sim.Start());
    }
    std::string Config() const { return ReadAll(Disk.path() + "/CONFIG.SYS"); }

    QTemporaryDir Disk, Temp;
    ScopedEnv TempFolder;
    sim::ControllerSim Sim;
};

}  // namespace

TEST(TextEditor, TargetFilesComeAndGo) {
    EditorShell s;
    ConfigOnTarget on("FILES=20\r\n\x1A");
    sim::ControllerSim& sim = on.Sim;
    TConnectionObject target("robot");
    target.ConnectionString = ConnectionTo(sim);
    ASSERT_NE(target.Open(), nullptr);

    TMDITextEdit* e = s.NewEditor();
    e->OpenFromTarget(&target, "CONFIG.SYS", 11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsFetching(); }, 10000));
    EXPECT_EQ(e->RichEdit1->toPlainText(), "FILES=20");  // the padding's end marks are cut
    EXPECT_EQ(e->windowTitle(), "Editor: CONFIG.SYS");
    EXPECT_TRUE(e->OnTarget);
    EXPECT_FALSE(e->Modified);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TMDITextEdit::TempCopy())));
    e->RichEdit1->setPlainText("FILES=40");
    e->Save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsSending(); }, 10000));
    EXPECT_EQ(on.Config().substr(0, 10), "FILES=40\r\n");
    EXPECT_TRUE(s.Prompts.Messages.empty());
    EXPECT_FALSE(e->Modified);

    const size_t before = s.Main.Children().size();
    TMDITextEdit* missing = s.NewEditor();
    ASSERT_EQ(s.Main.Children().size(), before + 1);
    s.Prompts.Script = {Answer::Abort};
    missing->OpenFromTarget(&target, "NOSUCH.TXT", 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.Main.Children().size() == before; }, 10000));  // no window left behind
}

// A file is fetched from the target while the window stays live: closing the window
// meanwhile asks, cancels the copy and closes at once; nothing is left half-copied.
TEST(TextEditor, ClosingWhileTheFileIsFetchedCancelsTheCopy) {
    EditorShell s;
    ConfigOnTarget on("FILES=20\r\n");
    TConnectionObject target("robot");
    target.ConnectionString = ConnectionTo(on.Sim);
    ASSERT_NE(target.Open(), nullptr);
    const size_t before = s.Main.Children().size();
    TMDITextEdit* e = s.NewEditor();
    e->OpenFromTarget(&target, "CONFIG.SYS", 10);
    EXPECT_TRUE(e->IsFetching());
    s.Prompts.Script = {Answer::Yes};
    e->Frame()->close();
    ASSERT_FALSE(s.Prompts.Questions.empty());
    EXPECT_EQ(s.Prompts.Questions.back(), "Cancel the running operation?");
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.Main.Children().size() == before; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return target.JobsPending() == 0; }, 10000));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TMDITextEdit::TempCopy())));
}

TEST(TextEditor, AnEditorKeepsItsTargetsConnection) {
    EditorShell s;
    ConfigOnTarget on("FILES=20\r\n");
    s.DefaultConnectionTo(on.Sim, "robot");
    auto* terminal = static_cast<TTerminal*>(Bound(s.Main.NewChild(ktTerminal)));  // binds "robot"
    ASSERT_TRUE(WaitUntil([terminal] { return !terminal->Busy(); }));
    TConnectionObject* target = terminal->Connection();
    ASSERT_NE(target, nullptr);
    const std::weak_ptr<TConnectionObject> watched = target->weak_from_this();
    TMDITextEdit* e = s.NewEditor();
    e->OpenFromTarget(target, "CONFIG.SYS", 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsFetching(); }, 10000));
    ASSERT_EQ(e->Connection(), target);
    EXPECT_EQ(target->Users(), 2);

    // The last connection window closes: the editor still uses the link.
    terminal->Frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(target->IsOpen());

    // The connection is deleted while the editor holds its file: Stop and Save still reach
    // the same, living object.
    Settings()->DeleteKey("Connections", "robot");
    ASSERT_TRUE(ConnectionList()->RefreshConnections());
    ASSERT_FALSE(watched.expired());
    s.Main.Mdi()->setActiveSubWindow(e->Frame());
    s.Main.actStopAllExecute();
    e->RichEdit1->setPlainText("FILES=40");
    e->Save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsSending(); }, 10000));
    EXPECT_EQ(on.Config().substr(0, 10), "FILES=40\r\n");
    EXPECT_TRUE(s.Prompts.Messages.empty());

    // The editor was its last user: the link closes and the object goes with the editor.
    e->Frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.expired());
}

TEST(TextEditor, AFailedSaveKeepsTheEdits) {
    EditorShell s;
    ConfigOnTarget on("FILES=20\r\n");
    TConnectionObject target("robot");
    target.ConnectionString = ConnectionTo(on.Sim);
    ASSERT_NE(target.Open(), nullptr);
    TMDITextEdit* e = s.NewEditor();
    e->OpenFromTarget(&target, "CONFIG.SYS", 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsFetching(); }, 10000));
    e->RichEdit1->setPlainText("FILES=40");

    // The target stops answering: the save says so, and the window keeps the edits marked.
    on.Sim.SetSilent(true);
    s.Prompts.Messages.clear();
    e->Save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsSending(); }, 10000));
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.back(), "Unable to save CONFIG.SYS to the target.");
    EXPECT_TRUE(e->Modified);
    EXPECT_EQ(e->RichEdit1->toPlainText(), "FILES=40");
    EXPECT_EQ(e->windowTitle(), "Editor: CONFIG.SYS");
    EXPECT_EQ(on.Config(), "FILES=20\r\n");

    // The connection was closed meanwhile (Close All): said so, and opened again on request.
    on.Sim.SetSilent(false);
    target.Close();
    s.Prompts.Script = {Answer::Yes};
    e->Save();
    ASSERT_FALSE(s.Prompts.Questions.empty());
    EXPECT_NE(s.Prompts.Questions.back().find("is closed: CONFIG.SYS was not saved. Open the connection again and save?"),
              std::string::npos)
        << s.Prompts.Questions.back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return on.Config().substr(0, 10) == "FILES=40\r\n" && !e->IsSending(); }, 20000));
    EXPECT_FALSE(e->Modified);
}

TEST(TextEditor, AFailedWriteKeepsTheOldFile) {
    EditorShell s;
    const QString path = s.Docs.path() + "/program.txt";
    ASSERT_TRUE(WriteAll(path, "old\r\n"));
    TMDITextEdit* e = s.NewEditor();
    ASSERT_TRUE(e->LoadFromFile(path.toStdString()));
    e->RichEdit1->setPlainText(QString(20000, 'x'));
    {
        // A disk that takes no more than 4 KB from this process.
        const ScopedFileSizeLimit limit(4096);
        s.Prompts.Messages.clear();
        e->Save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsSending(); }, 10000));
    }
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_NE(s.Prompts.Messages.back().find("Cannot write file"), std::string::npos);
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_TRUE(e->Modified);
    e->Save();  // room again
    EXPECT_EQ(ReadAll(path).size(), 20002u);
    EXPECT_FALSE(e->Modified);
}

TEST(TextEditor, EveryByteValueSurvivesLoadAndSave) {
    EditorShell s;
    std::string bytes;
    for (int i = 1; i < 256; ++i)
        if (i != '\r' && i != '\n' && i != 0x1A) bytes += char(i);
    const std::string file = bytes + "\r\n" + bytes + "\r\n";
    const QString path = s.Docs.path() + "/bytes.txt";
    ASSERT_TRUE(WriteAll(path, file));
    TMDITextEdit* e = s.NewEditor();
    ASSERT_TRUE(e->LoadFromFile(path.toStdString()));
    e->Modified = true;
    e->Save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IsSending(); }, 10000));
    EXPECT_TRUE(SameBytes(ReadAll(path), file));
}

TEST(TextEditor, ARestoredEditorNeverWritesItsCutCopy) {
    QTemporaryDir docs;
    const QString layout = docs.path() + "/Desktop.tmp";
    const QString longFile = docs.path() + "/long.txt", shortFile = docs.path() + "/short.txt";
    const std::string longText = "first\r\n" + std::string(300, 'x') + "\r\n";
    ASSERT_TRUE(WriteAll(longFile, longText));
    ASSERT_TRUE(WriteAll(shortFile, "one\r\ntwo\r\n"));
    {
        EditorShell s;
        ASSERT_TRUE(s.NewEditor()->LoadFromFile(longFile.toStdString()));
        ASSERT_TRUE(s.NewEditor()->LoadFromFile(shortFile.toStdString()));
        ASSERT_TRUE(s.Main.SaveLayout(layout));
    }
    EditorShell s;
    ASSERT_TRUE(s.Main.RestoreLayout(layout));
    TMDITextEdit *restoredLong = nullptr, *restoredShort = nullptr;
    for (TMDIChild* child : s.Main.Children()) {
        auto* e = dynamic_cast<TMDITextEdit*>(child);
        ASSERT_NE(e, nullptr);
        (e->FileName == longFile.toStdString() ? restoredLong : restoredShort) = e;
    }
    ASSERT_NE(restoredLong, nullptr);
    ASSERT_NE(restoredShort, nullptr);
    // The short file was read again whole; the long one is a cut copy: Save asks for a name.
    EXPECT_FALSE(restoredShort->Untitled);
    EXPECT_EQ(restoredShort->RichEdit1->toPlainText(), "one\ntwo");
    EXPECT_TRUE(restoredLong->Untitled);
    const ScopedOverride ask(TMDIChild::AskFileName, [](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
    restoredLong->Save();
    EXPECT_EQ(ReadAll(longFile), longText);
}
