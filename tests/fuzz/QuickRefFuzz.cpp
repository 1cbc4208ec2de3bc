// The quick reference file reader (TCommandsForm::Load) on any text as "RobotRef.ini", in a
// window on the offscreen platform: it loads and shows a command, or says that the file is
// missing; every command named in the list is one the file defines.
#include <QApplication>
#include <QComboBox>

#include <cstdlib>

#include "FuzzSupport.h"
#include "shell/TCommandsForm.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(*argc, *argv);  // kept to the end: the windows of the target outlive any scope
    InstallSilentPrompts();
    TCommandsForm::Folder = ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteScratchFile("RobotRef.ini", data, size);
    FUZZ_CHECK(TCommandsForm::FilePath(0).toStdString() == ScratchPath("RobotRef.ini"));
    TCommandsForm form;
    if (form.Load(0)) {
        FUZZ_CHECK(!form.Commands.empty() && form.Commands.size() <= 10000);
        FUZZ_CHECK(form.cbCommand->count() == int(form.Commands.size()));
    }
    return 0;
}
