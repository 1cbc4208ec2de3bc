#include "shell/WindowKinds.h"

#include "errors/TErrorBrowse.h"
#include "shell/TMainForm.h"

namespace orbiqa {

void RegisterWindowKinds() {
    TMainForm::RegisterChildKind(ktErrorBrowser, [] { return new TErrorBrowse; });
}

}  // namespace orbiqa
