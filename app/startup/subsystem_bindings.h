#pragma once

#include <memory>

namespace tarvo {

class ProviderContainer;
class StartupSubsystems;

// Binds, in the root container, every interface that a subsystem outside the shell fills: the
// start-up steps, the settings rows of other subsystems, the row menus, the history's watch
// progress. One place to read what is real in this build: each interface no owner fills yet is
// bound to its null binding, named as such, and whatever it drives (a settings row, a menu entry)
// appears once its owner is bound here in its place.
void bindSubsystems(ProviderContainer& container, std::shared_ptr<StartupSubsystems> subsystems);

} // namespace tarvo
