// Tells a key held down from a key pressed again. X11 sends a held key's auto-repeat as a
// release and a press with the same time, and Qt does not always flag them as repeats: a
// press that follows a release of the same key within a few milliseconds is the same hold.
#pragma once

#include <QElapsedTimer>
#include <map>

class QKeyEvent;

namespace orbiqa {

class KeyRepeat {
public:
    static constexpr int GapMs = 50;

    KeyRepeat() { Clock.start(); }
    // Takes every press and release of the keys watched; true for a press that only
    // repeats a key still held, which is to be ignored.
    bool IsRepeat(const QKeyEvent* key);

private:
    QElapsedTimer Clock;
    std::map<int, qint64> ReleasedAt;  // by key code
};

}  // namespace orbiqa
