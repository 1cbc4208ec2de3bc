// The commands quick reference: the firmware commands of robots or prealigners from a
// reference file beside the program, one command at a time.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTextEdit;

namespace orbiqa {

struct RCommand {
    std::string Name;
    std::string ShortDesc;
    // Lines 1..9 of each section (index 0 unused).
    std::array<std::string, 10> Syntax, Parameters, Returns, Description, Example;
};

class TCommandsForm : public QWidget {
    Q_OBJECT
public:
    explicit TCommandsForm(QWidget* parent = nullptr);

    // Fills the window from reference file 0 ("RobotRef.ini") or 1 ("PrealRef.ini").
    bool Load(int index);
    void UpdateInfo(int i);
    void cbCommandChange();

    std::vector<RCommand> Commands;
    QComboBox* cbCommand;
    QLabel* lblShortDesc;
    QTextEdit* redCommands;

    // Where the reference files are looked for first; the program's folder when empty.
    static QString Folder;
    static QString FilePath(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace orbiqa
