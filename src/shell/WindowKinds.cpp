/*
 * Registers with the main window a factory for each of three child-window kinds (error browser,
 * text editor, terminal); each call of a factory makes a new window.
 */
#include "shell/WindowKinds.h"

#include "errors/TErrorBrowse.h"
#include "shell/TMDITextEdit.h"
#include "shell/TTerminal.h"
#include "shell/TMainForm.h"

namespace orbiqa {

void RegisterWindowKinds() {
    TMainForm::RegisterChildKind(ktErrorBrowser, [] { return new TErrorBrowse; });
    TMainForm::RegisterChildKind(ktTextEditor, [] { return new TMDITextEdit; });
    TMainForm::RegisterChildKind(ktTerminal, [] { return new TTerminal; });
}

}  // namespace orbiqa
