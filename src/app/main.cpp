// The workbench: the main window and everything that opens in it.
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "connections/Progress.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "shell/DialogFit.h"
#include "shell/QtPrompts.h"
#include "shell/TMainForm.h"
#include "shell/TProgForm.h"
#include "shell/ToolIcons.h"

using namespace orbiqa;

namespace {

// Another running copy holds the lock file of the user's runtime folder.
bool AnotherInstanceRunning() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const int fd = open(QDir(folder).filePath("orbiqa.lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return false;  // kept locked (and open) until the program ends
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const WorkbenchOptions options = ParseWorkbenchOptions(argc, argv);
    if (!options.Error.empty()) {
        std::fprintf(stderr, "orbiqa: %s (see --help)\n", options.Error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(WorkbenchHelp, stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("%s\n", WorkbenchVersionLine().c_str());
        return 0;
    }
    if (options.CheckData) {
        // Icons are drawn without a display as well.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication gui(argc, argv);
        return CheckDataFiles(stdout);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "orbiqa: no display to open the workbench on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Run it in a desktop session, or try the command-line tool: orbiqa-cli --help\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarvex Orbiqa");
    // No display name: the window manager would add it to titles that already carry it
    // ("Tarvex Orbiqa - [Editor: NOTE.TXT]").
    QApplication::setDesktopFileName(DesktopId);
    QApplication::setWindowIcon(ApplicationIcon());  // every window and dialog carries it
    app.installEventFilter(new DialogFit(&app));     // and is as wide as its title
    QtPrompts prompts;
    IPrompts* const consolePrompts = SetPrompts(&prompts);
    if (AnotherInstanceRunning())
        prompts.Message(MsgKind::Warning, "Another instance is running. Make sure target connections are not in use.");

    const std::string firstArgument = argc > 1 ? argv[1] : "";
    int code;
    {
        Application workbench(firstArgument);
        TMainForm main(workbench.Kinds());
        TProgForm progress(&main);
        IProgress* const noProgress = SetProgress(&progress);
        main.FormShow();
        OpenRequestedWindows(main, options);
        code = app.exec();
        SetProgress(noProgress);
    }
    SetPrompts(consolePrompts);
    return code;
}
