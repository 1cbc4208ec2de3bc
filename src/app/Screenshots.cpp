// orbiqa-screenshots FOLDER: pictures of the main window, each of its windows and its dialogs
// for the README and the user manual, made offscreen against simulated controllers in a
// private settings store.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "ControllerSim.h"
#include "app/Application.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/ui/TPreferencesDlg.h"
#include "connections/ui/TRS232SettingsDlg.h"
#include "link/TConnection.h"
#include "errors/ui/TErrorBrowse.h"
#include "files/ui/TFilesWindow.h"
#include "shell/DialogFit.h"
#include "shell/TAboutBox.h"
#include "shell/TCommandsForm.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TMainForm.h"
#include "editor/ui/TMDITextEdit.h"
#include "shell/TProgForm.h"
#include "shell/ToolIcons.h"
#include "terminal/ui/TTerminal.h"
#include "stations/ui/TfrmStations.h"
#include "tools/ui/TControlForm.h"
#include "tools/ui/TDiagnostic.h"
#include "tools/ui/TSequencer.h"
#include "tools/ui/TfrmStatus.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace orbiqa;

namespace {

// Processing events before the grab lets the widget lay out and paint. The return value is and-ed
// into main's ok, so one failed picture fails the run.
bool Save(QWidget& w, const QString& folder, const char* name) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(QDir(folder).filePath(name));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", name);
    return ok;
}

// A file that cannot be opened is skipped without a message.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(data);
}

// A file's or folder's modification time, set to one fixed moment.
void SetModified(const QString& path) {
    // The first entry sets the access time and the second the modification time. Both get the same
    // moment, and symlinks are followed.
    const timespec when{QDateTime(QDate(2026, 3, 2), QTime(9, 14)).toSecsSinceEpoch(), 0};
    const timespec times[2] = {when, when};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// A controller's error log of three motion errors.
const QByteArray ErrorLog =
    "Error: EC=-91 EA=0 RC=00000000 EL=12 at 2026-03-02 08:51:07\r\n"
    "STA(axis): T=00000202 R=00000400 Z=00000400\r\n"
    "HWS(devic): T=00010419 R=00010408 Z=00010408 628:00480000/01\r\n"
    "POS(units): T=1000 R=3500 Z=6000\r\n"
    "ERR(enc.c): T=-412 R=2 Z=2\r\n"
    "ENC(enc.c): T=1412 R=3498 Z=5998\r\n"
    "Error: EC=-13 EA=2 RC=00001000 EL=48 at 2026-03-02 08:57:40\r\n"
    "STA(axis): T=00000400 R=00000400 Z=00000202\r\n"
    "HWS(devic): T=00010408 R=00010408 Z=00010419 628:00480000/01\r\n"
    "POS(units): T=1000 R=3500 Z=6000\r\n"
    "ERR(enc.c): T=2 R=2 Z=-412\r\n"
    "ENC(enc.c): T=998 R=3498 Z=6412\r\n"
    "Error: EC=-1 EA=1 RC=00000007 EL=120 at 2026-03-02 09:02:13\r\n"
    "STA(axis): T=00000400 R=00000202 Z=00000400\r\n"
    "HWS(devic): T=00010408 R=00010419 Z=00010408 628:00480000/01\r\n"
    "POS(units): T=1000 R=3500 Z=6000\r\n"
    "ERR(enc.c): T=2 R=-412 Z=2\r\n"
    "ENC(enc.c): T=998 R=3912 Z=5998\r\n";

// Types a command into a terminal, once it is connected, and waits for its answer.
void Type(TTerminal* terminal, const char* command) {
    // The result of the wait is ignored, so the command is typed after 10 s even if the terminal
    // is still connecting.
    QTest::qWaitFor([terminal] { return !terminal->IsConnecting(); }, 10000);
    QTest::keyClicks(terminal->redTermWin, command);
    QTest::keyClick(terminal->redTermWin, Qt::Key_Return);
    // The answer is polled for at most 50 × 10 ms, about half a second, and the code moves on even
    // while the terminal is still busy.
    for (int i = 0; i < 50 && terminal->Busy(); ++i) QTest::qWait(10);
}

}  // namespace

