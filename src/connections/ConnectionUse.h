// One user's hold on a connection object: it keeps the object alive however the connection
// list changes (a deleted or renamed connection lives on while a window still uses it), and
// it counts as a user of the link, which closes when its last user lets go.
#pragma once

#include <memory>

#include "connections/TConnectionObject.h"

namespace orbiqa {

class ConnectionUse {
public:
    ConnectionUse() = default;
    // An object of the connection list is shared; one that is not (a command-line tool's or
    // a test's own) is used without being kept alive, as its owner outlives every use.
    explicit ConnectionUse(TConnectionObject* object) : Object(Share(object)) {
        if (Object) Object->AddUser();
    }
    ~ConnectionUse() { Reset(); }
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;
    ConnectionUse(ConnectionUse&& other) noexcept : Object(std::move(other.Object)) {}
    ConnectionUse& operator=(ConnectionUse&& other) noexcept {
        if (this != &other) {
            Reset();
            Object = std::move(other.Object);
        }
        return *this;
    }

    // Lets go; the link closes when this was its last user.
    void Reset() {
        if (auto object = std::move(Object)) object->RemoveUser();
    }
    TConnectionObject* get() const { return Object.get(); }
    TConnectionObject* operator->() const { return Object.get(); }
    explicit operator bool() const { return bool(Object); }

private:
    static std::shared_ptr<TConnectionObject> Share(TConnectionObject* object) {
        if (!object) return nullptr;
        if (auto shared = object->weak_from_this().lock()) return shared;
        return std::shared_ptr<TConnectionObject>(std::shared_ptr<void>(), object);
    }

    std::shared_ptr<TConnectionObject> Object;
};

}  // namespace orbiqa
