/*
 * Gives the registry a factory for each of the nine kinds of child window, so the main form can
 * create any kind by its id. Each factory is a lambda that builds a new window with new. A new
 * kind of window needs one Register line here.
 */
#include "app/WindowKinds.h"

#include "errors/ui/TErrorBrowse.h"
#include "files/ui/TFilesWindow.h"
#include "editor/ui/TMDITextEdit.h"
#include "terminal/ui/TTerminal.h"
#include "shell/WindowRegistry.h"
#include "stations/ui/TfrmStations.h"
#include "tools/ui/TControlForm.h"
#include "tools/ui/TDiagnostic.h"
#include "tools/ui/TSequencer.h"
#include "tools/ui/TfrmStatus.h"

namespace orbiqa {

void RegisterWindowKinds(WindowRegistry& kinds) {
    kinds.Register(ktErrorBrowser, [] { return new TErrorBrowse; });
    kinds.Register(ktTextEditor, [] { return new TMDITextEdit; });
    kinds.Register(ktTerminal, [] { return new TTerminal; });
    kinds.Register(ktStations, [] { return new TfrmStations; });
    kinds.Register(ktDiagnostics, [] { return new TDiagnostic; });
    kinds.Register(ktStatus, [] { return new TfrmStatus; });
    kinds.Register(ktControlPanel, [] { return new TControlForm; });
    kinds.Register(ktSequencer, [] { return new TSequencer; });
    kinds.Register(ktFileManager, [] { return new TFilesWindow; });
}

}  // namespace orbiqa
