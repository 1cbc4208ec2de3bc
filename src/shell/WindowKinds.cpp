#include "shell/WindowKinds.h"

#include "errors/TErrorBrowse.h"
#include "shell/TMDITextEdit.h"
#include "shell/TMainForm.h"

namespace orbiqa {

void RegisterWindowKinds() {
    TMainForm::RegisterChildKind(ktErrorBrowser, [] { return new TErrorBrowse; });
    TMainForm::RegisterChildKind(ktTextEditor, [] { return new TMDITextEdit; });
}

}  // namespace orbiqa
