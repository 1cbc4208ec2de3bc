/*
 * Collects the search text and the two options. The search itself is left to whoever connects to
 * the Find signal; that code reads FindWhat, WholeWord and MatchCase directly.
 */
#include "shell/TFindDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbiqa {

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Find");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FindWhat = new QLineEdit;
    form->addRow("Find what:", FindWhat);
    layout->addLayout(form);
    WholeWord = new QCheckBox("Match whole word only");
    MatchCase = new QCheckBox("Match case");
    layout->addWidget(WholeWord);
    layout->addWidget(MatchCase);
    auto* buttons = new QHBoxLayout;
    auto* find = new QPushButton("Find Next");
    auto* cancel = new QPushButton("Cancel");
    find->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Find Next only emits Find. The dialog stays open for the next search.
    connect(find, &QPushButton::clicked, this, &TFindDialog::Find);
    // Cancel hides the dialog rather than rejecting or closing it, so the dialog and its entries
    // remain for the next use.
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

}  // namespace orbiqa
