// The kinds of child window a build has, by kind tag: the main window opens windows through
// it (its commands, the layout file) and enables the commands of the kinds it holds. The
// program fills it in one place (app/WindowKinds); tests fill their own.
#pragma once

#include <functional>
#include <map>

namespace orbiqa {

class TMDIChild;

class WindowRegistry {
public:
    using Factory = std::function<TMDIChild*()>;

    // Registers (or replaces) the window of a kind.
    void Register(int kindTag, Factory factory) { Factories[kindTag] = std::move(factory); }
    bool Has(int kindTag) const { return Factories.count(kindTag) > 0; }
    // A new window of the kind, not yet in a frame; nullptr for a kind this build lacks.
    TMDIChild* Create(int kindTag) const;

private:
    std::map<int, Factory> Factories;
};

}  // namespace orbiqa
