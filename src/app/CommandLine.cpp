/*
 * Turns the workbench's arguments into a WorkbenchOptions value, answers the informational
 * options, and acts on the start-up options once the main window exists. The caller parses first,
 * then prints WorkbenchHelp or WorkbenchVersionLine, or runs CheckDataFiles and exits. Otherwise
 * it later passes the same options with the main form to OpenRequestedWindows. Connection names
 * are checked against the global connection list, so that list must exist before
 * OpenRequestedWindows runs.
 */
#include "app/CommandLine.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include "base/ProgramInfo.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "shell/TCommandsForm.h"
#include "shell/TMainForm.h"
#include "shell/ToolIcons.h"
#include "terminal/ui/TTerminal.h"

// The logo is compiled into the shell's library; a static library's resources are
// registered by hand.
static void InitShellResources() { Q_INIT_RESOURCE(orbiqa); }

namespace orbiqa {

const char* const WorkbenchHelp =
    "Usage: orbiqa [/i] [--open-terminal CONNECTION]... [--tile] [--default-connection CONNECTION]\n"
    "\n"
    "The workbench for servicing wafer-handling robots and prealigners over RS-232 serial\n"
    "lines: terminal, file transfer, file manager, editor, stations, diagnostics, sequencer\n"
    "and error log browser.\n"
    "\n"
    "  /i                          erase all connections and preferences and start with\n"
    "                              the first-run defaults\n"
    "  --open-terminal CONNECTION  open a terminal on the configured connection CONNECTION\n"
    "                              (may be given more than once)\n"
    "  --tile                      tile the open windows side by side\n"
    "  --default-connection CONNECTION\n"
    "                              new windows open on CONNECTION in this run, where the\n"
    "                              active window does not give one; the default connection\n"
    "                              of the Preferences stays as it is\n"
    "  --check-data                show where the command reference files, the icon and\n"
    "                              the logo are found and whether the tool-bar icons can be\n"
    "                              drawn, and exit (1 when one is missing)\n"
    "  --version                   print the program's version\n"
    "  --help                      print this help\n"
    "\n"
    "The settings live in ~/.config/Tarvex, Inc/ZPR.ini, the window layout in\n"
    "~/.local/state/orbiqa/Desktop.tmp. Opening a serial port needs membership of the\n"
    "dialout group.\n"
    "Without a desktop, use the command-line tool: orbiqa-cli --help\n";

const char* const DesktopId = "com.tarvex.Orbiqa";

QStringList ApplicationIconFiles() {
    const QString dir = QString::fromStdString(AppDir());
    // The roots are tried in order and the first that holds at least one PNG wins; the second is
    // not searched then. Size folders come in name order, so "128x128" precedes "16x16".
    for (const QString& root : {dir + "icons/hicolor", dir + "../share/icons/hicolor"}) {
        QStringList files;
        for (const QString& size : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QFileInfo png(QString("%1/%2/apps/%3.png").arg(root, size, DesktopId));
            if (png.isFile()) files << png.canonicalFilePath();
        }
        if (!files.isEmpty()) return files;
    }
    return {};
}

WorkbenchOptions ParseWorkbenchOptions(int argc, char** argv) {
    WorkbenchOptions options;
    // Index 0 is the program's name. Unknown arguments fall through every branch untouched.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            options.Help = true;
        } else if (a == "--version") {
            options.Version = true;
        } else if (a == "--check-data") {
            options.CheckData = true;
        } else if (a == "--tile") {
            options.Tile = true;
        } else if (a == "--open-terminal") {
            // A missing or empty value stops parsing at once with Error set. The next argument is
            // taken as the name even when it looks like an option, so "--open-terminal --tile"
            // opens a terminal on "--tile".
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                options.Error = "--open-terminal needs a connection name";
                return options;
            }
            // The pre-increment consumes the value so the loop does not read it as an option.
            options.Terminals.push_back(argv[++i]);
        } else if (a == "--default-connection") {
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                options.Error = "--default-connection needs a connection name";
                return options;
            }
            // A repeated --default-connection keeps the last value.
            options.DefaultConnection = argv[++i];
        }
    }
    return options;
}

