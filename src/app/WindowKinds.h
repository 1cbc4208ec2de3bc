// The kinds of child window this build has. A new window adds one line here.
#pragma once

namespace orbiqa {

class WindowRegistry;

void RegisterWindowKinds(WindowRegistry& kinds);

}  // namespace orbiqa
