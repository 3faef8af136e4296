#pragma once

#include "core/providers/provider_container.h"

class QWidget;

namespace tarvo {

// The library destinations (folders and playlists) of the brand that has a library; the shell
// sets the node the destination opens on before the screen is made.
QWidget* createLibraryDestination(ProviderContainer& container, int destination, QWidget* parent);

} // namespace tarvo