std::string WorkbenchVersionLine() {
    const VersionInfo info = ReadVersionInfo();
    return "orbiqa (" + info.ProductName + ") " + info.Version;
}

int CheckDataFiles(std::FILE* out) {
    bool ok = true;
    // Indexes 0 and 1 are the two command reference files. A miss does not end the loop, so every
    // file gets its own line.
    for (int index : {0, 1}) {
        const QFileInfo file(TCommandsForm::FilePath(index));
        const bool found = file.isFile() && file.isReadable();
        std::fprintf(out, "%s: %s\n", file.fileName().toLocal8Bit().constData(),
                     found ? file.canonicalFilePath().toLocal8Bit().constData() : "missing");
        ok = ok && found;
    }
    // The theme folder: .../hicolor of .../hicolor/16x16/apps/NAME.png
    const QStringList icons = ApplicationIconFiles();
    // absolutePath gives the size's apps folder, and section(…, 0, -3) drops its last two parts.
    // For example, "/x/hicolor/16x16/apps" becomes "/x/hicolor".
    const QString iconTheme = icons.isEmpty() ? "missing" : QFileInfo(icons.front()).absolutePath().section('/', 0, -3);
    std::fprintf(out, "icon: %s\n", iconTheme.toLocal8Bit().constData());
    ok = ok && !icons.isEmpty();
    // The resource must be registered before ":/logo.jpg" can be opened. A null image therefore
    // means the image format cannot be read.
    InitShellResources();
    const QImage logo(":/logo.jpg");
    std::fprintf(out, "logo: %s\n", logo.isNull() ? "cannot be shown (no JPEG image support)" : "built in");
    // The tool bar's icons are drawn from SVG by a plugin of Qt's that no library link names.
    const QImage drawn = OwnIcon("copy").pixmap(24, 24).toImage();
    // The icon counts as drawn once any pixel has non-zero alpha. A fully transparent pixmap,
    // which is what a missing SVG engine yields, leaves painted false.
    bool painted = false;
    for (int y = 0; y < drawn.height() && !painted; ++y)
        for (int x = 0; x < drawn.width() && !painted; ++x) painted = qAlpha(drawn.pixel(x, y)) > 0;
    std::fprintf(out, "tool-bar icons: %s\n",
                 painted ? "drawn" : "cannot be drawn (Qt's SVG icon engine, package libqt6svg6, is missing)");
    // The && chain binds before ?:, so the result is 0 only when the files, the icon, the logo and
    // the drawn icon are all present.
    return ok && !logo.isNull() && painted ? 0 : 1;
}

void OpenRequestedWindows(TMainForm& main, const WorkbenchOptions& options) {
    // An unknown default connection is only reported. RunConnection keeps its value and the
    // terminals are still opened.
    if (!options.DefaultConnection.empty()) {
        if (ConnectionList() && ConnectionList()->IndexOf(options.DefaultConnection) >= 0)
            main.RunConnection = options.DefaultConnection;
        else
            std::fprintf(stderr, "orbiqa: there is no connection \"%s\"\n", options.DefaultConnection.c_str());
    }
    for (const std::string& name : options.Terminals) {
        if (!ConnectionList() || ConnectionList()->IndexOf(name) < 0) {
            std::fprintf(stderr, "orbiqa: there is no connection \"%s\"\n", name.c_str());
            continue;
        }
        // qobject_cast yields null when NewChild gives nothing or a window of another type; no
        // connection is selected then.
        if (auto* terminal = qobject_cast<TTerminal*>(main.NewChild(ktTerminal))) terminal->SelectConnectionByName(name);
    }
    // A zero-delay single shot runs after the event loop starts, when the main window has its
    // size. Because &main is the context object, the call is dropped if main is destroyed first.
    if (options.Tile)
        QTimer::singleShot(0, &main, [&main] {
            // A missing action is skipped without a message.
            if (QAction* tile = main.Action("TileVertically")) tile->trigger();
        });
}

}  // namespace orbiqa
