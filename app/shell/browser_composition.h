#pragma once

#include "core/providers/provider_container.h"

class QWidget;

namespace tarvo {

// The browser destination the shell mounts the first time the browser is opened.
QWidget* makeBrowserDestination(ProviderContainer& container, QWidget* parent);

} // namespace tarvo
