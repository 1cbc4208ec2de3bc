/*
 * Calls the factory registered for a kind, or gives nullptr for an unregistered kind.
 */
#include "shell/WindowRegistry.h"

namespace orbiqa {

TMDIChild* WindowRegistry::Create(int kindTag) const {
    const auto it = Factories.find(kindTag);
    return it == Factories.end() ? nullptr : it->second();
}

}  // namespace orbiqa
