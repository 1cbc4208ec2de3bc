// The workbench's command line: its help and version, the check of its data files, and the
// terminals it opens at start (the demo's).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <QStringList>

namespace orbiqa {

class TMainForm;

struct WorkbenchOptions {
    bool Help = false;
    bool Version = false;
    bool CheckData = false;
    bool Tile = false;                   // tile the child windows side by side once open
    std::vector<std::string> Terminals;  // connections to open a terminal on, in this order
    std::string DefaultConnection;       // new windows' connection for this run; empty: the Preferences' 
    std::string Error;                   // a usage error; empty when the line is good
};

// Reads the options of the program's arguments. Arguments it does not know (the settings
// switch "/i", the toolkit's own options) are left to others.
WorkbenchOptions ParseWorkbenchOptions(int argc, char** argv);

extern const char* const WorkbenchHelp;

// "orbiqa (Tarvex Orbiqa) Version x.y.z.w"
std::string WorkbenchVersionLine();

// The desktop entry's id, which is also the application icon's name in the icon theme.
extern const char* const DesktopId;

// The PNG files of the application icon in the hicolor theme installed beside the program
// (share/icons), or rendered there by the build (icons/); empty when there are none.
QStringList ApplicationIconFiles();

// Prints where each reference file and the application icon are found and whether the about
// box's logo can be shown;
// 0 when all are there, 1 otherwise. Needs a core application object.
int CheckDataFiles(std::FILE* out);

// Opens a terminal on each connection the options name (a name that is not configured gets
// a line on standard error and no window), then tiles the windows side by side once the main
// window has its size.
void OpenRequestedWindows(TMainForm& main, const WorkbenchOptions& options);

}  // namespace orbiqa