int main(int argc, char** argv) {
    // The platform must be set before QApplication is built, or a display would be needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    app.installEventFilter(new DialogFit(&app));
    // The argument check comes after QApplication, which removes its own options from argc and
    // argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: orbiqa-screenshots FOLDER\n");
        return 2;
    }
    const QString folder = argv[1];
    QDir().mkpath(folder);
    // The temporary folder holds the whole settings store and the disks, and it is deleted on
    // exit, so the user's own settings are never touched.
    QTemporaryDir home;
    OpenSettingsFile(home.path() + "/ZPR.ini");
    CheckFirstRun("");
    sim::ControllerSim robot("framework-current"), preal("korvexia-prealigner"), arm("korvexia-yaw");
    robot.Start();
    preal.Start();
    arm.Start();
    // The definitions take the form "RS-232,device,baud,data bits,,". The KORVEXIA and Prealigner
    // entries name the simulators' devices directly.
    Settings()->WriteString("Connections", "Robot KORVEXIA", "RS-232," + arm.DevicePath() + ",115200,8,,");
    // Mapping COM3 to the robot simulator lets the FRAMEWORK connection below use a port name.
    Settings()->RegisterPort(3, robot.DevicePath());  // the status bar shows "COM3 → /dev/pts/N"
    Settings()->WriteString("Connections", "Robot FRAMEWORK", "RS-232,COM3,115200,8,,");
    Settings()->WriteString("Connections", "Prealigner", "RS-232," + preal.DevicePath() + ",115200,8,,");
    // Each new window opens on the default connection, so it is switched before each group of
    // pictures and put back afterwards.
    Preferences::SetDefaultConnection(*Settings(), "Robot FRAMEWORK");

    // A controller at its command line with a small disk, for the file manager, and a host
    // folder of a technician's files.
    const QString disk = home.path() + "/disk", host = home.path() + "/backups";
    QDir().mkpath(disk + "/LOGS");
    QDir().mkpath(host);
    WriteFile(disk + "/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH A:\\;A:\\BIN\r\nQRX.EXE\r\n");
    WriteFile(disk + "/CONFIG.SYS", "FILES=20\r\nBUFFERS=10\r\n");
    WriteFile(disk + "/STATIONS.INI", "[General]\r\nStations=0\r\n");
    // A 72000-byte file gives the file manager a sizeable entry and the progress dialog a
    // plausible name.
    WriteFile(disk + "/PROGRAM.TXT", QByteArray(72000, 'x'));
    WriteFile(disk + "/ERROR.LOG", ErrorLog);
    WriteFile(host + "/line2-stations.ini", "[General]\r\nStations=0\r\n");
    WriteFile(host + "/cycle.seq", ".Abs T=12000\r\n.Go\r\n");
    QFile::copy(QString(ORBIQA_SOURCE_DIR) + "/data/examples/pick-and-place.seq", host + "/pick-and-place.seq");
    // The same dates in every picture, whenever it is made.
    for (const QString& folder : {disk, host}) {
        SetModified(folder + "/LOGS");
        for (const QString& name : QDir(folder).entryList(QDir::Files)) SetModified(folder + "/" + name);
    }
    // The QRX simulator starts only after its disk is written and dated.
    sim::ControllerSim qrx("qrx");
    qrx.SetDisk(disk.toStdString());
    qrx.Start();
    Settings()->WriteString("Connections", "Controller QRX", "RS-232," + qrx.DevicePath() + ",115200,8,,");
    Settings()->WriteString("Preferences", "WorkDirectory", host.toStdString());

    bool ok = true;
    {
        // No argument means no first-run rebuild. Because a store is already open, Application
        // neither opens nor closes it.
        Application workbench;
        TMainForm main(workbench.Kinds());
        main.LayoutPath = home.path() + "/Desktop.tmp";
        main.resize(1000, 680);
        main.show();
        // The static casts rely on each kind in the registry creating that class.
        auto* terminal = static_cast<TTerminal*>(main.NewChild(ktTerminal));
        terminal->Frame()->setGeometry(10, 10, 520, 330);
        for (const char* command : {".ver", ".pos", "STA"}) Type(terminal, command);
        QTest::qWait(100);
        auto* editor = static_cast<TMDITextEdit*>(main.NewChild(ktTextEditor));
        editor->RichEdit1->setPlainText("; pick and place sequence\nMOVE A 1\nPICK A 1\nMOVE B 3\nPLACE B 3\n");
        editor->Frame()->setGeometry(480, 200, 480, 300);
        // With the terminal active, the command states and status bar below reflect it.
        main.Mdi()->setActiveSubWindow(terminal->Frame());
        // The terminal logs: the status bar marks it.
        static QString logFile;
        logFile = home.path() + "/session.log";
        // Answering the log prompt in code keeps a file dialog from opening.
        TTerminal::AskLogFile = [](QWidget*) { return TTerminal::LogChoice{logFile, false}; };
        main.actLogOpenExecute();
        main.UpdateCommandStates();
        main.statusBar()->showMessage("Turn servo loop OFF");
        ok &= Save(main, folder, "main-window.png");

        // The robot's stations after "Read stations from robot".
        auto* stations = static_cast<TfrmStations*>(main.NewChild(ktStations));
        // Waits up to 30 s for the stations window's line to go idle and reports whether it did.
        const auto settled = [stations] { return QTest::qWaitFor([stations] { return !stations->IsLineRunning(); }, 30000); };
        // The first wait covers the listing that opening the window starts; the second covers the
        // reload after the click.
        ok &= settled();  // the robot's stations are listed
        stations->btnLoadStations->click();
        ok &= settled();
        ok &= Save(*stations->Frame(), folder, "stations.png");
        stations->Frame()->close();

        // The monitoring and motion tools on the KORVEXIA robot.
        Preferences::SetDefaultConnection(*Settings(), "Robot KORVEXIA");
        auto* diagnostics = static_cast<TDiagnostic*>(main.NewChild(ktDiagnostics));
        diagnostics->Frame()->resize(420, 360);
        // The pause gives each tool 1.5 s of live exchange with the KORVEXIA simulator before the
        // grab.
        QTest::qWait(1500);
        ok &= Save(*diagnostics->Frame(), folder, "diagnostics.png");
        diagnostics->Frame()->close();
        auto* control = static_cast<TControlForm*>(main.NewChild(ktControlPanel));
        QTest::qWait(1500);
        ok &= Save(*control->Frame(), folder, "control-panel.png");
        control->Frame()->close();
        auto* sequencer = static_cast<TSequencer*>(main.NewChild(ktSequencer));
        sequencer->LoadSequence(QString(ORBIQA_SOURCE_DIR) + "/data/examples/pick-and-place.seq");
        sequencer->Frame()->resize(720, 420);
        // The run starts from the source tree's file. The name field is rewritten afterwards, so
        // only the picture shows the shorter path.
        sequencer->btRunClick();
        sequencer->eFileName->setText("data/examples/pick-and-place.seq");  // as a user's own folder would show
        QTest::qWait(3000);
        // Stopping before the grab leaves no run going when the window closes.
        sequencer->btStopClick();
        ok &= Save(*sequencer->Frame(), folder, "sequencer.png");
        sequencer->Frame()->close();

        // The terminal, the status panel and the editor on their own.
        auto* console = static_cast<TTerminal*>(main.NewChild(ktTerminal));
        console->Frame()->resize(560, 380);
        for (const char* command : {".ver", ".pos", ".in", "STA_"}) Type(console, command);
        QTest::qWait(100);  // the pane paints its output with its next frame
        ok &= Save(*console->Frame(), folder, "terminal.png");
        console->Frame()->close();
        auto* status = static_cast<TfrmStatus*>(main.NewChild(ktStatus));
        status->UpdateStatus();
        QTest::qWait(200);
        ok &= Save(*status->Frame(), folder, "status.png");
        status->Frame()->close();
        auto* text = static_cast<TMDITextEdit*>(main.NewChild(ktTextEditor));
        QFile example(QString(ORBIQA_SOURCE_DIR) + "/data/examples/pick-and-place.seq");
        example.open(QIODevice::ReadOnly);
        text->RichEdit1->setPlainText(QString::fromLatin1(example.readAll()));
        // These fields are set before SetCaption so the title shows a named, unmodified file.
        text->FileName = "pick-and-place.seq";
        text->Untitled = false;
        text->Modified = false;
        text->SetCaption();
        text->Frame()->resize(600, 380);
        ok &= Save(*text->Frame(), folder, "editor.png");
        text->Frame()->close();

        // The file manager on the controller's disk, and its error log in the error browser.
        Preferences::SetDefaultConnection(*Settings(), "Controller QRX");
        auto* files = static_cast<TFilesWindow*>(main.NewChild(ktFileManager));
        files->Frame()->resize(820, 420);
        QTest::qWait(300);
        // The host folder as a technician's own would show.
        files->cbHConnection->setItemText(files->cbHConnection->currentIndex(), "/home/tech/backups/");
        ok &= Save(*files->Frame(), folder, "file-manager.png");
        files->Frame()->close();
        auto* browser = static_cast<TErrorBrowse*>(main.NewChild(ktErrorBrowser));
        browser->LoadString(ErrorLog.toStdString(), "Target: ERROR.LOG");
        browser->Frame()->resize(760, 520);
        browser->btnFirstClick();
        ok &= Save(*browser->Frame(), folder, "error-browser.png");
        browser->Frame()->close();
        Preferences::SetDefaultConnection(*Settings(), "Robot FRAMEWORK");

        // The robot's commands quick reference.
        if (TCommandsForm* reference = main.OpenQuickRef(0)) {
            reference->cbCommand->setCurrentIndex(reference->cbCommand->findText(".pos"));
            ok &= Save(*reference, folder, "quick-reference.png");
            reference->close();
        } else {
            ok = false;
        }

        // The work directory as a technician's own would show.
        Settings()->WriteString("Preferences", "WorkDirectory", "/home/tech/");
        TPreferencesDlg preferences(&main);
        ok &= Save(preferences, folder, "preferences.png");
        preferences.Pages->setCurrentIndex(1);
        ok &= Save(preferences, folder, "preferences-connection.png");
        preferences.Pages->setCurrentIndex(2);
        ok &= Save(preferences, folder, "preferences-sequencer.png");
        preferences.hide();

        TRS232SettingsDlg settings("RS-232", &main);
        // The data takes the form "name|definition".
        settings.SetData("RS232-COM1|RS-232,COM1,9600,8,,");
        ok &= Save(settings, folder, "connection-settings.png");
        settings.hide();

        TAboutBox about(&main);
        ok &= Save(about, folder, "about.png");
        about.hide();

        TProgForm progress(&main);
        // The transfer is staged on an unconnected TConnection, so the progress dialog shows
        // values without any real transfer.
        TConnection link;
        link.BlockCount = 180;
        link.TransferMessage = "EOT Successful.";
        progress.ShowProgress(link, 40000, "Copying PROGRAM.TXT from the controller", 0);
        progress.ShowBatchPosition(2, 3);  // the second file of a batch of three
        // 20480 of 102400 bytes puts the batch at 20%.
        progress.ShowBatchBytes(20480, 102400);
        // Calling the timer slot directly refreshes the dialog without waiting for its timer.
        progress.Timer1Timer();
        ok &= Save(progress, folder, "progress.png");
        progress.HideProgress();
        main.hide();
    }
    // Exit code 1 if any picture or step failed.
    return ok ? 0 : 1;
}
