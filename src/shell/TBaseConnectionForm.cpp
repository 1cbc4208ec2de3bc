#include "shell/TBaseConnectionForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/TMainForm.h"

namespace orbiqa {

TBaseConnectionForm::TBaseConnectionForm(int kindTag, QWidget* parent) : TMDIChild(kindTag, parent) {
    LTopPanel = new QWidget(Panel());
    LTopPanel->setFixedHeight(33);
    auto* strip = new QHBoxLayout(LTopPanel);
    strip->setContentsMargins(6, 4, 6, 4);
    Label1 = new QLabel("Target", LTopPanel);
    strip->addWidget(Label1);
    cbConnections = new QComboBox(LTopPanel);
    cbConnections->setFixedWidth(201);
    strip->addWidget(cbConnections);
    strip->addStretch(1);
    PanelLayout()->addWidget(LTopPanel);
    Content = new QWidget(Panel());
    PanelLayout()->addWidget(Content, 1);
    connect(cbConnections, &QComboBox::activated, this, [this] {
        if (!Filling) cbConnectionsChange();
    });
    RegisterConnectionWindow(this);
    resize(380, 418);
}

TBaseConnectionForm::~TBaseConnectionForm() { UnregisterConnectionWindow(this); }

void TBaseConnectionForm::FillConnections() {
    Filling = true;
    cbConnections->clear();
    if (TConnectionList* list = ConnectionList())
        for (int i = 0; i < list->Count(); ++i) cbConnections->addItem(QString::fromStdString(list->Name(i)));
    Filling = false;
}

void TBaseConnectionForm::FormShow() {
    FillConnections();
    const std::string preferred = Settings() ? Settings()->ReadString("Preferences", "DefaultConnection", "") : "";
    cbConnections->setCurrentIndex(cbConnections->findText(QString::fromStdString(preferred)));
    ConnectionChanged();
    if (!Connection() || Connection()->NoReply) {
        cbConnections->setCurrentIndex(0);
        ConnectionChanged();
    }
}

void TBaseConnectionForm::cbConnectionsChange() { ConnectionChanged(); }

void TBaseConnectionForm::ConnectionChanged() {
    if (TConnectionList* list = ConnectionList()) BindConnection(*list, cbConnections->currentIndex(), *this);
    SetCaption();
}

void TBaseConnectionForm::ReloadConnections() {
    QString name = cbConnections->currentText();
    if (TMainForm* main = MainForm(); main && !main->RenameHint.empty()) name = QString::fromStdString(main->RenameHint);
    SetConnection(nullptr);
    FillConnections();
    const int index = name.isEmpty() ? -1 : cbConnections->findText(name);
    cbConnections->setCurrentIndex(index >= 0 ? index : 0);
    ConnectionChanged();
}

void TBaseConnectionForm::closeEvent(QCloseEvent* event) {
    TMDIChild::closeEvent(event);
    if (!event->isAccepted()) return;
    TConnectionObject* connection = Connection();
    if (connection && !ConnectionInUseElsewhere(this, connection)) connection->Close();
    SetConnection(nullptr);
}

}  // namespace orbiqa
