// The window layout file ("Desktop.tmp"): the main window's bounds and state, the last file
// of the open dialog, and a block for every child window that is kept (kind tags up to 100),
// the active one first. Written with a damaged mark that is replaced by the version only
// once everything is in, so a half-written file is never restored.
#pragma once

#include <QString>

namespace orbiqa {

class TMainForm;

class LayoutFile {
public:
    explicit LayoutFile(TMainForm& main) : Main(main) {}

    // false when the file could not be written whole.
    bool Save(const QString& path);
    // Restores what the file holds; a missing file is no error. false, with a message for a
    // damaged child block, when the file is damaged or of another version.
    bool Restore(const QString& path);

private:
    TMainForm& Main;
};

}  // namespace orbiqa
