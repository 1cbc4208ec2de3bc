/*
 * A top-level reference window that reads one of two INI reference files into RCommand records and
 * shows one command at a time. Load finds the file through FilePath and reads the command count
 * and then each Command.N section. It fills the combo box with the sorted names and shows the
 * first one through cbCommandChange. cbCommandChange finds the record whose name matches the box's
 * text, and UpdateInfo writes its five sections into the read-only editor. A resize rebuilds that
 * text.
 */
#include "shell/TCommandsForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

// Reference files are 8-bit text: read as bytes, without any character conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "connections/Prompts.h"
#include "connections/SettingsStore.h"

namespace orbiqa {

QString TCommandsForm::Folder;

namespace {
// Indexed by the argument of Load and FilePath: 0 for robots, 1 for prealigners.
const char* const FileNames[2] = {"RobotRef.ini", "PrealRef.ini"};
}

// Load checks the index before calling. FilePath indexes FileNames without checking.
QString TCommandsForm::FilePath(int index) {
    // Beside the program, or in the installed data folder.
    QStringList folders;
    if (!Folder.isEmpty()) folders << Folder;
    folders << QString::fromStdString(AppDir()) << QString::fromStdString(AppDir()) + "../share/orbiqa";
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(FileNames[index]);
        if (QFile::exists(path)) return path;
    }
    // When no folder has the file, the path in the first folder tried is returned. The read then
    // simply finds no commands.
    return QDir(folders.front()).filePath(FileNames[index]);
}

TCommandsForm::TCommandsForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Commands Reference");
    // The window deletes itself when closed, so nothing may keep a pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    cbCommand = new QComboBox;
    cbCommand->setFixedWidth(145);
    lblShortDesc = new QLabel;
    QFont bold = lblShortDesc->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    lblShortDesc->setFont(bold);
    top->addWidget(cbCommand);
    top->addWidget(lblShortDesc, 1);
    layout->addLayout(top);
    redCommands = new QTextEdit;
    redCommands->setReadOnly(true);
    redCommands->setLineWrapMode(QTextEdit::NoWrap);
    layout->addWidget(redCommands, 1);
    // User picks arrive here. The filling in Load is silenced by its QSignalBlocker.
    connect(cbCommand, &QComboBox::currentIndexChanged, this, [this] { cbCommandChange(); });
    resize(571, 452);
}

bool TCommandsForm::Load(int index) {
    // Only the two known files are accepted. Any other index is reported and nothing is loaded.
    if (index != 0 && index != 1) {
        Prompts().TitledMessage(MsgKind::Error, "Error", "Invalid parameter");
        return false;
    }
    CSimpleIniCaseA ini;
    // Unicode off, together with SI_NO_CONVERSION, keeps keys and values as raw bytes.
    ini.SetUnicode(false);
    ini.LoadFile(FilePath(index).toLocal8Bit().constData());  // a missing file reads as no commands
    cbCommand->clear();
    // A missing file, a missing key and a count of zero all read as 0 and end in "Missing help
    // file".
    const long n = ini.GetLongValue("General", "Commands", 0);
    if (n <= 0) {
        Prompts().TitledMessage(MsgKind::Error, "Error", "Missing help file");
        return false;
    }
    // At most 10000 records are made. For example, Commands=3 gives the sections Command.0,
    // Command.1 and Command.2.
    Commands.assign(size_t(std::min<long>(n, 10000)), RCommand{});
    QStringList names;
    for (size_t i = 0; i < Commands.size(); ++i) {
        const std::string section = "Command." + std::to_string(i);
        RCommand& r = Commands[i];
        auto value = [&](const std::string& key) { return std::string(ini.GetValue(section.c_str(), key.c_str(), "")); };
        r.Name = value("Name");
        r.ShortDesc = value("ShortDesc");
        // The keys run Syntax1 to Syntax9, and likewise for the other four sections. Absent keys
        // read as empty strings.
        for (int k = 1; k <= 9; ++k) {
            const std::string n = std::to_string(k);
            r.Syntax[size_t(k)] = value("Syntax" + n);
            r.Parameters[size_t(k)] = value("Parameters" + n);
            r.Returns[size_t(k)] = value("Returns" + n);
            r.Description[size_t(k)] = value("Description" + n);
            r.Example[size_t(k)] = value("Example" + n);
        }
        names << QString::fromLatin1(r.Name.c_str());
    }
    // The box shows names sorted without regard to case, while Commands keeps file order. That is
    // why cbCommandChange matches by name, not by position.
    names.sort(Qt::CaseInsensitive);
    {
        // Signals are blocked so that adding items does not trigger cbCommandChange on a
        // half-filled box. It is called once, below.
        const QSignalBlocker quiet(cbCommand);
        cbCommand->addItems(names);
        cbCommand->setCurrentIndex(0);
    }
    cbCommandChange();
    return true;
}

void TCommandsForm::cbCommandChange() {
    const std::string chosen = cbCommand->currentText().toLatin1().toStdString();
    // Every record with the chosen name is shown in turn, so with duplicate names the last one
    // stays on screen.
    for (size_t i = 0; i < Commands.size(); ++i)
        if (Commands[i].Name == chosen) UpdateInfo(int(i));
}

void TCommandsForm::UpdateInfo(int i) {
    const RCommand& r = Commands[size_t(i)];
    lblShortDesc->setText(QString::fromLatin1(r.ShortDesc.c_str()));
    redCommands->clear();
    QTextCursor cursor(redCommands->document());
    QTextBlockFormat heading, indented;
    indented.setTextIndent(50);
    QTextCharFormat bold, regular;
    bold.setFontWeight(QFont::Bold);
    regular.setFontWeight(QFont::Normal);
    // Each heading with its line array, in the order they are shown.
    const std::pair<const char*, const std::array<std::string, 10>*> sections[] = {
        {"Syntax:", &r.Syntax}, {"Parameters:", &r.Parameters}, {"Returns:", &r.Returns},
        {"Description:", &r.Description}, {"Example:", &r.Example}};
    bool first = true;
    for (const auto& [title, lines] : sections) {
        if (lines == &r.Description) {
            QFont fixed("Courier New");
            fixed.setStyleHint(QFont::TypeWriter);
            redCommands->setFont(fixed);
        }
        // The first heading reuses the empty block that clear left behind. Each later heading
        // starts a new block.
        if (!first) cursor.insertBlock(heading);
        else cursor.setBlockFormat(heading);
        first = false;
        cursor.insertText(title, bold);
        for (int k = 1; k <= 9; ++k) {
            if (k > 1 && (*lines)[size_t(k)].empty()) continue;
            cursor.insertBlock(indented);
            cursor.insertText(QString::fromLatin1((*lines)[size_t(k)].c_str()), regular);
        }
        // A blank block separates the sections. None follows the last one.
        if (lines != &r.Example) cursor.insertBlock(heading);
    }
    // Shows the text from the top rather than where the insertion ended.
    redCommands->moveCursor(QTextCursor::Start);
}

void TCommandsForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only after a successful Load, because before that the box has no names to match.
    if (!Commands.empty()) cbCommandChange();  // laid out again for the new width
}

}  // namespace orbiqa
