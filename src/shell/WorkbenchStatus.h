// The right-hand panels of the main window's status bar: where the active window is
// connected (the connection's name, its port and the device behind it, the rate and the
// state: connected, no reply, device lost, closed) and a mark while a terminal logs, with the
// log files in its tool tip. The hints of menus and tool buttons keep the left of the bar.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QLabel;
class QStatusBar;

namespace orbiqa {

class TConnectionObject;
class TMDIChild;

class WorkbenchStatus : public QObject {
    Q_OBJECT
public:
    explicit WorkbenchStatus(QStatusBar* bar);
    ~WorkbenchStatus() override;

    // Follows the connection of the active window (none: the connection panels hide) and
    // marks whether any of the children logs.
    void Show(TMDIChild* active, const std::vector<TMDIChild*>& children);
    // Shows the followed connection as it is now.
    void Refresh();

    // What the panels say about a connection.
    static QString StateText(const TConnectionObject& connection);
    static QString PlaceText(const TConnectionObject& connection);  // "COM17 → /dev/pts/3"
    static QString RateText(const TConnectionObject& connection);   // "115200 baud"
    static QString NameOf(const TConnectionObject& connection);     // its name in the connection list

    QLabel* ConnectionName;
    QLabel* Place;
    QLabel* Rate;
    QLabel* State;
    QLabel* LogMark;

private:
    void Follow(TConnectionObject* connection);
    QPointer<TConnectionObject> Followed;
    std::vector<QMetaObject::Connection> Watches;
};

}  // namespace orbiqa
