/*
 * Stamps each release by key code; a press within GapMs of its key's release counts as a repeat.
 */
#include "shell/KeyRepeat.h"

#include <QKeyEvent>

namespace orbiqa {

bool KeyRepeat::IsRepeat(const QKeyEvent* key) {
    if (key->isAutoRepeat()) return true;
    if (key->type() == QEvent::KeyRelease) {
        ReleasedAt[key->key()] = Clock.elapsed();
        return false;
    }
    const auto it = ReleasedAt.find(key->key());
    const bool repeat = it != ReleasedAt.end() && Clock.elapsed() - it->second < GapMs;
    // Each release stamp answers one press only.
    if (it != ReleasedAt.end()) ReleasedAt.erase(it);
    return repeat;
}

}  // namespace orbiqa
