#include "shell/TBaseConnectionForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/Workbench.h"

namespace orbiqa {

TBaseConnectionForm::TBaseConnectionForm(int kindTag, QWidget* parent) : TMDIChild(kindTag, parent) {
    LTopPanel = new QWidget(Panel());
    LTopPanel->setFixedHeight(33);
    auto* strip = new QHBoxLayout(LTopPanel);
    strip->setContentsMargins(6, 4, 6, 4);
    Label1 = new QLabel("Target", LTopPanel);
    strip->addWidget(Label1);
    cbConnections = new QComboBox(LTopPanel);
    // As wide as the longest connection name, within bounds that keep the window's width.
    cbConnections->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbConnections->setMinimumWidth(201);
    cbConnections->setMaximumWidth(320);
    strip->addWidget(cbConnections);
    strip->addStretch(1);
    PanelLayout()->addWidget(LTopPanel);
    Content = new QWidget(Panel());
    PanelLayout()->addWidget(Content, 1);
    connect(cbConnections, &QComboBox::activated, this, [this] {
        if (!Filling) cbConnectionsChange();
    });
    resize(380, 418);
}

TBaseConnectionForm::~TBaseConnectionForm() { EndLineWork(); }

void TBaseConnectionForm::FillConnections() {
    Filling = true;
    cbConnections->clear();
    if (TConnectionList* list = ConnectionList())
        for (int i = 0; i < list->Count(); ++i) cbConnections->addItem(QString::fromStdString(list->Name(i)));
    Filling = false;
}

std::string TBaseConnectionForm::StartConnection() const {
    if (!OpenOn.empty()) return OpenOn;
    return Settings() ? Preferences::Load(*Settings()).DefaultConnection : "";
}

void TBaseConnectionForm::FormShow() {
    FillConnections();
    cbConnections->setCurrentIndex(cbConnections->findText(QString::fromStdString(StartConnection())));
    FallBackIfSilent = true;
    ConnectionChanged();
}

void TBaseConnectionForm::cbConnectionsChange() { ConnectionChanged(); }

void TBaseConnectionForm::ConnectionChanged() {
    const int binding = ++Bindings;
    ConnectPending = true;
    auto connected = [this, binding](const ConnectReport&) {
        if (binding != Bindings) return;  // a later binding took its place
        ConnectPending = false;
        SetCaption();
        // A window opened on a default connection that does not answer lets go of it.
        if (std::exchange(FallBackIfSilent, false) && cbConnections->currentIndex() != 0 &&
            (!Connection() || Connection()->NoReply)) {
            cbConnections->setCurrentIndex(0);
            cbConnectionsChange();
            return;
        }
        Connected();
    };
    TConnectionList* list = ConnectionList();
    const int index = cbConnections->currentIndex();
    if (list && index >= 0 && index < list->Count()) BindConnection(*list, index, ConnectionHold(), this, connected);
    else connected(ConnectReport{});
    disconnect(ReconnectWatch);
    disconnect(AnswerWatch);
    if (TConnectionObject* c = Connection()) {
        ReconnectWatch = connect(c, &TConnectionObject::reconnected, this, [this](const std::string& was, int kind) {
            Reconnected(was, kind, TargetBack::Replugged);
        });
        AnswerWatch = connect(c, &TConnectionObject::answeredAgain, this, [this](const std::string& was, int kind) {
            Reconnected(was, kind, TargetBack::AnsweredAgain);
        });
    }
    SetCaption();
}

void TBaseConnectionForm::Connected() {}

void TBaseConnectionForm::Reconnected(const std::string&, int previousKind, TargetBack) {
    if (Connection() && Connection()->TargetKind != previousKind) ConnectionChanged();
}

std::string TBaseConnectionForm::TargetReplacedText(const std::string& previousDescription) const {
    return cbConnections->currentText().toStdString() + " now answers as " +
           (Connection() ? Connection()->Description() : std::string()) + ", was " + previousDescription;
}

void TBaseConnectionForm::ReloadConnections() {
    QString name = cbConnections->currentText();
    if (Workbench() && !Workbench()->RenamedConnection().empty())
        name = QString::fromStdString(Workbench()->RenamedConnection());
    // The old hold is let go only after the new binding: a connection that is still listed
    // stays open, one that went away closes when this window was its last user.
    const ConnectionUse previous = std::move(ConnectionHold());
    FillConnections();
    const int index = name.isEmpty() ? -1 : cbConnections->findText(name);
    cbConnections->setCurrentIndex(index >= 0 ? index : 0);
    ConnectionChanged();
}

bool TBaseConnectionForm::RunOnLine(std::function<void(TConnectionObject&)> work, std::function<void()> done,
                                    bool ask) {
    TConnectionObject* c = Connection();
    if (!c) return false;
    ++LineJobs;
    AskingJobs += ask ? 1 : 0;
    c->RunJob(
        this, [c, work = std::move(work)] { work(*c); },
        [this, done = std::move(done), ask] {
            --LineJobs;
            AskingJobs -= ask ? 1 : 0;
            if (done) done();
            if (CloseWhenIdle && LineJobs == 0) {
                if (QMdiSubWindow* frame = Frame()) frame->close();
                else close();
            }
        });
    return true;
}

void TBaseConnectionForm::CancelLineWork() {
    if (TConnectionObject* c = Connection()) c->CancelJobsOf(this);
}

bool TBaseConnectionForm::CloseQuery() {
    if (AskingJobs > 0) {
        // Cancelled already: the window closes as soon as the work has ended.
        if (!CloseWhenIdle && Prompts().Ask(MsgKind::Confirmation, "Cancel the running operation?",
                                            {Answer::Yes, Answer::No}) == Answer::Yes) {
            CloseWhenIdle = true;
            CancelLineWork();
        }
        return false;
    }
    if (!TMDIChild::CloseQuery()) return false;
    // Work that only looks ends with the window, which goes at once (the main window's exit
    // too): what is left of it is waited for when the window is deleted.
    if (LineJobs > 0) CancelLineWork();
    return true;
}

void TBaseConnectionForm::EndLineWork() {
    if (LineJobs > 0 && Connection()) Connection()->EndJobsOf(this);
}

void TBaseConnectionForm::closeEvent(QCloseEvent* event) {
    TMDIChild::closeEvent(event);
    if (!event->isAccepted()) return;
    if (Connection()) Connection()->DetachTerminal(this);
    UseConnection(nullptr);  // closes the link when this window was its last user
}

}  // namespace orbiqa
