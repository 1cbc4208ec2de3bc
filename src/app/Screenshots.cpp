// orbiqa-screenshots FOLDER: pictures of the main window and its dialogs for the README,
// made offscreen against simulated controllers in a private settings store.
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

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
#include "shell/DialogFit.h"
#include "shell/TAboutBox.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TMainForm.h"
#include "shell/TMDITextEdit.h"
#include "shell/TProgForm.h"
#include "shell/ToolIcons.h"
#include "shell/TTerminal.h"
#include "stations/ui/TfrmStations.h"
#include "tools/ui/TControlForm.h"
#include "tools/ui/TDiagnostic.h"
#include "tools/ui/TSequencer.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace orbiqa;

namespace {

bool Save(QWidget& w, const QString& folder, const char* name) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(QDir(folder).filePath(name));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", name);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    app.installEventFilter(new DialogFit(&app));
    if (argc < 2) {
        std::fprintf(stderr, "usage: orbiqa-screenshots FOLDER\n");
        return 2;
    }
    const QString folder = argv[1];
    QDir().mkpath(folder);
    QTemporaryDir home;
    OpenSettingsFile(home.path() + "/ZPR.ini");
    CheckFirstRun("");
    sim::ControllerSim robot("framework-current"), preal("korvexia-prealigner"), arm("korvexia-yaw");
    robot.Start();
    preal.Start();
    arm.Start();
    Settings()->WriteString("Connections", "Robot KORVEXIA", "RS-232," + arm.DevicePath() + ",115200,8,,");
    Settings()->RegisterPort(3, robot.DevicePath());  // the status bar shows "COM3 → /dev/pts/N"
    Settings()->WriteString("Connections", "Robot FRAMEWORK", "RS-232,COM3,115200,8,,");
    Settings()->WriteString("Connections", "Prealigner", "RS-232," + preal.DevicePath() + ",115200,8,,");
    Preferences::SetDefaultConnection(*Settings(), "Robot FRAMEWORK");

    bool ok = true;
    {
        Application workbench;
        TMainForm main(workbench.Kinds());
        main.LayoutPath = home.path() + "/Desktop.tmp";
        main.resize(1000, 680);
        main.show();
        auto* terminal = static_cast<TTerminal*>(main.NewChild(ktTerminal));
        terminal->Frame()->setGeometry(10, 10, 520, 330);
        for (const char* command : {".ver", ".pos", "STA"}) {
            QTest::keyClicks(terminal->redTermWin, command);
            QTest::keyClick(terminal->redTermWin, Qt::Key_Return);
            for (int i = 0; i < 50 && terminal->Busy(); ++i) QTest::qWait(10);
        }
        QTest::qWait(100);
        auto* editor = static_cast<TMDITextEdit*>(main.NewChild(ktTextEditor));
        editor->RichEdit1->setPlainText("; pick and place sequence\nMOVE A 1\nPICK A 1\nMOVE B 3\nPLACE B 3\n");
        editor->Frame()->setGeometry(480, 200, 480, 300);
        main.Mdi()->setActiveSubWindow(terminal->Frame());
        // The terminal logs: the status bar marks it.
        static QString logFile;
        logFile = home.path() + "/session.log";
        TTerminal::AskLogFile = [](QWidget*) { return TTerminal::LogChoice{logFile, false}; };
        main.actLogOpenExecute();
        main.UpdateCommandStates();
        main.statusBar()->showMessage("Turn servo loop OFF");
        ok &= Save(main, folder, "main-window.png");

        // The robot's stations after "Read stations from robot".
        auto* stations = static_cast<TfrmStations*>(main.NewChild(ktStations));
        stations->btnLoadStations->click();
        ok &= Save(*stations->Frame(), folder, "stations.png");
        stations->Frame()->close();

        // The monitoring and motion tools on the KORVEXIA robot.
        Preferences::SetDefaultConnection(*Settings(), "Robot KORVEXIA");
        auto* diagnostics = static_cast<TDiagnostic*>(main.NewChild(ktDiagnostics));
        diagnostics->Frame()->resize(420, 360);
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
        sequencer->btRunClick();
        sequencer->eFileName->setText("data/examples/pick-and-place.seq");  // as a user's own folder would show
        QTest::qWait(3000);
        sequencer->btStopClick();
        ok &= Save(*sequencer->Frame(), folder, "sequencer.png");
        sequencer->Frame()->close();
        Preferences::SetDefaultConnection(*Settings(), "Robot FRAMEWORK");

        TPreferencesDlg preferences(&main);
        ok &= Save(preferences, folder, "preferences.png");
        preferences.Pages->setCurrentIndex(1);
        ok &= Save(preferences, folder, "preferences-connection.png");
        preferences.hide();

        TRS232SettingsDlg settings("RS-232", &main);
        settings.SetData("RS232-COM1|RS-232,COM1,9600,8,,");
        ok &= Save(settings, folder, "connection-settings.png");
        settings.hide();

        TAboutBox about(&main);
        ok &= Save(about, folder, "about.png");
        about.hide();

        TProgForm progress(&main);
        TConnection link;
        link.BlockCount = 180;
        link.TransferMessage = "EOT Successful.";
        progress.ShowProgress(link, 40000, "Uploading [PROGRAM.TXT]", 0);
        progress.Timer1Timer();
        ok &= Save(progress, folder, "progress.png");
        progress.HideProgress();
        main.hide();
    }
    return ok ? 0 : 1;
}
