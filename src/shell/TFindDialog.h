// The find dialog: the text, match case and whole word; searching runs in the main window.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace orbiqa {

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QLineEdit* FindWhat;
    QCheckBox* MatchCase;
    QCheckBox* WholeWord;

signals:
    void Find();
};

}  // namespace orbiqa
