// The base of the windows that talk to a target: a "Target" strip whose box picks the
// connection the window is bound to.
#pragma once

#include "shell/TMDIChild.h"

class QComboBox;
class QLabel;

namespace orbiqa {

class TBaseConnectionForm : public TMDIChild {
    Q_OBJECT
public:
    explicit TBaseConnectionForm(int kindTag = ktDiagnostics, QWidget* parent = nullptr);
    ~TBaseConnectionForm() override;

    // Fills the box, picks the default connection and binds it; falls back to "[none]" when
    // the target does not answer.
    virtual void FormShow();
    virtual void ConnectionChanged();
    void ReloadConnections();
    void FillConnections();

    QComboBox* cbConnections;
    QLabel* Label1;
    QWidget* LTopPanel;
    // The window's own controls go here, below the "Target" strip.
    QWidget* Content;

protected:
    void closeEvent(QCloseEvent* event) override;

    // The box's selection handler; the terminal replaces it.
    virtual void cbConnectionsChange();

private:
    bool Filling = false;
};

}  // namespace orbiqa
