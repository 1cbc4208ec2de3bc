// Puts a value in place of a replaceable hook (a dialog that asks the user, a clock) for one
// scope and puts the earlier value back however the scope ends. Tests use it to answer the
// program's dialogs without leaving anything changed behind.
#pragma once

#include <utility>

namespace orbiqa {

template <class T>
class ScopedOverride {
public:
    template <class V>
    ScopedOverride(T& slot, V&& value) : Slot(slot), Saved(std::exchange(slot, T(std::forward<V>(value)))) {}
    ~ScopedOverride() { Slot = std::move(Saved); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T& Slot;
    T Saved;
};

template <class T, class V>
ScopedOverride(T&, V&&) -> ScopedOverride<T>;

}  // namespace orbiqa
