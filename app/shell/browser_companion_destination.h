#pragma once

#include "core/providers/provider_container.h"

class QWidget;

namespace tarvo {

// The companion browser's launcher in place of the in-app browser, when the program's browser is
// the companion browser; none for the in-app browser (every shipped build).
QWidget* makeBrowserCompanionLauncher(ProviderContainer& container, QWidget* parent);

} // namespace tarvo
