// One user's hold on a connection object: it keeps the object alive however the connection
// list changes (a deleted or renamed connection lives on while a window still uses it), and
// it counts as a user of the link, which closes when its last user lets go.
#pragma once

#include <QPointer>

#include <memory>

#include "connections/TConnectionObject.h"

namespace orbiqa {

class ConnectionUse {
public:
    ConnectionUse() = default;
    // An object of the connection list is shared and kept alive. One that is not shared (a
    // command-line tool's or a test's own) is followed instead: when its owner destroys it,
    // the hold becomes empty rather than dangling.
    explicit ConnectionUse(TConnectionObject* object)
        : Owned(object ? object->weak_from_this().lock() : nullptr), Object(object) {
        if (Object) Object->AddUser();
    }
    ~ConnectionUse() { Reset(); }
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;
    ConnectionUse(ConnectionUse&& other) noexcept : Owned(std::move(other.Owned)), Object(other.Object) {
        other.Object.clear();
    }
    ConnectionUse& operator=(ConnectionUse&& other) noexcept {
        if (this != &other) {
            Reset();
            Owned = std::move(other.Owned);
            Object = other.Object;
            other.Object.clear();
        }
        return *this;
    }

    // Lets go; the link closes when this was its last user.
    void Reset() {
        if (TConnectionObject* object = Object.data()) {
            Object.clear();
            object->RemoveUser();
        }
        Owned.reset();  // last, so the object lives through RemoveUser
    }
    TConnectionObject* get() const { return Object.data(); }
    TConnectionObject* operator->() const { return Object.data(); }
    explicit operator bool() const { return !Object.isNull(); }

private:
    std::shared_ptr<TConnectionObject> Owned;  // empty for an object that is not shared
    QPointer<TConnectionObject> Object;
};

}  // namespace orbiqa
