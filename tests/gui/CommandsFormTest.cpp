// The commands quick reference, on the shipped reference files and on small made-up ones.
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "base/ScopedOverride.h"
#include "shell/TCommandsForm.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// Each text block becomes one string, empty paragraphs included, so blank separator lines can be
// compared too.
QStringList Lines(const QTextEdit* view) {
    QStringList lines;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

}  // namespace

TEST(CommandsReference, ShippedFilesLoad) {
    RecordingPrompts prompts;
    // For this scope, the form loads its reference files from the data folder.
    const ScopedOverride folder(TCommandsForm::Folder, QString(ORBIQA_DATA_DIR));
    // Index 0 reads RobotRef.ini and index 1 reads PrealRef.ini, as the missing-file case below
    // shows.
    for (int index : {0, 1}) {
        auto* w = new TCommandsForm;
        ASSERT_TRUE(w->Load(index)) << index;
        EXPECT_GT(w->cbCommand->count(), 10);
        EXPECT_FALSE(w->lblShortDesc->text().isEmpty());
        EXPECT_TRUE(Lines(w->redCommands).contains("Syntax:"));
        delete w;
    }
}

TEST(CommandsReference, RenderingSortingAndDamage) {
    RecordingPrompts prompts;
    QTemporaryDir dir;
    const ScopedOverride folder(TCommandsForm::Folder, dir.path());
    // The header claims three commands but only two sections follow, alpha has Parameters1 and
    // Parameters3 with no Parameters2, and its second example is a bare prompt.
    ASSERT_TRUE(WriteAll(dir.path() + "/RobotRef.ini",
                         "[General]\r\nCommands=3\r\n"
                         "[Command.0]\r\nName=zeta\r\nShortDesc=Last\r\nSyntax1=zeta\r\n"
                         "[Command.1]\r\nName=alpha\r\nShortDesc=First\r\nParameters1=p1\r\nParameters3=p3\r\n"
                         "Example1=alpha\r\nExample2=>\r\n"));
    TCommandsForm w;
    ASSERT_TRUE(w.Load(0));
    // Sorted names; the file's third command is missing and shows with an empty name.
    EXPECT_EQ(w.cbCommand->itemText(0), "");
    EXPECT_EQ(w.cbCommand->itemText(1), "alpha");
    EXPECT_EQ(w.cbCommand->itemText(2), "zeta");
    w.cbCommand->setCurrentIndex(1);
    EXPECT_EQ(w.lblShortDesc->text(), "First");
    // Sections alpha lacks still print their heading with empty lines, and the parameters list
    // skips the absent Parameters2.
    const QStringList expected{"Syntax:", "", "", "Parameters:", "p1", "p3", "", "Returns:", "", "",
                               "Description:", "", "", "Example:", "alpha", ">"};
    EXPECT_EQ(Lines(w.redCommands), expected);
    w.resize(700, 500);  // laid out again, same text
    EXPECT_EQ(Lines(w.redCommands), expected);

    // Only indices 0 and 1 name a file, so 2 is refused as a parameter error.
    EXPECT_FALSE(w.Load(2));
    EXPECT_EQ(prompts.Messages.back(), "Invalid parameter");
    EXPECT_EQ(prompts.Titles.back(), "Error");
    EXPECT_FALSE(w.Load(1));  // no PrealRef.ini here
    EXPECT_EQ(prompts.Messages.back(), "Missing help file");
    // Exactly the two failed loads raised a prompt, each titled Error.
    EXPECT_EQ(prompts.Titles, (std::vector<std::string>{"Error", "Error"}));
}
