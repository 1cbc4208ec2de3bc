// Tells the main window which kinds of child window this build has.
#pragma once

namespace orbiqa {

void RegisterWindowKinds();

}  // namespace orbiqa
