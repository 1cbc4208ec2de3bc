/*
 * Keeps the status bar's permanent labels up to date. Show makes the panels follow the active
 * child's connection and rebuilds the logging mark from every child that has the ICanLog
 * capability. Follow subscribes to the followed connection's signals so that each change reruns
 * Refresh. Followed is a QPointer, so a destroyed connection reads as null. SetText hides any
 * label whose text is empty.
 */
#include "shell/WorkbenchStatus.h"

#include <QLabel>
#include <QStatusBar>

#include "connections/ConnectionSpec.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/Capabilities.h"
#include "shell/TMDIChild.h"
#include "shell/ToolIcons.h"

namespace orbiqa {

namespace {

// Panels start hidden, so a panel takes no room until SetText gives it text; the status bar
// parents the label.
QLabel* Panel(QStatusBar* bar, const char* name, const QString& hint) {
    auto* label = new QLabel(bar);
    label->setObjectName(name);
    label->setToolTip(hint);
    label->setContentsMargins(4, 0, 4, 0);
    label->hide();
    bar->addPermanentWidget(label);
    return label;
}

// Text is set only when it changes, and visibility follows whether the text is empty.
void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
    label->setVisible(!text.isEmpty());
}

}  // namespace

// LogMark gets no hint here; Show sets its tool tip to the log file paths.
WorkbenchStatus::WorkbenchStatus(QStatusBar* bar) : QObject(bar) {
    LogMark = Panel(bar, "sbLogging", "");
    LogMark->setTextFormat(Qt::RichText);
    ConnectionName = Panel(bar, "sbConnection", "The connection of the active window");
    Place = Panel(bar, "sbPort", "The port and the device behind it");
    Rate = Panel(bar, "sbRate", "The line rate");
    State = Panel(bar, "sbState", "The state of the connection");
}

WorkbenchStatus::~WorkbenchStatus() = default;

// Matches the connection by address in the connection list; it returns an empty name when there is
// no list or no match, which hides the panel.
QString WorkbenchStatus::NameOf(const TConnectionObject& connection) {
    if (const TConnectionList* list = ConnectionList())
        for (int i = 0; i < list->Count(); ++i)
            if (list->Object(i) == &connection) return QString::fromStdString(list->Name(i));
    return {};
}

QString WorkbenchStatus::PlaceText(const TConnectionObject& connection) {
    const ConnectionSpec spec = ConnectionSpec::Parse(connection.ConnectionString);
    const QString port = QString::fromStdString(spec.Port);
    const QString device = QString::fromStdString(connection.DeviceName());
    // A device name that is empty or the same as the port adds nothing, so only the port shows;
    // otherwise the text is "port → device".
    if (device.isEmpty() || device == port) return port;
    return port + " \u2192 " + device;
}

QString WorkbenchStatus::RateText(const TConnectionObject& connection) {
    // The rate the line runs at now (it changes when the host rate is switched), else the
    // configured one.
    if (const int rate = connection.LineRate(); rate > 0) return QString::number(rate) + " baud";
    const ConnectionSpec spec = ConnectionSpec::Parse(connection.ConnectionString);
    return spec.Rate.empty() ? QString() : QString::fromStdString(spec.Rate) + " baud";
}

QString WorkbenchStatus::StateText(const TConnectionObject& connection) {
    // The first matching check wins. A connection waiting for its device reads as lost even while
    // closed, and "no reply" is shown only for an open connection.
    if (connection.WaitingForDevice()) return "device lost \u2014 waiting";
    if (connection.IsDeviceLost()) return "device back: F5 reconnects";
    if (!connection.IsOpen()) return "closed";
    if (connection.NoReply) return "no reply";
    if (!connection.ReconnectedAt.empty()) return QString::fromStdString("reconnected " + connection.ReconnectedAt);
    return "connected";
}

void WorkbenchStatus::Follow(TConnectionObject* connection) {
    // Returns early for the same non-null connection, or when both are null with nothing
    // subscribed. If the followed connection was destroyed (QPointer null) but its watches remain,
    // it goes on to drop those stale handles.
    if (connection == Followed.data() && (connection || Watches.empty())) return;
    // Drops the old subscriptions so that a previous connection's signals no longer refresh the
    // panels.
    for (const QMetaObject::Connection& watch : Watches) disconnect(watch);
    Watches.clear();
    Followed = connection;
    if (!connection) return;
    // With this as the context object, the connections end when this object is destroyed. Each of
    // the five signals reruns Refresh.
    auto refresh = [this] { Refresh(); };
    Watches.push_back(connect(connection, &TConnectionObject::deviceLost, this, refresh));
    Watches.push_back(connect(connection, &TConnectionObject::deviceBack, this, refresh));
    Watches.push_back(connect(connection, &TConnectionObject::reconnected, this, refresh));
    Watches.push_back(connect(connection, &TConnectionObject::identified, this, refresh));
    Watches.push_back(connect(connection, &TConnectionObject::busyChanged, this, refresh));
}

void WorkbenchStatus::Refresh() {
    const TConnectionObject* c = Followed.data();
    SetText(ConnectionName, c ? NameOf(*c) : QString());
    SetText(Place, c ? PlaceText(*c) : QString());
    SetText(Rate, c ? RateText(*c) : QString());
    const QString state = c ? StateText(*c) : QString();
    SetText(State, state);
    // The colour is chosen from the state text: connected or reconnected gives green, "no reply"
    // gives amber, and every other state gives red. An empty state (no connection) clears the
    // style sheet.
    const bool good = state == "connected" || state.startsWith("reconnected");
    const char* color = good ? "#1d7a35" : state == "no reply" ? "#9a6700" : "#c5221f";
    const QString sheet = state.isEmpty() ? QString() : QString("QLabel { color: %1; font-weight: bold; }").arg(color);
    // The style sheet is reapplied only when it changes, because setting it restyles the label.
    if (State->styleSheet() != sheet) State->setStyleSheet(sheet);
}

// Refresh runs after Follow, so the panels show the new connection at once rather than waiting for
// its next signal.
void WorkbenchStatus::Show(TMDIChild* active, const std::vector<TMDIChild*>& children) {
    Follow(active ? active->Connection() : nullptr);
    Refresh();
    QStringList files, stopped;
    // A child that is logging counts only as logging; only a child that is not logging can count
    // as stopped. Children without ICanLog are skipped.
    for (TMDIChild* child : children) {
        const ICanLog* log = Capability<ICanLog>(child);
        if (log && log->IsLogging()) files << QString::fromStdString(log->LogFilePath());
        else if (log && log->LogStopped()) stopped << QString::fromStdString(log->LogFilePath());
    }
    // A log that stopped by itself (its disk full) shows until logging starts again.
    const QString mark = !stopped.isEmpty() ? QString("<span style='color:#c5221f'>log stopped</span>")
                         : files.isEmpty()  ? QString()
                                            : QString("<span style='color:#c5221f'>\u25CF</span> Logging");
    // A stopped log takes precedence over active logging in the mark, but the tool tip lists both
    // groups.
    SetText(LogMark, mark);
    QStringList tips;
    if (!files.isEmpty()) tips << "Logging to " + files.join("\n");
    if (!stopped.isEmpty()) tips << "Logging stopped, the file could not take a write: " + stopped.join("\n");
    const QString tip = tips.join("\n");
    if (LogMark->toolTip() != tip) LogMark->setToolTip(tip);
}

}  // namespace orbiqa
