// The window layout file reader (LayoutFile::Restore) on any bytes, with a main window on the
// offscreen platform that knows the text editor (the kind whose block holds the most) and no
// other kind. Whatever the file holds, the main window comes through and the windows
// restored have their blocks whole; they are closed again after each input.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstdlib>

#include "FuzzSupport.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "editor/ui/TMDITextEdit.h"
#include "shell/LayoutFile.h"
#include "shell/TMainForm.h"
#include "shell/WindowRegistry.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

namespace {

TMainForm* g_main = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(*argc, *argv);  // kept to the end: the windows of the target outlive any scope
    InstallSilentPrompts();
    OpenSettingsFile(ScratchFolder() + "/ZPR.ini");
    CreateConnectionList();
    static WindowRegistry kinds;
    kinds.Register(ktTextEditor, [] { return new TMDITextEdit; });
    g_main = new TMainForm(kinds);  // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("Desktop.tmp", data, size);
    LayoutFile layout(*g_main);
    const bool ok = layout.Restore(QString::fromStdString(path));
    const auto windows = g_main->Mdi()->subWindowList();
    if (ok) FUZZ_CHECK(int(windows.size()) == int(g_main->Children().size()));
    for (QMdiSubWindow* w : windows) delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
